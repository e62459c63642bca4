// jpatcher obtrusive errors: the queue of errors a patcher window shows until the user dismisses
// them, and the notices that a transaction begins or ends.
#include <cstring>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/object.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"

namespace {

// A chain of windows nested deeper than this is a cycle: nothing shows the error.
constexpr int kSearchLimit = 256;

// The field is typed as a plain object but holds a linklist. It is null until the first error is
// queued and again after jpatcher_clearerrors, so callers must allow for null.
t_linklist *queue_of(t_jpatcher *x) {
    return reinterpret_cast<t_linklist *>(x->p_obtrusiveerrors);
}

// Errors are appended at the tail, so index 0 is the oldest one, the one shown and dismissed
// first.
t_dictionary *first_entry(t_jpatcher *x) {
    t_linklist *q = queue_of(x);
    return q ? static_cast<t_dictionary *>(linklist_getindex(q, 0)) : nullptr;
}

// A view without a "viewownswindow" method counts as unframed; zgetfn checks for the method before
// it is called.
bool framed(t_object *view) {
    if (!object_attr_getlong(view, JSYM("visible"))) return false;
    return zgetfn(view, JSYM("viewownswindow")) && object_method(view, JSYM("viewownswindow"));
}

// The patcher's own visible view with a window frame, or null.
t_object *framed_view(t_jpatcher *x) {
    for (t_object *view : jpatcher_listitems<t_object>(x->p_views))
        if (framed(view)) return view;
    return nullptr;
}

// The nearest patcher from x up its parents that has a visible framed view, with that view.
t_jpatcher *showing_patcher(t_jpatcher *x, t_object **view) {
    for (int depth = 0; x && depth < kSearchLimit; ++depth, x = jpatcher_parentpatcher(x))
        if ((*view = framed_view(x))) return x;
    return nullptr;
}

// Compares the text alone, so the same message from another object or with another owner still
// counts as held.
bool holds_message(t_jpatcher *x, const char *text) {
    for (t_dictionary *d : jpatcher_listitems<t_dictionary>(queue_of(x))) {
        const char *held = nullptr;
        if (dictionary_getstring(d, JSYM("message"), &held) == VEK_ERR_NONE && held &&
            std::strcmp(held, text) == 0)
            return true;
    }
    return false;
}

// OBJ_FLAG_REF keeps the dictionary from owning the object and the owner, so freeing an entry
// leaves both alive. Either may also be freed while the entry waits, which is why readers go
// through valid_object.
t_dictionary *entry_new(t_object *object, const char *text, t_object *owner, void *param) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    dictionary_appendobject_flags(d, JSYM("object"), object, OBJ_FLAG_REF);
    if (owner) dictionary_appendobject_flags(d, JSYM("owner"), owner, OBJ_FLAG_REF);
    dictionary_appendlong(d, JSYM("param"),
                          static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(param)));
    dictionary_appendstring(d, JSYM("message"), text);
    return d;
}

// Takes over the entry: the queue holds it, or it is freed here when no list could be made. The
// list is created on first use.
void enqueue(t_jpatcher *x, t_dictionary *entry) {
    if (!x->p_obtrusiveerrors) x->p_obtrusiveerrors = reinterpret_cast<t_object *>(linklist_new());
    if (t_linklist *q = queue_of(x))
        linklist_append(q, entry);
    else
        object_free(entry);
}

// A missing key leaves the pointer null, and an object freed since the error was queued is
// reported as null too.
t_object *valid_object(t_dictionary *d, t_symbol *key) {
    t_object *o = nullptr;
    dictionary_getobject(d, key, &o);
    return o && object_valid(o) ? o : nullptr;
}

// Nothing will ever show the error to be dismissed, so its owner hears at once that it is gone.
void release_owner(t_object *owner, void *param) {
    if (owner && object_valid(owner)) object_method(owner, JSYM("errordismissed"), param);
}

// Only the presence of the key counts, not its value.
bool dismissing(t_dictionary *d) {
    return dictionary_hasentry(d, JSYM("dismissing")) != 0;
}

// Undoes the pointer-to-integer cast of entry_new; an entry without the key gives null.
void *param_of(t_dictionary *d) {
    t_atom_long value = 0;
    dictionary_getlong(d, JSYM("param"), &value);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

// A given listener is the only one told, and the patcher is then passed on unchecked. With a null
// listener every view of the patcher is told instead.
void notify_transaction(t_object *listener, t_object *patcher, t_symbol *what) {
    if (listener) {
        object_notify(listener, what, patcher);
        return;
    }
    if (!jpatcher_is(patcher)) return;
    for (t_object *view :
         jpatcher_listitems<t_object>(reinterpret_cast<t_jpatcher *>(patcher)->p_views))
        object_notify(view, what, patcher);
}

} // namespace

// The error goes to the nearest patcher with a framed view, not always the one passed in: for a
// subpatcher without a window whose parent has one, the entry lands in the parent's queue. Without
// such a window the text goes to object_error and nothing is queued.
void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *param) {
    if (!text) text = "";
    t_object *view = nullptr;
    t_jpatcher *p = jpatcher_is(patcher) ? reinterpret_cast<t_jpatcher *>(patcher) : nullptr;
    p = showing_patcher(p, &view);
    if (!p) {
        object_error(x, "%s", text);
        release_owner(owner, param);
        return;
    }
    if (holds_message(p, text)) return;
    t_dictionary *entry = entry_new(x, text, owner, param);
    if (!entry) return;
    // Queued before the notice goes out, so a listener that reads the first error in response
    // finds this one.
    enqueue(p, entry);
    jpatcher_patchernotify(p, JSYM("obtrusiveerror"));
    object_method(view, JSYM("vis"));
}

// Reads the oldest error without removing it. Every output pointer may be null, and with no error
// queued the outputs are left untouched.
t_errcode jpatcher_get_obtrusiveerror(t_object *patcher, t_object **object, const char **message,
                                      t_object **owner, void **param) {
    t_dictionary *d =
        jpatcher_is(patcher) ? first_entry(reinterpret_cast<t_jpatcher *>(patcher)) : nullptr;
    if (!d) return VEK_ERR_GENERIC;
    const char *text = "";
    dictionary_getstring(d, JSYM("message"), &text);
    if (object) *object = valid_object(d, JSYM("object"));
    if (owner) *owner = valid_object(d, JSYM("owner"));
    if (message) *message = text;
    if (param) *param = param_of(d);
    return VEK_ERR_NONE;
}

void jpatcher_dismiss_obtrusiveerror(t_object *patcher) {
    if (jpatcher_is(patcher)) jpatcher_dismisserror(reinterpret_cast<t_jpatcher *>(patcher));
}

void jpatcher_clear_obtrusiveerrors(t_object *patcher) {
    if (jpatcher_is(patcher)) jpatcher_clearerrors(reinterpret_cast<t_jpatcher *>(patcher));
}

// The entry stays at the head while its owner is told, since new errors are appended behind it and
// the mark stops a nested dismissal from removing it.
void jpatcher_dismisserror(t_jpatcher *x) {
    t_dictionary *d = first_entry(x);
    // An owner that dismisses again while it is told finds the entry on its way out.
    if (!d || dismissing(d)) return;
    // The mark must be set before the owner is called, or a nested dismissal would free the entry
    // still in use here.
    dictionary_appendlong(d, JSYM("dismissing"), 1);
    release_owner(valid_object(d, JSYM("owner")), param_of(d));
    // Chucking unlinks the entry without freeing it, so the object_free below is its single
    // release.
    linklist_chuckobject(queue_of(x), d);
    object_free(d);
    // Sent after the removal, so listeners reading the queue now see the next error or none.
    jpatcher_patchernotify(x, JSYM("obtrusiveerror"));
}

// Dismisses from the head one by one, so three queued errors mean three owner calls and three
// notices before the list itself is freed. The head is read afresh each pass because owners run in
// between. Called from an owner's "errordismissed", it finds the head marked and leaves the whole
// queue as it is.
void jpatcher_clearerrors(t_jpatcher *x) {
    if (!queue_of(x)) return;
    for (t_dictionary *d = first_entry(x); d && !dismissing(d); d = first_entry(x))
        jpatcher_dismisserror(x);
    if (first_entry(x)) return; // a dismissal in progress frees its entry; the queue stays
    object_free(x->p_obtrusiveerrors);
    // Null lets enqueue build a new list for the next error.
    x->p_obtrusiveerrors = nullptr;
}

void jpatcher_notifybegintransaction(t_object *listener, t_object *patcher) {
    notify_transaction(listener, patcher, JSYM("begintransaction"));
}

void jpatcher_notifyendtransaction(t_object *listener, t_object *patcher) {
    notify_transaction(listener, patcher, JSYM("endtransaction"));
}
