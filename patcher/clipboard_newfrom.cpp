// clipboard "newfrom": a new patcher window from the old-format text or the patcher dictionary on
// the clipboard, or a text window showing any other text.
#include <string>
#include <utility>

#include "objects/loadbang.h"
#include "patcher/clipboard_internal.h"
#include "runtime/host/binbuf.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/object.h"
#include "storage/servicehooks.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr int kLoadArgs = 10; // $0 to $9, kept as "#0" to "#9"

t_symbol *(*g_nextuntitled)() = nullptr;

t_symbol *sym(const char *name) {
    return gensym(name);
}

// A text can open patchers it never ends ("#N vpatcher" without "#P pop"): they are freed, and
// the current patcher is the one before the text again.
void free_unended(t_object *outer) {
    // The pop must come before the free: it moves the "#P" binding outward, and freeing first
    // would leave the symbol pointing at a dead object. The loop ends at the outer patcher, at an
    // empty binding or at an object no longer valid.
    while (t_object *partial = sym("#P")->s_thing) {
        if (partial == outer || !object_valid(partial)) break;
        object_method(partial, sym("pop"));
        object_free(partial);
    }
}

t_object *from_oldtext(t_object *x) {
    t_binbuf *b = binbuf_new();
    // Asks clipboard_tobinbuf to put the frame around text that has no version line.
    short frame = 1;
    t_object *p = nullptr;
    if (b && clipboard_tobinbuf(x, b, &frame) == 0) {
        BindingScope current(sym("#P"));
        t_atom args[kLoadArgs];
        crosshatch(args);
        p = static_cast<t_object *>(binbuf_evalfile(b, kLoadArgs - 1, args));
        if (sym("#P")->s_thing != current.outer()) {
            error("clipboard: patcher not ended");
            free_unended(current.outer());
            // The result may be one of the patchers just freed, so it is dropped.
            p = nullptr;
        }
        // Validity is tested before the class name is read. Text may also evaluate to something
        // other than a patcher, which is not returned.
        if (p && (!object_valid(p) || object_classname(p) != sym("jpatcher"))) p = nullptr;
    }
    if (b) object_free(b);
    return p;
}

t_object *from_dictionary(t_object *x) {
    t_dictionary *d = nullptr;
    if (clipboard_todictionary(x, &d) != 0) return nullptr;
    t_dictionary *p = nullptr;
    // Accepts both shapes: a dictionary that wraps the contents in "patcher", or the contents
    // themselves.
    if (dictionary_getdictionary(d, sym("patcher"), &p) != 0 || !p) p = d;
    if (!dictionary_hasentry(p, sym("fileversion")))
        dictionary_appendlong(p, sym("fileversion"), 1);
    t_atom a;
    atom_setobj(&a, p);
    auto *patcher = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    // The inner dictionary belongs to d, so this one call releases both, after the patcher has
    // been built from them.
    object_free(d);
    return patcher;
}

// The name is set before the window becomes visible, and the loadbangs run once it is. The patcher
// is marked dirty at the end, since its contents are in no file yet.
void show(t_object *p) {
    if (t_symbol *name = g_nextuntitled ? g_nextuntitled() : nullptr)
        object_attr_setsym(p, sym("name"), name);
    object_attr_setlong(p, sym("locked"), 0);
    object_method(p, sym("vis"));
    loadbang_patcher(p);
    loadbang_clearqueue();
    jpatcher_set_dirty(reinterpret_cast<t_jpatcher *>(p), 1);
}

void open_text(std::string text) {
    t_binbuf *b = binbuf_new();
    if (!b) return;
    // The parser reads straight from this function's own copy of the text, which therefore has to
    // live until the call is over.
    char *chars = text.data();
    if (binbuf_text(b, &chars, text.size()) == 0) window_hooks().jed_openbinbuf(b);
    object_free(b);
}

} // namespace

void clipboard_setnextuntitled(t_symbol *(*next)()) {
    g_nextuntitled = next;
}

void *clipboard_newfrom(t_object *x) {
    // Drops loadbangs queued earlier, so that those run in show come from the new patcher.
    loadbang_clearqueue();
    std::string text;
    if (!clipboard_readtext(&text) || text.empty()) return nullptr;
    t_object *p = nullptr;
    // The text read here just picks the reader; from_oldtext and from_dictionary read the
    // clipboard again through the object.
    if (clipboardtext_isold(text))
        p = from_oldtext(x);
    else if (clipboardtext_ispatcher(text))
        p = from_dictionary(x);
    if (p)
        show(p);
    else
        open_text(std::move(text));
    return p;
}
