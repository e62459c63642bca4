// drawer, its tab bar and the divider: the tabs come from the drawer controller, the drawer's
// width goes back into it, and the divider's drag is kept between nothing and the whole parent.
#include "patcherview/frame/drawercomponent.h"

#include <algorithm>

#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps the drawer's width, its content and its tabs in step with a controller object. Tabs are
// read once when the bar is built, and clicks go back as "clicked" messages. Dragging the divider
// sets the drawer's width, whose resized stores it in the controller and has the parent lay itself
// out again. Bars are painted only under the program's own look and feel.
bool drawer_haslookandfeel(const juce::Component &c) {
    return dynamic_cast<VekLookAndFeel *>(&c.getLookAndFeel()) != nullptr;
}

void drawer_paintbar(juce::Component &c, juce::Graphics &g) {
    if (drawer_haslookandfeel(c))
        lookandfeel_fillbargradient(g, c.getWidth(), c.getHeight(), false,
                                    lookandfeel_windowisactive(c));
}

} // namespace

DrawerBarComponent::DrawerBarComponent(t_object *c) : controller(c) {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (controller &&
        object_attr_getvalueof(controller, gensym("tabs"), &ac, &av) == VEK_ERR_NONE) {
        for (long i = 0; i < ac; ++i) {
            // An atom that is not a symbol still gets a button, with an empty name, so buttons and
            // atoms stay one to one.
            t_symbol *name = atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i) : gensym("");
            auto *b = buttons.add(new juce::TextButton(juce::String::fromUTF8(name->s_name)));
            b->setWantsKeyboardFocus(false);
            b->setMouseClickGrabsKeyboardFocus(false);
            b->addListener(this);
            // The shared group together with toggling on click makes the tabs exclusive: turning
            // one on turns its siblings off.
            b->setRadioGroupId(1);
            b->setClickingTogglesState(true);
            addAndMakeVisible(b);
        }
    }
    // Freed outside the success branch, so an array handed over with an error code is released
    // too.
    if (av) sysmem_freeptr(av);
    // Needs the final number of buttons, hence a second loop: of three tabs the first joins on its
    // right, the middle on both sides and the last on its left.
    for (int i = 0; i < buttons.size(); ++i) {
        int edges = 0;
        if (i > 0) edges |= juce::Button::ConnectedOnLeft;
        if (i + 1 < buttons.size()) edges |= juce::Button::ConnectedOnRight;
        buttons[i]->setConnectedEdges(edges);
    }
    setSize(0, kHeight);
}

DrawerBarComponent::~DrawerBarComponent() {
    for (auto *b : buttons)
        b->removeListener(this);
}

// Null turns all tabs off. No notification is sent, as one would reach buttonClicked and be
// reported to the controller as a user's click.
void DrawerBarComponent::setSelected(const juce::String *name) {
    for (auto *b : buttons)
        b->setToggleState(name != nullptr && *name == b->getButtonText(),
                          juce::dontSendNotification);
}

// The widths must be fitted first, since the total decides where the row starts. In a bar 300
// wide, tabs of 60 and 80 begin at 80 and 140. A row wider than the bar starts at a negative x and
// is cut equally at both ends.
void DrawerBarComponent::resized() {
    int total = 0;
    for (auto *b : buttons) {
        b->changeWidthToFitText(getHeight());
        total += b->getWidth();
    }
    int x = (getWidth() - total) / 2;
    for (auto *b : buttons) {
        const int w = b->getWidth();
        b->setBounds(x, 0, w, getHeight());
        x += w;
    }
}

void DrawerBarComponent::paint(juce::Graphics &g) {
    drawer_paintbar(*this, g);
}

void DrawerBarComponent::buttonClicked(juce::Button *button) {
    if (controller)
        object_method(controller, gensym("clicked"), gensym(button->getButtonText().toRawUTF8()));
}

// The bar must exist before setSize, because that calls resized, which uses it and writes the
// width back to the controller. A stored width of 0 or less gives the default.
DrawerComponent::DrawerComponent(t_object *c) : controller(c) {
    bar = std::make_unique<DrawerBarComponent>(controller);
    addAndMakeVisible(*bar);
    const t_atom_long w = controller ? object_attr_getlong(controller, gensym("drawerwidth")) : 0;
    setSize(w > 0 ? static_cast<int>(w) : kDefaultWidth, 0);
}

// The content is only detached, not deleted; its owner is elsewhere.
DrawerComponent::~DrawerComponent() {
    if (juce::Component *c = content.getComponent()) removeChildComponent(c);
}

void DrawerComponent::setContent(juce::Component *newContent) {
    if (newContent == content.getComponent()) return;
    if (juce::Component *old = content.getComponent()) removeChildComponent(old);
    content = newContent;
    if (newContent) {
        newContent->setTopLeftPosition(0, 0);
        addAndMakeVisible(newContent);
    }
    resized();
}

// Runs for height changes and new content too, storing the width each time. The parent is called
// directly because a child's new width does not make it lay out again by itself. If it sets the
// drawer's bounds in turn, this is entered again only when the size really differs, so the
// parent's layout has to settle on the width it finds.
void DrawerComponent::resized() {
    if (controller) object_attr_setlong(controller, gensym("drawerwidth"), getWidth());
    const int barHeight = bar->getHeight();
    bar->setBounds(0, 0, getWidth(), barHeight);
    if (juce::Component *c = content.getComponent())
        c->setBounds(0, barHeight, getWidth(), std::max(0, getHeight() - barHeight));
    if (juce::Component *parent = getParentComponent()) parent->resized();
}

DividerComponent::DividerComponent(DrawerComponent &d) : drawer(d) {
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setSize(kWidth, 0);
}

void DividerComponent::mouseEnter(const juce::MouseEvent &) {
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

void DividerComponent::mouseExit(const juce::MouseEvent &) {
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void DividerComponent::mouseDown(const juce::MouseEvent &) {
    boundsAtPress = drawer.getBounds();
}

void DividerComponent::mouseDrag(const juce::MouseEvent &e) {
    const juce::Component *parent = getParentComponent();
    // The outer max keeps the upper limit from falling below 0, which std::clamp requires. Without
    // a parent the limit is 0.
    const int most = std::max(0, (parent ? parent->getWidth() : 0) - getWidth());
    // Measured from the width at the press, so steps do not add up. Moving left widens the drawer:
    // from 300, 50 to the left gives 350 if the limit allows, and 400 to the right gives -100,
    // held at 0.
    const int width = std::clamp(boundsAtPress.getWidth() - e.getDistanceFromDragStartX(), 0, most);
    drawer.setSize(width, drawer.getHeight());
}

void DividerComponent::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    const juce::Colour grey(202, 202, 202);
    g.setGradientFill(juce::ColourGradient(grey, 0.0f, 0.0f, grey.darker(0.3f),
                                           static_cast<float>(w - 1), 0.0f, false));
    g.fillAll();
    const float cx = static_cast<float>(w) / 2.0f, cy = static_cast<float>(h) / 2.0f;
    // The grip is a ball sized by the shorter side: a divider 10 wide and 400 high gives a radius
    // of 4.
    const float r = 0.4f * static_cast<float>(std::min(w, h));
    // The gradient's black centre lies four radii above the ball and its white end about five
    // radii from there, so the ball's top is already some 60 percent towards white and its bottom
    // is white.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, cx, cy - 4.0f * r,
                                           juce::Colours::white, cx + 0.1f * r, cy + r, true));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
}
