// box component, its text field: the child that shows and edits the text of a box that holds a
// text field object.
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchercomponent.h"

juce::Component *makeTextfieldComponent(BoxComponent &box) {
    PatcherComponent &owner = box.getPatcherComponent();
    return new TextfieldComponent(box.getBox(), owner.getView(), &owner.getZoomContext());
}
