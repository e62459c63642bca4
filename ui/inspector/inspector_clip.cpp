// inspector clipboard: an attribute's value copied as {"attributes": {name: value}} and pasted
// into the selected row of other objects as one undoable "pasteattr" step, and the cut, copy and
// paste of an open cell editor's text.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "storage/formats/prototype.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Moves data between inspector rows, open cell editors and the clipboard. Copying takes the
// editor's text when it holds any, and otherwise wraps the row's value in a nested dictionary.
// Pasting tries the dictionary first and falls back to text for an open editor. Clipboard objects
// live for one call through a guard, while dictionaries are freed by hand by the function that
// obtained them.
constexpr t_atom_long kInsclipText = 1;        // the clipboard holds text
constexpr t_atom_long kInsclipDictionary = 16; // the clipboard holds an attribute dictionary
constexpr const char *kInsclipKey = "attributes";

// The first view's open cell editor, or null.
juce::TextEditor *insclip_editor(t_inspector *x) {
    auto *view = dynamic_cast<DataViewComponent *>(jdataview_getview(x->d.dv, nullptr));
    return view ? view->getCellEditor() : nullptr;
}

// A "clipboard" object, freed with the guard.
struct InsclipBoard {
    t_object *board = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    ~InsclipBoard() {
        if (board) object_free(board);
    }
    // The kind travels as a pointer-sized argument, and a board that could not be made answers
    // false, so callers can go on to use the board after a true answer.
    bool has(t_atom_long kind) const {
        return board && object_method(board, gensym("hasdatatype"), reinterpret_cast<void *>(kind));
    }
};

// The row's value on its first object as {"attributes": {name: value}}; null without a value.
t_dictionary *insclip_dictionary(const t_attreditor *r) {
    t_object *o = attreditor_object(r);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // A null av on entry asks the attribute for a new array, which this function owns and frees
    // below.
    if (!o || object_attr_getvalueof(o, r->name, &ac, &av) != VEK_ERR_NONE || !av) return nullptr;
    t_dictionary *attrs = dictionary_new();
    t_dictionary *d = dictionary_new();
    if (attrs && d) {
        dictionary_appendatoms(attrs, r->name, ac, av);
        dictionary_appenddictionary(d, gensym(kInsclipKey), attrs);
        // The outer dictionary now owns attrs; clearing the pointer keeps the cleanup below from
        // freeing it a second time.
        attrs = nullptr;
    } else if (d) {
        object_free(d);
        d = nullptr;
    }
    if (attrs) object_free(attrs);
    sysmem_freeptr(av);
    return d;
}

// The controller of the object's patcher: a box's "patcher", else the patcher an object in a box
// belongs to.
t_object *insclip_patchercontroller(t_object *o) {
    t_object *patcher = o && object_attr_get(o, gensym("patcher"))
                            ? object_attr_getobj(o, gensym("patcher"))
                            : nullptr;
    if (o && !patcher) object_obex_lookup(o, gensym("#P"), &patcher);
    return patcher ? object_attr_getobj(patcher, gensym("controller")) : nullptr;
}

// A nonzero open asks just for an editor, zero for one with text: an open but empty editor gives 1
// for open = 1 and null for open = 0.
void *insclip_textselected(t_inspector *x, t_atom_long open) {
    juce::TextEditor *editor = insclip_editor(x);
    bool answer = open ? editor != nullptr : editor && !editor->isEmpty();
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(answer ? 1 : 0));
}

void *insclip_cut(t_inspector *x) {
    if (juce::TextEditor *editor = insclip_editor(x)) editor->cutToClipboard();
    return nullptr;
}

void *insclip_copy(t_inspector *x) {
    if (juce::TextEditor *editor = insclip_editor(x)) editor->copyToClipboard();
    return nullptr;
}

void *insclip_paste(t_inspector *x) {
    if (juce::TextEditor *editor = insclip_editor(x)) editor->pasteFromClipboard();
    return nullptr;
}

} // namespace

void inspector_pasteattr(const std::vector<t_object *> &list, t_symbol *name, t_dictionary *d) {
    if (list.empty() || !name || !d) return;
    t_object *controller = insclip_patchercontroller(list.front());
    std::vector<t_atom> objects(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        atom_setobj(&objects[i], list[i]);
    if (controller) {
        jpatchercontroller_begintransaction_label(gensym("pasteattr"), controller);
        // The old values must be saved inside the transaction and before the loop changes them, or
        // undo would have nothing earlier to restore. One call covers the whole list.
        jpatchercontroller_saveattr(controller, static_cast<t_atom_long>(objects.size()),
                                    objects.data(), name);
    }
    // Walks a copy, so the loop stays valid if a paste changes the caller's list, which for a row
    // is the row's own.
    for (t_object *o : std::vector<t_object *>(list))
        if (o) attr_pastefromdictionary(d, o, name);
    if (controller) jpatchercontroller_endtransaction(controller);
}

bool inspector_celltextselected(t_inspector *x, bool open) {
    return insclip_textselected(x, open ? 1 : 0) != nullptr;
}

void inspector_copyrow(t_inspector *x, t_attreditor *r) {
    if (inspector_celltextselected(x, false)) {
        insclip_copy(x);
        return;
    }
    t_dictionary *d = r ? insclip_dictionary(r) : nullptr;
    if (!d) return;
    InsclipBoard clip;
    if (clip.board) object_method(clip.board, gensym("fromdictionary"), d);
    // The dictionary is freed whether or not a board was made to receive it.
    object_free(d);
}

bool inspector_canpaste(t_inspector *x) {
    InsclipBoard clip;
    return clip.has(kInsclipDictionary) ||
           (clip.has(kInsclipText) && inspector_celltextselected(x, true));
}

void inspector_pasterow(t_inspector *x, t_attreditor *r) {
    // Stays set during the whole paste and is cleared at the end, so an early return added between
    // would leave it at 1.
    x->editing = 1;
    InsclipBoard clip;
    t_dictionary *d = nullptr;
    // A null result from "todictionary" means success. With no row, or when the conversion fails,
    // control falls through to the text branch.
    if (r && clip.has(kInsclipDictionary) &&
        object_method(clip.board, gensym("todictionary"), &d) == nullptr && d) {
        t_dictionary *attrs = nullptr;
        // attrs still belongs to d, so it is not freed separately and must not be used after d is
        // freed.
        if (dictionary_getdictionary(d, gensym(kInsclipKey), &attrs) == VEK_ERR_NONE && attrs)
            inspector_pasteattr(*r->list, r->name, attrs);
        jdataview_redrawcell(x->d.dv, gensym("value"), reinterpret_cast<t_rowid>(r));
    } else if (clip.has(kInsclipText) && inspector_celltextselected(x, true)) {
        insclip_paste(x);
    }
    // Freed outside the branches because d may have been filled even when the first condition
    // failed.
    if (d) object_free(d);
    x->editing = 0;
}

// These messages act on the open editor's text alone; whole rows go through inspector_copyrow and
// inspector_pasterow.
void inspector_addclipmethods(t_class *c) {
    class_addmethod(c, as_method(insclip_textselected), "textselected", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insclip_cut), "cut", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insclip_copy), "copy", ATOM_CCALL, 0);
    class_addmethod(c, as_method(insclip_paste), "paste", ATOM_CCALL, 0);
}
