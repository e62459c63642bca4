// patcher frame: its children, their layout around the patcher component, the find bar and
// the message bar. The window animations are in patcherframecomponent_animation.cpp.
#include "patcherview/frame/patcherframecomponent.h"

#include "patcher/jpatcher.h"
#include "patcherview/patchercomponent.h"
#include "tools/reveal.h"
#include "ui/animation/uicomponentanimator.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Read only by makeToolbar(), which the frame's constructor calls, so a new maker affects frames
// built afterwards and leaves existing toolbars alone.
PatcherToolbarMaker g_toolbarmaker = nullptr;

char view_flag(t_object *view, const char *name) {
    return view ? object_attr_getchar(view, gensym(name)) : 0;
}

t_object *view_patcher(t_object *view) {
    return view ? object_attr_getobj(view, gensym("patcher")) : nullptr;
}

// A null object or a missing class name gives an empty string, so updateMessageBar() can pass a
// poster that was never filled in.
juce::String class_name_of(t_object *x) {
    t_symbol *name = x ? object_classname(x) : nullptr;
    return name ? juce::String::fromUTF8(name->s_name) : juce::String();
}

} // namespace

PatcherToolbarMaker patcherframe_settoolbarmaker(PatcherToolbarMaker maker) {
    return std::exchange(g_toolbarmaker, maker);
}

PatcherToolbarCalls &patcherframe_toolbarcalls() {
    // One shared table, handed out by reference so that its entries can be replaced in place; the
    // defaults let callers use each entry without a null test.
    static PatcherToolbarCalls calls{
        [](juce::Component &, t_symbol *, juce::Rectangle<int> &) { return false; },
        [](juce::Component &) {}, [](void *) -> t_symbol * { return nullptr; }};
    return calls;
}

PatcherFrameComponent::PatcherFrameComponent(t_object *frameView, PatcherComponent &pc)
    : view(frameView), patcherComponent(&pc),
      bookmarksShown(view_flag(frameView, "bookmarksbarvisible") != 0),
      statusShown(view_flag(frameView, "statusbarvisible") != 0),
      toolbarShown(view_flag(frameView, "toolbarvisible") != 0) {
    setWantsKeyboardFocus(false);
    addAndMakeVisible(focusContainer);
    focusContainer.addAndMakeVisible(pc);
    focusContainer.addChildComponent(bookmarksBar);
    // The bookmarks bar keeps its full height during an animation, and the patcher component in
    // front covers the part not yet uncovered.
    bookmarksBar.toBehind(&pc);
    bookmarksBar.setVisible(bookmarksShown);
    findBar.owner = view;
    focusContainer.addChildComponent(findBar);
    makeToolbar();
    messageBar.addListener(this);
    focusContainer.addAndMakeVisible(messageBar);
    // Size changes of the message bar and of the patcher component both come back through
    // componentMovedOrResized() and lay the frame out again.
    messageBar.addComponentListener(this);
    pc.addComponentListener(this);
    focusContainer.addChildComponent(statusBar);
    // While the status bar slides in or out, the toolbar lies over its lower part, so it must be
    // in front.
    if (toolbar) statusBar.toBehind(toolbar.get());
    statusBar.setVisible(statusShown);
    animation.addChangeListener(this);
    updateTabs();
}

PatcherFrameComponent::~PatcherFrameComponent() {
    animation.removeChangeListener(this);
    messageBar.removeListener(this);
    messageBar.removeComponentListener(this);
    tabbed.reset();
    // The view owns the patcher component and may have deleted it already; the safe pointer is
    // then null.
    if (PatcherComponent *pc = patcherComponent.getComponent()) {
        pc->removeComponentListener(this);
        focusContainer.removeChildComponent(pc); // the view deletes it
    }
    if (juce::Component *moving = animatedWindow.getComponent())
        UiComponentAnimator::instance().cancelAnimation(*moving, false);
}

// A toolbar without items is none, and the view's "toolbarvisible" reads 0.
void PatcherFrameComponent::makeToolbar() {
    if (g_toolbarmaker) toolbar = g_toolbarmaker(view);
    if (!toolbar) {
        // The flag must be false as well as the attribute, because barHeights() and
        // followFullScreen() go by the flag.
        toolbarShown = false;
        if (view) object_attr_setchar(view, gensym("toolbarvisible"), 0);
        return;
    }
    focusContainer.addChildComponent(*toolbar);
    toolbar->setVisible(toolbarShown);
}

juce::Component &PatcherFrameComponent::getCentre() {
    return centre();
}

juce::Component &PatcherFrameComponent::centre() const {
    if (tabbed) return *tabbed;
    // Without tabs the patcher component must still exist; resized() checks that before it lays
    // anything out.
    return *patcherComponent.getComponent();
}

void PatcherFrameComponent::updateTabs() {
    PatcherComponent *pc = patcherComponent.getComponent();
    auto *patcher = reinterpret_cast<t_jpatcher *>(view_patcher(view));
    // A missing list and an empty one both mean that there are no tabs.
    const bool want = pc && patcher && patcher->p_tabs && linklist_getsize(patcher->p_tabs) > 0;
    if (want && !tabbed) {
        tabbed = std::make_unique<PatcherTabbedComponent>(view);
        tabbed->setBounds(pc->getBounds());
        focusContainer.removeChildComponent(pc);
        focusContainer.addAndMakeVisible(*tabbed);
        tabbed->toBehind(&messageBar);
    }
    if (!tabbed) return;
    if (want) {
        tabbed->refreshTabs();
    } else {
        // The bounds are read before the reset destroys the tabbed component that holds them.
        const juce::Rectangle<int> place = tabbed->getBounds();
        tabbed.reset();
        focusContainer.addAndMakeVisible(*pc);
        // Adding the component again puts it in front of its siblings, so it has to go back behind
        // the message bar.
        pc->toBehind(&messageBar);
        pc->setBounds(place);
    }
    resized();
}

// Gives the height each bar takes from the layout, in the field order of Heights. Full screen
// zeroes the bookmarks, toolbar and status heights, while the find and message bars still count.
PatcherFrameComponent::Heights PatcherFrameComponent::barHeights() const {
    const bool full = isFullScreen();
    return {bookmarksShown && !full ? bookmarksBar.getHeight() : 0,
            toolbarShown && toolbar && !full ? toolbar->getHeight() : 0,
            findBar.isVisible() ? kFindBarHeight : 0, messageBar.getHeight(),
            statusShown && !full ? statusBar.getHeight() : 0};
}

bool PatcherFrameComponent::isFullScreen() const {
    const juce::Component *top = getTopLevelComponent();
    return top && juce::Desktop::getInstance().getKioskModeComponent() == top;
}

// On entering or leaving full screen the bars and drawer follow their flags; in full screen
// none of them shows.
void PatcherFrameComponent::followFullScreen() {
    const bool full = isFullScreen();
    // Without this return, each layout during an animation would hide a bar whose flag is already
    // false, although it must stay visible until hideWhatIsOff() runs at the end.
    if (full == fullScreenSeen) return;
    fullScreenSeen = full;
    bookmarksBar.setVisible(!full && bookmarksShown);
    statusBar.setVisible(!full && statusShown);
    if (toolbar) toolbar->setVisible(!full && toolbarShown);
    if (divider) divider->setVisible(!full && drawerOpen);
    if (drawer) drawer->setVisible(!full && drawerOpen);
}

void PatcherFrameComponent::resized() {
    if (!patcherComponent) return;
    focusContainer.setBounds(getLocalBounds());
    followFullScreen();
    Heights h = barHeights();
    const int side = drawerOpen && divider && drawer ? divider->getWidth() + drawer->getWidth() : 0;
    const int above = h.message + h.find;
    int width = getWidth() - side;
    // With a frame 600 high, bookmarks 24, find 26, no message, status 20 and toolbar 30, the
    // centre gets 500.
    int height = getHeight() - h.status - above - h.toolbar - h.bookmarks;
    // Once the window was cut to fit the display, the centre can't keep its size, so a clamped
    // frame uses the normal sums above.
    if (animating && !clamped) {
        // The centre keeps its size; the bar that comes or goes takes the difference.
        width = centre().getWidth();
        height = centre().getHeight();
        // With a centre of 500 and no other bars, a frame that has grown to 510 gives the status
        // bar 10 of its 20, and the toolbar's top follows the moving edge.
        if (statusAbsorbs) h.status = getHeight() - height - above - h.toolbar - h.bookmarks;
        // Uses the status height just computed. When both bars absorb, the status bar has taken
        // the whole difference and this gives the bookmarks height back unchanged.
        if (bookmarksAbsorbs) h.bookmarks = getHeight() - height - h.status - above - h.toolbar;
    }
    placeChildren(h, width, height);
}

// Stacks bookmarks, message, find, centre, status and toolbar from top to bottom, with the divider
// and drawer to the right over the full height.
void PatcherFrameComponent::placeChildren(const Heights &h, int width, int height) {
    const int top = h.bookmarks + h.message + h.find;
    // The bar keeps its own height, not h.bookmarks: that may be 0 or partial, and storing it
    // would lose the height that barHeights() and setBarVisible() read later.
    bookmarksBar.setBounds(0, 0, width, bookmarksBar.getHeight());
    messageBar.setBounds(0, h.bookmarks, width, h.message);
    findBar.setBounds(0, h.bookmarks + h.message, width, h.find);
    centre().setBounds(0, top, width, height);
    statusBar.setBounds(0, top + height, width, statusBar.getHeight());
    if (toolbar) toolbar->setBounds(0, top + height + h.status, width, toolbar->getHeight());
    // While the drawer opens, width is still the centre's old width, so divider and drawer start
    // beyond the frame's right edge and appear as the window widens.
    if (divider) divider->setBounds(width, 0, divider->getWidth(), getHeight());
    if (drawer)
        drawer->setBounds(width + (divider ? divider->getWidth() : 0), 0, drawer->getWidth(),
                          getHeight());
}

juce::Rectangle<int>
PatcherFrameComponent::getFrameBoundsForContent(juce::Rectangle<int> content) const {
    // Moving the top keeps the bottom where it is: content at y 100, 400 high, with a bookmarks
    // bar of 24 becomes y 76, 424 high. The status bar and toolbar then extend it downwards.
    if (bookmarksShown) content.setTop(content.getY() - bookmarksBar.getHeight());
    int grow = 0;
    if (toolbarShown && toolbar) grow += toolbar->getHeight();
    if (statusShown) grow += statusBar.getHeight();
    content.setHeight(content.getHeight() + grow);
    if (divider && divider->isVisible()) content.setWidth(content.getWidth() + divider->getWidth());
    if (drawer && drawer->isVisible()) content.setWidth(content.getWidth() + drawer->getWidth());
    return content;
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &, bool, bool wasResized) {
    // Plain moves are ignored. The layout's own setBounds() calls can lead back here, but
    // unchanged bounds send no notice, so the repetition ends.
    if (wasResized) resized();
}

void PatcherFrameComponent::setFindBarVisible(bool show, bool selectAllShown) {
    findBar.setSelectAllButtonVisible(selectAllShown);
    const bool was = findBar.isVisible();
    findBar.setVisibleAndSelectText(show);
    resized();
    PatcherComponent *pc = patcherComponent.getComponent();
    if (was == show || !pc) return;
    // Taken after resized() has moved the patcher's top edge by the find bar's height. From canvas
    // y 100, showing the bar scrolls to 126 to offset that shift, and hiding it subtracts 26
    // again.
    const juce::Point<double> at = pc->componentToCanvas({0, 0}, *pc);
    pc->scrollTo(at.x, at.y + (show ? kFindBarHeight : -kFindBarHeight), false);
}

void PatcherFrameComponent::updateMessageBar() {
    t_object *patcher = view_patcher(view);
    if (!patcher) return;
    t_object *poster = nullptr;
    const char *text = nullptr;
    // A failed lookup leaves no text to show, and the empty message then collapses the bar.
    if (jpatcher_get_obtrusiveerror(patcher, &poster, &text, nullptr, nullptr) != VEK_ERR_NONE)
        text = nullptr;
    messageBar.setMessage(class_name_of(poster), text ? juce::String::fromUTF8(text) : "");
}

void PatcherFrameComponent::messageBarClicked(MessageBarComponent &) {
    t_object *patcher = view_patcher(view);
    t_object *poster = nullptr;
    if (!patcher ||
        jpatcher_get_obtrusiveerror(patcher, &poster, nullptr, nullptr, nullptr) != VEK_ERR_NONE)
        return;
    t_object *home = nullptr;
    if (!poster || object_obex_lookup(poster, gensym("#P"), &home) != VEK_ERR_NONE || !home) return;
    // The error may come from an object in another patcher, which has to be shown there; an object
    // of this patcher is tinged in this view.
    if (home != patcher)
        object_show(1, &poster, nullptr);
    else
        patcherview_tingeobjects(view, 1, &poster, nullptr);
}

void PatcherFrameComponent::messageBarCloseClicked(MessageBarComponent &) {
    if (t_object *patcher = view_patcher(view)) jpatcher_dismiss_obtrusiveerror(patcher);
}
