// box component, its text field: made by the text field family once it is part of the program;
// until then a box with a text field object shows no text field component.
#include "patcherview/boxcomponent.h"

juce::Component *makeTextfieldComponent(BoxComponent &) {
    return nullptr;
}
