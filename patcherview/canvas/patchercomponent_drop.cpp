// patcher component drops: an item dragged inside the program and dropped on the canvas reaches
// the patcher at its canvas point, with the pointer's place on the screen kept in the drag.
#include <cmath>

#include "patcher/jdrag.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "vek_object.h"
#include "vek_symbol.h"

void PatcherComponent::itemDropped(const SourceDetails &details) {
    const juce::Point<double> canvas = componentToCanvas(details.localPosition, *this);
    const juce::Point<int> screen = localPointToGlobal(details.localPosition);
    if (!recipientTarget) recipientTarget = getDragTarget();
    t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (recipientTarget && drag)
        object_method(drag, gensym("setglobalcoords"), static_cast<t_atom_long>(screen.x),
                      static_cast<t_atom_long>(screen.y));
    if (!recipientTarget || !drag) return;
    sendDrop(drag, getDragView(), details.sourceComponent.get(),
             static_cast<int>(std::trunc(canvas.x)), static_cast<int>(std::trunc(canvas.y)));
}

t_object *BoxComponent::getDragView() {
    return owner.getView();
}
