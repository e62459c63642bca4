// patcher component drops: an item dragged inside the program and dropped on the canvas reaches
// the patcher at its canvas point, with the pointer's place on the screen kept in the drag; files
// from the desktop go to the view at the point in this component's pixels.
#include <cmath>
#include <vector>

#include "patcher/jdrag.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Handles an item dragged within the program. The drop point arrives in this component's pixels
// and is converted twice: to canvas units for the patcher, and to global screen pixels, which are
// stored in the drag through setglobalcoords before the drop is sent. The drop goes on only with
// both a recipient and a drag parsed from the description; a recipient found here is kept for
// later calls.
void PatcherComponent::itemDropped(const SourceDetails &details) {
    const juce::Point<double> canvas = componentToCanvas(details.localPosition, *this);
    const juce::Point<int> screen = localPointToGlobal(details.localPosition);
    if (!recipientTarget) recipientTarget = getDragTarget();
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (recipientTarget && drag)
        object_method(drag, gensym("setglobalcoords"), static_cast<t_atom_long>(screen.x),
                      static_cast<t_atom_long>(screen.y));
    if (!recipientTarget || !drag) return;
    // Truncation goes toward zero, so a canvas x of 12.9 is sent as 12 and -3.7 as -3.
    sendDrop(drag, getDragView(), details.sourceComponent.get(),
             static_cast<int>(std::trunc(canvas.x)), static_cast<int>(std::trunc(canvas.y)));
}

bool PatcherComponent::sendFileMessage(const char *selector, const juce::StringArray &files,
                                       juce::Point<int> point) {
    t_object *v = getDragView();
    // A view that lacks the method, or no view at all, answers false, so a view need not implement
    // every file message.
    method m = v ? zgetfn(v, gensym(selector)) : nullptr;
    if (!m) return false;
    std::vector<t_atom> atoms(static_cast<size_t>(files.size()));
    for (int i = 0; i < files.size(); ++i)
        atom_setsym(&atoms[static_cast<size_t>(i)], gensym(files[i].toRawUTF8()));
    using t_filemessage = void *(*)(t_object *, double, double, t_atom_long, t_atom *);
    // The typed pointer makes the compiler pass the int coordinates as doubles, which an untyped
    // method call would not do. With no files the count is 0 and the array pointer is null.
    return method_as<t_filemessage>(m)(v, point.x, point.y, files.size(),
                                       atoms.empty() ? nullptr : atoms.data()) != nullptr;
}

bool PatcherComponent::isInterestedInFileDrag(const juce::StringArray &files) {
    // This query carries no position, so the current mouse position stands in for one.
    return sendFileMessage("isinterestedinfiledrag", files, getMouseXYRelative());
}

void PatcherComponent::fileDragEnter(const juce::StringArray &files, int x, int y) {
    sendFileMessage("dragenter", files, {x, y});
}

void PatcherComponent::fileDragMove(const juce::StringArray &files, int x, int y) {
    sendFileMessage("dragmove", files, {x, y});
}

void PatcherComponent::fileDragExit(const juce::StringArray &files) {
    sendFileMessage("dragexit", files, getMouseXYRelative());
}

void PatcherComponent::filesDropped(const juce::StringArray &files, int x, int y) {
    sendFileMessage("dropfiles", files, {x, y});
    // The view gets dragexit after dropfiles too, so a drag ends with the same message whether it
    // drops or leaves.
    fileDragExit(files);
}

t_object *BoxComponent::getDragView() {
    return owner.getView();
}
