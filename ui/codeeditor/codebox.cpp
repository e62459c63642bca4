// codebox: the box that edits code in place in a patcher: its code and dictionary, a component
// for each view that shows it, the error marks in every view, and "compile" to its target.
#include "ui/codeeditor/codebox.h"

#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/class.h"
#include "runtime/host/method_object.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "ui/codeeditor/codeboxcomponent.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Implements the "codebox" box class: it keeps one stored copy of the code, one editor component
// for each patcher view and a list of error dictionaries. New views are filled from the stored
// code and errors; text typed by the user travels back only from the first component, through
// codebox_updatecode, which runs before a save and before the first view goes. "setcode",
// "seterror", "clearerrors" and the margin setter change the stored state and walk x->components
// to bring open views into line. codebox_initclass must run before a box is made, since
// codebox_new allocates from codebox_class.
t_class *codebox_class = nullptr;

constexpr t_atom_long codebox_boxflags = 67;
constexpr t_atom_long codebox_defaultmargin = 4;
constexpr double codebox_band = 16.0; // the header and footer bands: clicks there edit the box

t_symbol *codebox_sym(const char *s) {
    return gensym(s);
}

// Replaces the owned copy. The old block is freed before the text is read, so the text must not
// point into x->code. For "abc" a cleared block of 4 bytes is made and 3 are copied, which leaves
// the closing zero. Null text leaves no code, while "" leaves a one-byte block.
void codebox_setcodetext(t_codebox *x, const char *text) {
    if (x->code) sysmem_freeptr(x->code);
    x->code = nullptr;
    if (!text) return;
    const size_t n = std::strlen(text);
    x->code = static_cast<char *>(sysmem_newptrclear(n + 1));
    if (x->code) std::memcpy(x->code, text, n);
}

CodeBoxComponent *codebox_first(t_codebox *x) {
    return codebox_component(x, 0);
}

// Compares pointers without using the view, so codebox_notify can pass in a sender of another kind
// and get null. The result points into the vector and must not be used after an entry is added or
// erased.
CodeBoxView *codebox_viewof(t_codebox *x, t_object *view) {
    for (CodeBoxView &v : *x->components)
        if (v.view == view) return &v;
    return nullptr;
}

void codebox_freeerrors(t_codebox *x) {
    if (x->errors) object_free(x->errors);
    // A fresh empty list takes the place of the old one, because codebox_newpatcherview and
    // codebox_seterror use x->errors without a null check.
    x->errors = linklist_new();
}

void codebox_annotate(CodeBoxComponent &c, t_dictionary *d) {
    c.textEditor.addAnnotation(jedcodeannotation_report(d));
}

void *codebox_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    // The box is built from a dictionary alone: without one nothing is allocated and creation
    // fails.
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    auto *x = static_cast<t_codebox *>(object_alloc(codebox_class));
    if (!x) return nullptr;
    jbox_new(&x->b, codebox_boxflags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    const char *code = nullptr;
    if (dictionary_getstring(d, codebox_sym("code"), &code) == 0) codebox_setcodetext(x, code);
    // The defaults come before attr_dictionary_process, so that values saved in the dictionary
    // replace them.
    x->syntax = codebox_sym(".js");
    x->margin = codebox_defaultmargin;
    // Must exist before the attributes are processed, since a saved margin other than 4 makes
    // codebox_margin_set walk this vector.
    x->components = new std::vector<CodeBoxView>;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    x->errors = linklist_new();
    return x;
}

// A component still shown goes back to its view, which deletes it; one that lost its view goes
// here.
void codebox_free(t_codebox *x) {
    for (CodeBoxView &v : *x->components) {
        if (!v.component) continue;
        // The view is checked for still being alive and for knowing the message, as it may have
        // gone before the box.
        if (v.view && object_valid(v.view) && zgetfn(v.view, codebox_sym("setcontainedcomponent")))
            object_method(v.view, codebox_sym("setcontainedcomponent"), x,
                          static_cast<juce::Component *>(nullptr));
        // The safe pointer turns null when the view has already deleted the component, and
        // deleting null does nothing; otherwise the component is deleted here.
        delete v.component.getComponent();
    }
    delete x->components;
    x->components = nullptr;
    codebox_setcodetext(x, nullptr);
    jbox_free(&x->b);
    if (x->errors) object_free(x->errors);
    x->errors = nullptr;
}

// The first component is the source of the code. With no view open the stored copy stays as it is,
// so a box saved without having been shown keeps its code.
void *codebox_updatecode(t_codebox *x) {
    if (CodeBoxComponent *c = codebox_first(x))
        codebox_setcodetext(x, c->textEditor.getText().toStdString().c_str());
    return nullptr;
}

void *codebox_jsave(t_codebox *x, t_dictionary *d) {
    // Edits live in the editor until they are fetched, so without this step the save would write
    // the older stored text.
    codebox_updatecode(x);
    if (x->code && d) dictionary_appendstring(d, codebox_sym("code"), x->code);
    return nullptr;
}

// Gives a factor above zero in every case: a missing view, zero or a negative value counts as 1.
double codebox_zoomof(t_object *view) {
    const double z = view ? object_attr_getfloat(view, codebox_sym("zoomfactor")) : 1.0;
    return z > 0 ? z : 1.0;
}

bool codebox_lockedin(t_object *view) {
    return view && object_attr_getchar(view, codebox_sym("locked")) != 0;
}

void *codebox_newpatcherview(t_codebox *x, t_object *view) {
    // Attaching to the view is what brings its "attr_modified" messages to codebox_notify;
    // codebox_freepatcherview detaches again.
    if (view) object_attach_byptr(x, view);
    auto *c = new CodeBoxComponent(&x->b.b_ob, x->syntax);
    c->setLocked(codebox_lockedin(view));
    // Set before the margin and zoom, because both lay the component out and the layout reads the
    // zoom factor from this view.
    c->setView(view);
    x->components->push_back({view, c});
    c->setVisible(true);
    c->setMargin(static_cast<int>(x->margin));
    c->setZoom(codebox_zoomof(view));
    if (view && zgetfn(view, codebox_sym("setcontainedcomponent")))
        object_method(view, codebox_sym("setcontainedcomponent"), x,
                      static_cast<juce::Component *>(c));
    if (x->code) c->textEditor.setText(juce::String::fromUTF8(x->code));
    // Errors reported before this view opened are replayed from the list, so it shows the same
    // marks as the others.
    for (t_atom_long i = 0; i < linklist_getsize(x->errors); ++i)
        codebox_annotate(*c, static_cast<t_dictionary *>(linklist_getindex(x->errors, i)));
    return nullptr;
}

// The view's box component is going: the code is taken from the first view before its
// component goes with it.
void *codebox_freepatcherview(t_codebox *x, t_object *view) {
    CodeBoxView *v = codebox_viewof(x, view);
    if (!v) return nullptr;
    // Only the first view's text is taken. When views A and B are open and A goes, its text is
    // stored and B moves to the front, becoming the source from then on.
    if (v == &x->components->front()) codebox_updatecode(x);
    // The component is fetched before the erase, which makes v stale, and deleted after its entry
    // has left the vector.
    CodeBoxComponent *c = v->component.getComponent();
    std::erase_if(*x->components, [view](const CodeBoxView &e) { return e.view == view; });
    delete c;
    if (view && object_valid(view)) object_detach_byptr(x, view);
    return nullptr;
}

void *codebox_notifyzoom(t_codebox *x, t_object *view) {
    if (CodeBoxView *v = codebox_viewof(x, view); v && v->component)
        v->component->setZoom(codebox_zoomof(view));
    return nullptr;
}

t_symbol *codebox_attrname(void *attr) {
    return attr ? static_cast<t_symbol *>(object_method(attr, codebox_sym("getname"))) : nullptr;
}

// Reacts to two attributes of a view that shows this box, zoom and lock. Every message is then
// passed on to jbox_notify, including the ones handled here, and its result is returned.
void *codebox_notify(t_codebox *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    CodeBoxView *v = codebox_viewof(x, static_cast<t_object *>(sender));
    if (v && v->component && msg == codebox_sym("attr_modified")) {
        t_symbol *name = codebox_attrname(data);
        if (name == codebox_sym("zoomfactor")) codebox_notifyzoom(x, v->view);
        if (name == codebox_sym("locked")) v->component->setLocked(codebox_lockedin(v->view));
    }
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

// Answers the view's visibility messages without doing anything: components come and go with
// "newpatcherview" and "freepatcherview" instead.
void *codebox_nothing(t_codebox *, t_object *) {
    return nullptr;
}

// Clicks between the header and footer bands reach the box itself in an unlocked view.
void *codebox_wantsunlockedinteraction(t_codebox *x, t_object *view, t_pt pt, t_atom_long) {
    const bool presentation = view && object_attr_getchar(view, codebox_sym("presentation"));
    const t_rect &r = presentation ? x->b.b_presentation_rect : x->b.b_patching_rect;
    // In a box 200 high, y from 16 up to but not including 184 gives 1, and 184 itself belongs to
    // the footer. A box 32 high or less has no inside, so the answer is 0 throughout.
    const bool inside = pt.y >= codebox_band && pt.y < r.height - codebox_band;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(inside ? 1 : 0));
}

void *codebox_continuousfocus(t_codebox *) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(1));
}

void *codebox_compile(t_codebox *x) {
    // The target is not owned and may be freed before the box, so it is checked at each use; with
    // no valid target the message is dropped.
    if (x->compiletarget && object_valid(x->compiletarget))
        object_method(x->compiletarget, codebox_sym("compile"));
    return nullptr;
}

// "setcode" with a string object: every view shows the new code.
void *codebox_setcode(t_codebox *x, t_object *string) {
    const char *text =
        string ? static_cast<const char *>(object_method(string, codebox_sym("getptr"))) : nullptr;
    // A missing string object or null text counts as empty code, so every open editor is cleared.
    codebox_setcodetext(x, text ? text : "");
    for (CodeBoxView &v : *x->components)
        if (v.component) v.component->textEditor.setText(juce::String::fromUTF8(x->code));
    return nullptr;
}

void *codebox_paste(t_codebox *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (rv) atom_setlong(rv, 0);
    if (CodeBoxComponent *c = codebox_first(x)) c->textEditor.editor->pasteFromClipboard();
    return nullptr;
}

void *codebox_clearerrors(t_codebox *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (rv) atom_setlong(rv, 0);
    // Both the marks in open views and the stored list must go; a list left full would bring the
    // marks back in the next view to open.
    for (CodeBoxView &v : *x->components)
        if (v.component) v.component->textEditor.clearAnnotations();
    codebox_freeerrors(x);
    return nullptr;
}

void *codebox_seterror(t_codebox *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (rv) atom_setlong(rv, 0);
    t_dictionary *given = jedcodeannotation_dictionaryarg(argc, argv);
    if (!given) return nullptr;
    // The caller's dictionary is cloned, so the list owns what it holds and can outlive the
    // message. An argument without a dictionary changes nothing.
    t_dictionary *copy = dictionary_new();
    if (!copy) return nullptr;
    dictionary_clone_to_existing(given, copy);
    for (CodeBoxView &v : *x->components)
        if (v.component) codebox_annotate(*v.component, copy);
    linklist_append(x->errors, copy);
    return nullptr;
}

t_errcode codebox_margin_set(t_codebox *x, t_object *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_NONE;
    const t_atom_long m = atom_getlong(argv);
    // An unchanged value returns early and spares each view a new layout. While the box is being
    // made there are no components yet, so a new value is just stored.
    if (m == x->margin) return VEK_ERR_NONE;
    x->margin = m;
    for (CodeBoxView &v : *x->components)
        if (v.component) v.component->setMargin(static_cast<int>(m));
    return VEK_ERR_NONE;
}

void codebox_addattrs(t_class *c) {
    class_addattr(c, attr_offset_new("syntax", codebox_sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_codebox, syntax)));
    class_attr_addattr_parse(c, "syntax", "save", codebox_sym("long"), 0, "1");
    class_addattr(c, attr_offset_new("margin", codebox_sym("long"), 0, nullptr,
                                     as_method(codebox_margin_set), offsetof(t_codebox, margin)));
    class_attr_addattr_parse(c, "margin", "save", codebox_sym("long"), 0, "1");
    class_addattr(c, attr_offset_new("dirty", codebox_sym("char"), 0, nullptr, nullptr,
                                     offsetof(t_codebox, dirty)));
    class_attr_addattr_parse(c, "patching_rect", "default", codebox_sym("float64"), 0,
                             "0. 0. 200. 200.");
}

void codebox_addmethods(t_class *c) {
    const std::pair<const char *, method> calls[] = {
        {"notify", as_method(codebox_notify)},
        {"patcherview_vis", as_method(codebox_nothing)},
        {"patcherview_invis", as_method(codebox_nothing)},
        {"newpatcherview", as_method(codebox_newpatcherview)},
        {"freepatcherview", as_method(codebox_freepatcherview)},
        {"updatecode", as_method(codebox_updatecode)},
        {"jsave", as_method(codebox_jsave)},
        {"wantsunlockedinteraction", as_method(codebox_wantsunlockedinteraction)},
        {"unlockedinteraction_continuousfocus", as_method(codebox_continuousfocus)},
        {"notifyzoom", as_method(codebox_notifyzoom)},
        {"compile", as_method(codebox_compile)},
        {"setcode", as_method(codebox_setcode)},
    };
    for (const auto &[name, fn] : calls)
        class_addmethod(c, fn, name, ATOM_CCALL, 0);
    class_addmethod(c, as_method(codebox_paste), "paste", ATOM_LISTRESULT, 0);
    t_atom one;
    atom_setlong(&one, 1);
    // The mark goes on the method object found by name, so "paste" has to be added to the class
    // first.
    method_object_mark(class_methodobject_find(c, codebox_sym("paste")),
                       codebox_sym("undocumented"), &one);
    class_addmethod(c, as_method(codebox_clearerrors), "clearerrors", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(codebox_seterror), "seterror", ATOM_LISTRESULT, 0);
}

} // namespace

void codebox_initclass() {
    // Repeated calls are harmless: the class is built and registered on the first one only.
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("codebox", as_method(codebox_new), as_method(codebox_free),
                               sizeof(t_codebox), nullptr, ATOM_LISTARGS, 0);
        // Asks for creation from a dictionary, which codebox_new depends on.
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_CLASS_FONTATTR);
        codebox_addmethods(c);
        codebox_addattrs(c);
        class_register(codebox_sym("box"), c);
        codebox_class = c;
    });
}

void codebox_setcompiletarget(t_codebox *x, t_object *target) {
    x->compiletarget = target;
}

// n is a position among the views open now, not a lasting number: after the first view closes, the
// second answers to 0. Null also comes back for a box without a component list and for an entry
// whose component has been deleted.
CodeBoxComponent *codebox_component(t_codebox *x, size_t n) {
    if (!x || !x->components || n >= x->components->size()) return nullptr;
    return (*x->components)[n].component.getComponent();
}
