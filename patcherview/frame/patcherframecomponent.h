// patcherframecomponent.h: the content of a patcher window. It arranges the view's patcher
// component with the bars around it (bookmarks, message, find, status and toolbar) and the
// drawer to its right, keeps the bars in step with the view's attributes, and grows or shrinks
// the window with a short animation when a bar comes or goes, so that the patcher itself stays
// still on the screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "patcherview/frame/bookmarksbarcomponent.h"
#include "patcherview/frame/drawercomponent.h"
#include "patcherview/frame/patcherframefocuscontainer.h"
#include "patcherview/frame/statusbarcomponent.h"
#include "patcherview/tabs/patchertabbedcomponent.h"
#include "ui/animation/componentanimationsequence.h"
#include "ui/findbar/findcomponent.h"
#include "ui/messagebar/messagebarcomponent.h"
#include "vek_types.h"

class PatcherComponent;

// Makes the toolbar of a view's window; null when the view's toolbar has no items.
using PatcherToolbarMaker = std::unique_ptr<juce::Component> (*)(t_object *view);
// Sets the maker (nullptr: none, every window without toolbar); answers the previous one.
PatcherToolbarMaker patcherframe_settoolbarmaker(PatcherToolbarMaker maker);
// What the view asks of a toolbar the maker made, filled by the same maker's owner. Each starts
// harmless: no item has bounds, refreshing does nothing, an item names no command.
struct PatcherToolbarCalls {
    // The screen rectangle of the toolbar's item of that name; false when it has none.
    bool (*itemscreenbounds)(juce::Component &toolbar, t_symbol *item, juce::Rectangle<int> &out);
    // Takes every item's state again.
    void (*refresh)(juce::Component &toolbar);
    // The name of the command of a toolbar item (as "toolbarclick" passes it), or null.
    t_symbol *(*itemcommand)(void *item);
};
PatcherToolbarCalls &patcherframe_toolbarcalls();

class PatcherFrameComponent : public juce::Component,
                              public juce::ComponentListener,
                              public MessageBarComponentListener,
                              public juce::ChangeListener {
  public:
    // The find bar's height while it shows.
    static constexpr int kFindBarHeight = 26;

    PatcherFrameComponent(t_object *view, PatcherComponent &patchercomponent);
    ~PatcherFrameComponent() override;

    // From the view's attributes: show or hide a bar, growing or shrinking the window.
    void setBookmarksBarVisible(bool show);
    void setStatusBarVisible(bool show);
    void setToolbarVisible(bool show);
    // Shows or hides the find bar and scrolls the patcher so that it stays still on screen.
    void setFindBarVisible(bool show, bool selectAllShown);
    // Opens the drawer with the component, widening the window.
    void openDrawer(juce::Component &component);
    // Closes the drawer, narrowing the window by the divider and the drawer; the drawer keeps
    // its content for the next opening.
    void closeDrawer();
    // Shows the first obtrusive error of the view's patcher, or collapses the message bar.
    void updateMessageBar();
    // Shows the tab bar while the view's patcher has tab patchers (in the patcher component's
    // place), refreshes its tabs, and gives the patcher component back when the last one goes.
    void updateTabs();
    PatcherTabbedComponent *getTabbedComponent() const { return tabbed.get(); }
    // The window bounds that give the patcher component the content's bounds.
    juce::Rectangle<int> getFrameBoundsForContent(juce::Rectangle<int> content) const;

    // The component in the middle: the tabbed component while there are tabs, else the patcher
    // component.
    juce::Component &getCentre();
    PatcherComponent *getPatcherComponent() const { return patcherComponent.getComponent(); }
    // The view whose window has the focus container: the frame's view.
    t_object *getRelevantView() const { return view; }
    PatcherFrameComponentFocusContainer &getFocusContainer() { return focusContainer; }
    BookmarksBarComponent &getBookmarksBar() { return bookmarksBar; }
    MessageBarComponent &getMessageBar() { return messageBar; }
    FindComponent &getFindBar() { return findBar; }
    StatusBarComponent &getStatusBar() { return statusBar; }
    juce::Component *getToolbar() const { return toolbar.get(); }
    DrawerComponent *getDrawer() const { return drawer.get(); }
    bool isDrawerOpen() const { return drawerOpen; }
    DividerComponent *getDivider() const { return divider.get(); }
    ComponentAnimationSequence &getAnimationSequence() { return animation; }
    bool isAnimating() const { return animating; }

    void resized() override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void messageBarClicked(MessageBarComponent &bar) override;
    void messageBarCloseClicked(MessageBarComponent &bar) override;
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;

  private:
    enum class Bar { bookmarks, status, toolbar };
    struct Heights {
        int bookmarks, toolbar, find, message, status;
    };

    void makeToolbar();
    Heights barHeights() const;
    void followFullScreen();
    void placeChildren(const Heights &h, int width, int height);
    juce::Component &centre() const;
    juce::Component *barComponent(Bar bar);
    bool &shownFlag(Bar bar);
    void setBarVisible(Bar bar, bool show);
    juce::Rectangle<int> animationStart() const;
    juce::Component *window() const;
    void animateWindowTo(juce::Rectangle<int> target);
    void resizeWindowBy(int widthChange);
    void endAnimation();
    void hideWhatIsOff();
    bool pullOntoScreen(juce::Rectangle<int> &w) const;
    bool isFullScreen() const;

    t_object *view;
    juce::Component::SafePointer<PatcherComponent> patcherComponent;
    BookmarksBarComponent bookmarksBar;
    MessageBarComponent messageBar;
    FindComponent findBar{false};
    StatusBarComponent statusBar;
    PatcherFrameComponentFocusContainer focusContainer{*this};
    std::unique_ptr<juce::Component> toolbar;
    std::unique_ptr<PatcherTabbedComponent> tabbed;
    std::unique_ptr<DrawerComponent> drawer;
    std::unique_ptr<DividerComponent> divider;
    bool animating = false;
    bool clamped = false;
    bool drawerOpen = false;
    bool bookmarksShown;
    bool bookmarksAbsorbs = false;
    bool statusShown;
    bool statusAbsorbs = false;
    bool toolbarShown;
    bool fullScreenSeen = false;
    ComponentAnimationSequence animation;
    juce::Rectangle<int> windowBoundsBefore;
    // The window the last animation moved: its animation ends with the frame, even when the
    // window has let the frame go first.
    juce::Component::SafePointer<juce::Component> animatedWindow;
};
