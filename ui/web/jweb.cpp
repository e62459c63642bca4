// jweb: the web box's class, attributes, requests to its components, the views' messages and the
// placeholder it draws while its patcher is unlocked.
#include "ui/web/jweb.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "ui/web/jweb_internal.h"
#include "ui/web/mywebcomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// Set by jweb_initclass; jweb_new allocates from it.
t_class *g_jweb_class = nullptr;

constexpr t_atom_long kJwebClassFlags = 0x102800;
constexpr t_atom_long kJwebBoxFlags = 323;

t_symbol *jweb_sym(const char *s) {
    return gensym(s);
}

t_object *jweb_ob(t_jweb *x) {
    return &x->b.b_ob;
}

// The stack entry at the position, or null.
t_symbol *jweb_stackentry(t_jweb *x, t_atom_long pos) {
    // The range check lets callers probe one step past either end and take null as "no such page".
    if (!x->stack || pos < 0 || pos >= linklist_getsize(x->stack)) return nullptr;
    return static_cast<t_symbol *>(linklist_getindex(x->stack, pos));
}

// One step through the stack (action 2 or 3); a step that would leave it does nothing.
void jweb_step(t_jweb *x) {
    // Back raises the position, so older pages have higher indexes and 0 is the newest. With three
    // entries at position 0, back goes to 1; at position 2 it would reach 3, which does not exist,
    // and nothing happens.
    const t_atom_long next = x->stackpos + (x->action == kJwebBack ? 1 : -1);
    t_symbol *url = jweb_stackentry(x, next);
    if (!url) return;
    // The position moves before the navigation starts. jweb_seturl still sees the back or forward
    // action and so clears pushnext.
    x->stackpos = next;
    jweb_seturl(x, url);
}

// Applies the current action to every component; a step through the stack applies navigation
// to all of them itself, so it happens once however many views show the box.
void jweb_apply(t_jweb *x) {
    // The step calls jweb_seturl, which sets the navigate action and enters this function again;
    // that inner call does the loop below.
    if (x->action == kJwebBack || x->action == kJwebForward) {
        jweb_step(x);
        return;
    }
    for (MyWebComponent *c : jweb_live(x)) {
        switch (x->action) {
        case kJwebNavigate: c->navigate(x->url); break;
        case kJwebReload: c->refresh(); break;
        case kJwebFindNext:
        case kJwebFindPrevious:
            // The flag gives the direction: true for next, false for previous.
            if (x->findtext) c->findText(x->findtext, x->action == kJwebFindNext);
            break;
        default: break;
        }
    }
}

// The action under the global critical region.
void jweb_applylocked(t_jweb *x, char action) {
    critical_enter(0);
    x->action = action;
    jweb_apply(x);
    x->action = kJwebNone;
    critical_exit(0);
}

// Main thread half of jweb_seturl: it unpacks the address from the atom and calls it again.
// Anything but a symbol is ignored.
void jweb_seturl_deferred(t_jweb *x, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYM) jweb_seturl(x, atom_getsym(argv));
}

void *jweb_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    // The box is built from a dictionary; without one in the arguments nothing is allocated.
    if (!d) return nullptr;
    auto *x = static_cast<t_jweb *>(object_alloc(g_jweb_class));
    if (!x) return nullptr;
    // Address and title start as the empty symbol and not null, since later code reads url->s_name
    // and copies both into the previous values.
    x->url = jweb_sym("");
    x->title = jweb_sym("");
    x->components = new JwebViews;
    jbox_new(&x->b, kJwebBoxFlags, argc, argv);
    x->b.b_firstin = jweb_ob(x);
    x->outlet = outlet_new(x, nullptr);
    x->pushnext = 1;
    x->prevurl = x->prevtitle = jweb_sym("");
    x->patcher_title_prefix = jweb_sym("");
    object_attach_byptr_register(x, x, gensym("box"));
    // Runs after the defaults above, so saved attributes override them, and before jbox_ready
    // announces the finished box.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// The components left in views forget the box; one no view took goes with it.
void jweb_freecomponents(t_jweb *x) {
    for (MyWebComponent *c : jweb_live(x)) {
        // Told first, so that a component still held by a view does not call into a freed box. One
        // with a parent is left for that parent to deal with.
        c->forgetBox();
        if (!c->getParentComponent()) delete c;
    }
    delete x->components;
    x->components = nullptr;
}

// Takes the box apart from the outside in: notifications stop first, then the components let go,
// then the box's own data is released, and jbox_free comes last because the fields live in the
// box.
void jweb_free(t_jweb *x) {
    object_detach_byptr(x, x);
    jweb_freecomponents(x);
    if (x->history) object_free(x->history);
    if (x->stack) {
        linklist_chuck(x->stack);
        x->stack = nullptr;
    }
    // The find view may outlive the box, so its pointer back to it is cleared.
    if (x->findview) object_attr_setobj(x->findview, jweb_sym("findmaster"), nullptr);
    if (x->findtext) sysmem_freeptr(x->findtext);
    jbox_free(&x->b);
}

void *jweb_read(t_jweb *x, t_symbol *s) {
    // A read without an argument becomes the empty symbol, which jweb_seturl ignores, so the page
    // stays.
    jweb_seturl(x, s ? s : jweb_sym(""));
    return nullptr;
}

void *jweb_back(t_jweb *x) {
    jweb_applylocked(x, kJwebBack);
    return nullptr;
}

void *jweb_forward(t_jweb *x) {
    jweb_applylocked(x, kJwebForward);
    return nullptr;
}

void *jweb_reload(t_jweb *x) {
    jweb_applylocked(x, kJwebReload);
    return nullptr;
}

void *jweb_canback(t_jweb *x, char *answer) {
    // Makes the same lookup as jweb_step, so the answer agrees with what the step would do. With
    // three entries at position 2, back answers 0 and forward 1.
    if (answer) *answer = jweb_stackentry(x, x->stackpos + 1) ? 1 : 0;
    return nullptr;
}

void *jweb_canforward(t_jweb *x, char *answer) {
    if (answer) *answer = jweb_stackentry(x, x->stackpos - 1) ? 1 : 0;
    return nullptr;
}

// Editing commands and their queries go to the first live component, unlike navigation, which goes
// to them all.
MyWebComponent *jweb_first(t_jweb *x) {
    std::vector<MyWebComponent *> live = jweb_live(x);
    return live.empty() ? nullptr : live.front();
}

void jweb_query(t_jweb *x, int command, char *answer) {
    MyWebComponent *c = jweb_first(x);
    // A box without a component answers 0, so the command shows as unavailable.
    if (answer) *answer = c && c->queryCommand(command) ? 1 : 0;
}

void *jweb_cancut(t_jweb *x, char *a) {
    jweb_query(x, kWebCommandCut, a);
    return nullptr;
}
void *jweb_cancopy(t_jweb *x, char *a) {
    jweb_query(x, kWebCommandCopy, a);
    return nullptr;
}
void *jweb_canpaste(t_jweb *x, char *a) {
    jweb_query(x, kWebCommandPaste, a);
    return nullptr;
}
void *jweb_canselectall(t_jweb *x, char *a) {
    jweb_query(x, kWebCommandSelectAll, a);
    return nullptr;
}

void jweb_exec(t_jweb *x, int command) {
    if (MyWebComponent *c = jweb_first(x)) c->execCommand(command);
}

void *jweb_bcut(t_jweb *x) {
    jweb_exec(x, kWebCommandCut);
    return nullptr;
}
void *jweb_bcopy(t_jweb *x) {
    jweb_exec(x, kWebCommandCopy);
    return nullptr;
}
void *jweb_bpaste(t_jweb *x) {
    jweb_exec(x, kWebCommandPaste);
    return nullptr;
}
void *jweb_selectall(t_jweb *x) {
    jweb_exec(x, kWebCommandSelectAll);
    return nullptr;
}

// The old text is freed before the new one is read, so text must not point into x->findtext. The n
// + 1 bytes come cleared, so copying n of them leaves the closing zero in place. Null just clears
// the search text.
void jweb_setfindtext(t_jweb *x, const char *text) {
    if (x->findtext) sysmem_freeptr(x->findtext);
    x->findtext = nullptr;
    if (!text) return;
    const size_t n = std::strlen(text);
    x->findtext = static_cast<char *>(sysmem_newptrclear(n + 1));
    if (x->findtext) std::memcpy(x->findtext, text, n);
}

void *jweb_showfind(t_jweb *x, t_atom_long *answer) {
    if (answer) *answer = x->enablefind;
    // Opening the find view drops the earlier search, so next and previous do nothing until
    // jweb_findtextchanged brings a new text.
    jweb_setfindtext(x, nullptr);
    return nullptr;
}

// Asks the find view for its text and keeps a copy. Without a find view the pointer stays null and
// the search text is cleared.
void *jweb_findtextchanged(t_jweb *x) {
    const char *text = nullptr;
    if (x->findview) object_method(x->findview, jweb_sym("getfindtext"), &text);
    jweb_setfindtext(x, text);
    return nullptr;
}

void *jweb_findnext(t_jweb *x) {
    if (x->findtext) jweb_applylocked(x, kJwebFindNext);
    return nullptr;
}

void *jweb_findprev(t_jweb *x) {
    if (x->findtext) jweb_applylocked(x, kJwebFindPrevious);
    return nullptr;
}

void *jweb_finddone(t_jweb *x) {
    if (x->findview) object_method(x->findview, jweb_sym("finddoneclicked"));
    return nullptr;
}

void *jweb_find_enableselectall(t_jweb *) {
    return nullptr;
}

} // namespace

// Collects the components that still exist. The box holds guarded pointers that turn null when a
// component is deleted elsewhere, and those are left out.
std::vector<MyWebComponent *> jweb_live(t_jweb *x) {
    std::vector<MyWebComponent *> out;
    if (!x->components) return out;
    for (auto &c : *x->components)
        if (c) out.push_back(c.getComponent());
    return out;
}

// Finds the component that shows the box in the given view, or null if that view has none yet.
MyWebComponent *jweb_component(t_jweb *x, t_object *view) {
    for (MyWebComponent *c : jweb_live(x))
        if (c->getView() == view) return c;
    return nullptr;
}

// The common way to a new page for reads, steps and deferred calls. It records the change in the
// box first and then sends the components there, or leaves the address pending if none exists.
void jweb_seturl(t_jweb *x, t_symbol *url) {
    if (!x || !url) return;
    // Components belong to the main thread, so a call from elsewhere is queued and returns before
    // any state has changed.
    if (!systhread_ismainthread()) {
        t_atom a;
        atom_setsym(&a, url);
        defer_low(x, as_method(jweb_seturl_deferred), jweb_sym("read"), 1, &a);
        return;
    }
    if (!url->s_name[0]) return;
    // Must be read before the action is overwritten below. A step moves within the stack, so its
    // page is not to be pushed again; other navigation is.
    x->pushnext = x->action == kJwebBack || x->action == kJwebForward ? 0 : 1;
    // The outgoing address and title are saved before they are replaced. The new title stays empty
    // because the page has yet to report one.
    x->prevurl = x->url;
    x->prevtitle = x->title;
    x->url = url;
    x->title = jweb_sym("");
    if (jweb_live(x).empty()) {
        // With no component to navigate, the address waits here for the first one.
        x->pendingurl = url;
        return;
    }
    x->action = kJwebNavigate;
    jweb_apply(x);
    // Back to none, which also ends the back or forward action that a step came in with.
    x->action = kJwebNone;
}

void jweb_addmethods_requests(t_class *c) {
    class_addmethod(c, as_method(jweb_read), "read", ATOM_SYM_OPT, 0);
    // These take no arguments beyond the box. Clicking next and pressing return in the find view
    // share one handler.
    for (auto [name, fn] :
         {std::pair{"back", as_method(jweb_back)}, std::pair{"forward", as_method(jweb_forward)},
          std::pair{"reload", as_method(jweb_reload)}, std::pair{"bcut", as_method(jweb_bcut)},
          std::pair{"bcopy", as_method(jweb_bcopy)}, std::pair{"bpaste", as_method(jweb_bpaste)},
          std::pair{"selectall", as_method(jweb_selectall)},
          std::pair{"findtextchanged", as_method(jweb_findtextchanged)},
          std::pair{"findnextclicked", as_method(jweb_findnext)},
          std::pair{"findreturnkeypressed", as_method(jweb_findnext)},
          std::pair{"findprevclicked", as_method(jweb_findprev)},
          std::pair{"finddoneclicked", as_method(jweb_finddone)}})
        class_addmethod(c, fn, name, 0);
    // These are registered with ATOM_CCALL because the sender passes a raw pointer for the answer.
    for (auto [name, fn] :
         {std::pair{"canback", as_method(jweb_canback)},
          std::pair{"canforward", as_method(jweb_canforward)},
          std::pair{"cancut", as_method(jweb_cancut)},
          std::pair{"cancopy", as_method(jweb_cancopy)},
          std::pair{"canpaste", as_method(jweb_canpaste)},
          std::pair{"canselectall", as_method(jweb_canselectall)},
          std::pair{"showfind", as_method(jweb_showfind)},
          std::pair{"find_enableselectall", as_method(jweb_find_enableselectall)}})
        class_addmethod(c, fn, name, ATOM_CCALL, 0);
}

void jweb_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jweb", as_method(jweb_new), as_method(jweb_free), sizeof(t_jweb),
                               nullptr, ATOM_LISTARGS, 0);
        // Makes the constructor receive a dictionary, which jweb_new insists on.
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, kJwebClassFlags);
        jweb_addmethods_requests(c);
        jweb_addmethods_views(c);
        jweb_addattributes(c);
        jweb_addmethods_history(c);
        // Registered once the methods and attributes are in place, so the class is complete when
        // it can be found by name.
        class_register(gensym("box"), c);
        g_jweb_class = c;
        jweb_history_initclass();
    });
}
