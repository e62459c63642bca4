// patcher component: the editing surface of a view, so far the program's viewport over an empty
// content component whose coordinates are the view's world space.
#include "patcherview/patchercomponent.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/lookandfeel/vekviewport.h"
#include "vek_attr.h"
#include "vek_symbol.h"

PatcherComponent::PatcherComponent(t_object *edited, t_object *shownby)
    : patcher(edited), view(shownby), zoom(std::make_unique<PatcherZoomContext>()),
      viewport(std::make_unique<VekViewport>()),
      content(std::make_unique<PatcherContentComponent>(*this)) {
    zoom->owner = this;
    zoom->world = content.get();
    viewport->setViewedComponent(content.get(), false);
    addAndMakeVisible(*viewport);
}

PatcherComponent::~PatcherComponent() {
    viewport->setViewedComponent(nullptr, false);
}

void PatcherComponent::resized() {
    viewport->setBounds(getLocalBounds());
    content->setSize(viewport->getMaximumVisibleWidth(), viewport->getMaximumVisibleHeight());
}

t_object *PatcherComponent::getPatcher() const {
    return patcher;
}

t_object *PatcherComponent::getView() const {
    return view;
}

PatcherContentComponent &PatcherComponent::getContent() const {
    return *content;
}

VekViewport &PatcherComponent::getViewport() {
    return *viewport;
}

PatcherZoomContext &PatcherComponent::getZoomContext() const {
    return *zoom;
}

void PatcherComponent::updateMode(bool) {
    if (!view) return;
    locked = object_attr_getlong(view, gensym("locked")) != 0;
    presentation = object_attr_getlong(view, gensym("presentation")) != 0;
    repaint();
}

bool PatcherComponent::isLocked() const {
    return locked;
}

bool PatcherComponent::isPresentation() const {
    return presentation;
}

PatcherContentComponent::PatcherContentComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {}

PatcherContentComponent::~PatcherContentComponent() = default;

PatcherComponent &PatcherContentComponent::getPatcherComponent() const {
    return owner;
}

t_object *patcherview_componentobject(juce::Component *component) {
    if (auto *box = dynamic_cast<BoxComponent *>(component)) return box->getBox();
    if (auto *content = dynamic_cast<PatcherContentComponent *>(component))
        return content->getPatcherComponent().getPatcher();
    return nullptr;
}
