// patcher component: the editing surface of a view: the canvas it builds (viewport, content,
// world, six layers), the tables of box and cord components, the listeners and the hover.
#include "patcherview/patchercomponent.h"

#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/assistancelistener.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patcherviewport.h"
#include "patcherview/canvas/patchlinehoverlistener.h"
#include "patcherview/canvas/signalprobelistener.h"
#include "patcherview/canvas/sizinglistener.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchlinecomponent.h"
#include "patcherview/view/zoomable.h"
#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Builds the nested components a patcher is shown in and owns them together with the box and cord
// components. The viewport scrolls the content, the content holds the world, and the layers fill
// the world. Objects are mapped to their components by two tables, and one hover record says what
// the pointer is on; replacing it is what tells the listeners of exits and entries. Teardown runs
// in a fixed order, because much of this is linked by plain pointers.
constexpr juce::uint32 kOutsideColour = 0xFFD3D3D3;

// Callback of the queue element made in the constructor, which hands it the component as its
// argument.
void *bounds_task(PatcherComponent *x) {
    x->updateContentBounds();
    return nullptr;
}

// Sends the view a message it may not have.
void tell_view(t_object *view, const char *selector) {
    if (view && zgetfn(view, gensym(selector))) object_method(view, gensym(selector));
}

} // namespace

PatcherComponent::PatcherComponent(t_object *edited, t_object *shownby)
    : patcher(edited), view(shownby), zoomContext(std::make_unique<PatcherZoomContext>()),
      boxSelection(*this, gensym("box")), patchlineSelection(*this, gensym("patchline")) {
    canvaspreferences_define();
    boundsQelem = qelem_new(this, as_method(bounds_task));
    // Gives the drag recipient the component it needs to turn a drop's point into screen
    // coordinates.
    setComponent(this);
    buildCanvas();
}

void PatcherComponent::buildCanvas() {
    content = std::make_unique<PatcherContentComponent>(*this);
    world = std::make_unique<PatcherWorldComponent>();
    for (auto &layer : layers)
        layer = std::make_unique<PatcherLayerComponent>(*this);
    // Both flags are off, so neither the layer nor its children take clicks, and the mouse reaches
    // what lies beneath.
    getLayer(Layer::patchline).setInterceptsMouseClicks(false, false);
    // The listeners delete themselves with the component.
    addListener(new AssistancePatcherComponentListener());
    addListener(new SizingPatcherComponentListener(*this));
    addListener(new SignalProbePatcherComponentListener(*this));
    addListener(new PatchlinePatcherComponentListener(*this));
    zoomContext->owner = this;
    zoomContext->world = world.get();
    content->addAndMakeVisible(*world);
    // Each added child goes on top of the ones before it, so the order of the array is the
    // stacking order.
    for (auto &layer : layers)
        world->addAndMakeVisible(*layer);
    viewport = std::make_unique<PatcherViewport>(*this);
    addAndMakeVisible(*viewport);
    // False keeps the viewport from deleting the content, which a unique_ptr here already owns.
    viewport->setViewedComponent(content.get(), false);
    // The negative offset puts the world's point (kOrigin, kOrigin) at the content's top left
    // corner, which leaves room above and to the left of it.
    world->setBounds(-PatcherZoomContext::kOrigin, -PatcherZoomContext::kOrigin,
                     PatcherWorldComponent::kSize, PatcherWorldComponent::kSize);
    // Has to follow the world's setBounds, as the layers copy its size.
    for (auto &layer : layers)
        layer->setBounds(world->getLocalBounds());
}

PatcherComponent::~PatcherComponent() {
    if (newCord) endCordDrag(); // a cord not connected goes with its view
    // Last added, first told. The loop walks the list itself, so a listener must not call
    // removeListener from this hook: erasing would invalidate the iterators.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->patcherComponentDeleted(*this);
    // The selections let go before the components they may refer to are deleted.
    boxSelection.releaseQuietly();
    patchlineSelection.releaseQuietly();
    // These lists hold raw pointers, so the components are deleted by hand, cords before boxes.
    for (PatchlineComponent *c : patchlineComponents)
        delete c;
    for (BoxComponent *c : boxComponents)
        delete c;
    // Takes the content out while both still exist, so the order in which the members are
    // destroyed afterwards does not matter to the viewport.
    viewport->setViewedComponent(nullptr, false);
    // The pending task holds a bare pointer to this component and must not run once it is gone.
    qelem_free(boundsQelem);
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

PatcherWorldComponent &PatcherComponent::getWorld() const {
    return *world;
}

PatcherLayerComponent &PatcherComponent::getLayer(Layer layer) const {
    return *layers[static_cast<size_t>(layer)];
}

PatcherViewport &PatcherComponent::getPatcherViewport() {
    return *viewport;
}

VekViewport &PatcherComponent::getViewport() {
    return *viewport;
}

PatcherZoomContext &PatcherComponent::getZoomContext() const {
    return *zoomContext;
}

BoxComponent *PatcherComponent::getBoxComponent(t_object *box) const {
    // A lookup with find adds no entry for an unknown box, and the caller gets null.
    const auto it = boxTable.find(box);
    return it == boxTable.end() ? nullptr : it->second;
}

PatchlineComponent *PatcherComponent::getPatchlineComponent(t_object *cord) const {
    const auto it = patchlineTable.find(cord);
    return it == patchlineTable.end() ? nullptr : it->second;
}

bool PatcherComponent::isLocked() const {
    return locked;
}

bool PatcherComponent::isPresentation() const {
    return presentation;
}

void PatcherComponent::addListener(PatcherComponentListener *listener) {
    // Null and repeated listeners are dropped, so no listener hears the same event twice.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void PatcherComponent::removeListener(PatcherComponentListener *listener) {
    std::erase(listeners, listener);
}

namespace {

using ListenerHook = void (PatcherComponentListener::*)(PatcherComponent &);

// The listeners' hooks for leaving and entering each hover kind (none for kind 0 and 4).
struct HoverHooks {
    ListenerHook leave;
    ListenerHook enter;
};

HoverHooks hover_hooks(int kind) {
    using L = PatcherComponentListener;
    // A kind without a case here changes the hover silently.
    switch (kind) {
    case 1: return {&L::boxExited, &L::boxEntered};
    case 2: return {&L::inletExited, &L::inletEntered};
    case 3: return {&L::outletExited, &L::outletEntered};
    case 5: return {&L::patchlineExited, &L::patchlineEntered};
    case 6: return {&L::lockedPatchlineExited, &L::lockedPatchlineEntered};
    default: return {nullptr, nullptr};
    }
}

} // namespace

void PatcherComponent::setHover(int kind, juce::Component *component, int index) {
    // All three parts count: going from inlet 0 to inlet 1 of the same box raises inletExited and
    // then inletEntered, while a repeat of the same inlet raises nothing.
    if (hover.kind == kind && hover.component == component && hover.index == index) return;
    // Raised before the record changes, so listeners still find in it what is being left; the
    // enter hook below finds the new one.
    if (ListenerHook leave = hover_hooks(hover.kind).leave) raise(leave);
    hover = {component, kind, index};
    if (ListenerHook enter = hover_hooks(kind).enter) raise(enter);
}

void PatcherComponent::setInteractionBox(BoxComponent *box) {
    // The box stored here is used again at the next change, so it must be cleared before its
    // component is deleted. Repainting it before the switch is fine, as the toolkit only marks the
    // area and paints later.
    if (interactionBox) interactionBox->repaint();
    interactionBox = box;
    if (box) box->repaint();
}

juce::Colour PatcherComponent::getSelectionColour() const {
    // Without a view the colour is the inactive one.
    const bool active = view && object_attr_getlong(view, gensym("active")) != 0;
    return canvaspreferences_selectioncolour(active);
}

void PatcherComponent::selectionChanged() {
    lastDuplicate = {};
}

void PatcherComponent::resized() {
    // The viewport gets its size first, so that the view's handler and the content bounds work
    // with the new one.
    viewport->setBounds(getLocalBounds());
    tell_view(view, "resizenotify");
    updateContentBounds();
}

void PatcherComponent::paint(juce::Graphics &g) {
    // Only what the viewport leaves uncovered is filled; after resized it normally covers
    // everything.
    g.excludeClipRegion(viewport->getBounds());
    g.fillAll(juce::Colour(kOutsideColour));
}

void PatcherComponent::focusGained(FocusChangeType) {
    // Keyboard focus is passed on to the content, but only while it is showing, as the toolkit
    // requires of a component that grabs it.
    if (content->isShowing()) content->grabKeyboardFocus();
}

void PatcherComponent::lookAndFeelChanged() {
    tell_view(view, "updatelookandfeel");
}

t_object *patcherview_componentobject(juce::Component *component) {
    // A null component ends in null as well, because dynamic_cast passes null through.
    if (auto *box = dynamic_cast<BoxComponent *>(component)) return box->getBox();
    if (auto *content = dynamic_cast<PatcherContentComponent *>(component))
        return content->getPatcherComponent().getPatcher();
    return nullptr;
}
