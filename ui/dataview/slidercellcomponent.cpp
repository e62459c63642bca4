// the slider cell of a data view: the cell's value on a horizontal slider, each change sent to
// the client as a float.
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"

namespace {

constexpr int kChildInset = 2; // a child fits the cell less this on every side

} // namespace

SliderCustomComponent::SliderCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellSlider, options) {
    slider_.setSliderStyle(juce::Slider::LinearHorizontal);
    slider_.setWantsKeyboardFocus(false);
    if (options & kSliderNoTextBox) slider_.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    if (options & kSliderUnitRange) slider_.setRange(0.0, 1.0, 0.0);
    slider_.addListener(this);
    addAndMakeVisible(slider_);
}

SliderCustomComponent::~SliderCustomComponent() {
    slider_.removeListener(this);
}

void SliderCustomComponent::refresh() {
    double value = owner().getCellValueFloat(section(), row(), columnId());
    slider_.setValue(value, juce::sendNotificationAsync);
}

void SliderCustomComponent::resized() {
    slider_.setBounds(getLocalBounds().reduced(kChildInset));
}

void SliderCustomComponent::sliderValueChanged(juce::Slider *) {
    owner().setCellValueFloat(section(), row(), columnId(), slider_.getValue());
}
