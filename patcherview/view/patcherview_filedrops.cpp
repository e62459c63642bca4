// patcher view, files from the desktop: the patcher component hands each file drag to its view
// as "isinterestedinfiledrag", "dragenter", "dragmove", "dragexit" and "dropfiles" with the
// point in component pixels and the full paths. An owner that implements the selector answers
// it; otherwise the files travel to the patcher as a drag of file items, so that a dropped
// patcher, sound, image, text file or folder makes the box a patcher makes of it.
#include "patcherview/view/patcherview_internal.h"

#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "patcher/jdrag_files.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using t_viewfiledrop_fn = void *(*)(t_object *owner, t_object *view, double x, double y,
                                    t_atom_long count, t_atom *files);

std::vector<std::string> viewfiledrop_paths(t_atom_long count, t_atom *files) {
    std::vector<std::string> paths;
    for (t_atom_long i = 0; files && i < count; ++i)
        if (atom_gettype(files + i) == ATOM_SYM && *atom_getsym(files + i)->s_name)
            paths.emplace_back(atom_getsym(files + i)->s_name);
    return paths;
}

// The owner's answer to the selector, when it implements it.
bool viewfiledrop_owner(t_patcherview *x, const char *selector, double px, double py,
                        t_atom_long count, t_atom *files, void **answer) {
    if (!patcherview_ownerhas(x, selector)) return false;
    auto f = method_as<t_viewfiledrop_fn>(zgetfn(x->owner, gensym(selector)));
    *answer = f(x->owner, &x->ob, px, py, count, files);
    return true;
}

// Whether the patcher takes the files as a drag (its actions are then in the drag).
bool viewfiledrop_accepts(t_patcherview *x, t_jdrag *drag) {
    if (!drag || !x->patcher || !zgetfn(x->patcher, gensym("acceptsdrag"))) return false;
    jdrag_clearactions(drag);
    return object_method(x->patcher, gensym("acceptsdrag"), drag, &x->ob) != nullptr;
}

void *viewfiledrop_interested(t_patcherview *x, double px, double py, t_atom_long count,
                              t_atom *files) {
    void *answer = nullptr;
    if (viewfiledrop_owner(x, "isinterestedinfiledrag", px, py, count, files, &answer))
        return answer;
    if (patcherview_ownerhas(x, "dropfiles")) return reinterpret_cast<void *>(1);
    JdragFiles files_drag(viewfiledrop_paths(count, files));
    return reinterpret_cast<void *>(viewfiledrop_accepts(x, files_drag.drag()) ? 1 : 0);
}

void viewfiledrop_highlight(t_patcherview *x, t_atom_long count, t_atom *files, bool on) {
    t_atom_long flag = 0;
    if (on) {
        JdragFiles files_drag(viewfiledrop_paths(count, files));
        flag = viewfiledrop_accepts(x, files_drag.drag()) ? 1 : 0;
    }
    object_method(&x->ob, gensym("dragactive"), flag);
}

void *viewfiledrop_enter(t_patcherview *x, double px, double py, t_atom_long count, t_atom *files) {
    void *answer = nullptr;
    if (!viewfiledrop_owner(x, "dragenter", px, py, count, files, &answer))
        viewfiledrop_highlight(x, count, files, true);
    return answer;
}

void *viewfiledrop_move(t_patcherview *x, double px, double py, t_atom_long count, t_atom *files) {
    void *answer = nullptr;
    viewfiledrop_owner(x, "dragmove", px, py, count, files, &answer);
    return answer;
}

void *viewfiledrop_exit(t_patcherview *x, double px, double py, t_atom_long count, t_atom *files) {
    void *answer = nullptr;
    if (!viewfiledrop_owner(x, "dragexit", px, py, count, files, &answer))
        viewfiledrop_highlight(x, count, files, false);
    return answer;
}

// The drop: the patcher runs its chosen action at the canvas point under the pixel.
void *viewfiledrop_drop(t_patcherview *x, double px, double py, t_atom_long count, t_atom *files) {
    void *answer = nullptr;
    if (viewfiledrop_owner(x, "dropfiles", px, py, count, files, &answer)) return answer;
    JdragFiles files_drag(viewfiledrop_paths(count, files));
    t_jdrag *drag = files_drag.drag();
    if (!x->patcherComponent || !viewfiledrop_accepts(x, drag)) return nullptr;
    PatcherComponent &pc = *x->patcherComponent;
    const juce::Point<int> pixel(static_cast<int>(px), static_cast<int>(py));
    const juce::Point<double> canvas = pc.componentToCanvas(pixel, pc);
    const juce::Point<int> screen = pc.localPointToGlobal(pixel);
    object_method(drag, gensym("setglobalcoords"), static_cast<t_atom_long>(screen.x),
                  static_cast<t_atom_long>(screen.y));
    pc.endEditBox();
    object_method(x->patcher, gensym("dragdrop"), drag, &x->ob, nullptr,
                  static_cast<t_atom_long>(canvas.x), static_cast<t_atom_long>(canvas.y));
    return reinterpret_cast<void *>(1);
}

} // namespace

void patcherview_addfiledropmessages(t_class *c) {
    class_addmethod(c, as_method(viewfiledrop_interested), "isinterestedinfiledrag", ATOM_CCALL, 0);
    class_addmethod(c, as_method(viewfiledrop_enter), "dragenter", ATOM_CCALL, 0);
    class_addmethod(c, as_method(viewfiledrop_move), "dragmove", ATOM_CCALL, 0);
    class_addmethod(c, as_method(viewfiledrop_exit), "dragexit", ATOM_CCALL, 0);
    class_addmethod(c, as_method(viewfiledrop_drop), "dropfiles", ATOM_CCALL, 0);
}
