// patchertoolbar.h: the toolbar at the bottom of a patcher window. It shows the items of the
// toolbar definition the view's "toolbarid" names: commands run when clicked and show their
// ticked state, dial commands are dragged from 0 to 127, menus pop up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "vek_types.h"

struct t_jtoolbaritem;
class PatcherToolbarItemFactory;

class PatcherToolbarComponent : public juce::Toolbar, public juce::Timer {
  public:
    static constexpr int kPollMs = 333;

    explicit PatcherToolbarComponent(t_object *view);
    ~PatcherToolbarComponent() override;

    // Reads "toolbarid" again and rebuilds every item.
    void rebuild();
    // Enables and ticks every item from its command's state for the current tab's view.
    void refreshItemStates();
    // Starts or stops the polling as the window's activity and the editing transactions ask.
    void pollingUpdate();
    // The items of the definition, in order (null without a definition).
    PatcherToolbarItemFactory *getFactory() const { return factory.get(); }
    t_object *getView() const { return view; }
    void setMouseOver(bool over);

    void paint(juce::Graphics &g) override;
    void resized() override;
    void timerCallback() override;

  private:
    class MouseListener;

    t_object *view;
    t_symbol *toolbarId;
    std::unique_ptr<PatcherToolbarItemFactory> factory;
    std::unique_ptr<MouseListener> mouseListener;
    bool mouseOver = false;
    bool windowActive = false;
};

class PatcherToolbarItemFactory : public juce::ToolbarItemFactory {
  public:
    PatcherToolbarItemFactory(t_object *view, t_symbol *toolbarId);
    void getAllToolbarItemIds(juce::Array<int> &ids) override;
    void getDefaultItemSet(juce::Array<int> &ids) override;
    juce::ToolbarItemComponent *createItem(int itemId) override;
    int getNumItems() const { return static_cast<int>(items.size()); }

  private:
    t_object *view;
    std::vector<t_jtoolbaritem *> items;
};

// Where the caption of an item goes: centred under the item (x, y, w, h in screen
// coordinates), kept within the area's width, and above the item when it would end below the
// area (further up when the view shows its status bar).
juce::Rectangle<int> toolbarcaption_place(juce::Rectangle<int> item, int textWidth, int fontHeight,
                                          juce::Rectangle<int> area, bool statusBarShown);

// The name of a hovered item, on the desktop over every window.
class ToolbarCaptionComponent : public juce::Component {
  public:
    explicit ToolbarCaptionComponent(bool statusBarShown);
    ~ToolbarCaptionComponent() override;
    // Shows the text under (or over) the item; replaces the text when it changed.
    void showFor(const juce::Component &item, const juce::String &text, bool enabled);
    const juce::String &getText() const { return text; }
    void paint(juce::Graphics &g) override;

  private:
    juce::Font font;
    juce::String text;
    bool enabled = true;
    bool statusBar;
};

class PatcherToolbarItemComponent : public juce::ToolbarItemComponent {
  public:
    enum Style { button = 1, dial = 2, dialDisplay = 3 };

    PatcherToolbarItemComponent(int itemId, t_jtoolbaritem *item, t_object *view);

    bool getToolbarItemSizes(int depth, bool vertical, int &preferred, int &minimum,
                             int &maximum) override;
    void paintButtonArea(juce::Graphics &g, int w, int h, bool over, bool down) override;
    void contentAreaChanged(const juce::Rectangle<int> &) override {}
    void clicked() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void visibilityChanged() override;
    // The command's (or menu's) on label while ticked, else its off label, else its label.
    juce::String captionText() const;
    ToolbarCaptionComponent *getCaption() const { return caption.get(); }

    // Takes the command's state: enabled when the window is active (or hovered) and the command
    // is, ticked or at its value.
    void takeState(t_object *contextView, bool active);
    t_jtoolbaritem *getItem() const { return item; }
    int getStyle() const { return style; }
    int getValue() const { return value; }
    int getTextWidth() const { return textWidth; }

  private:
    void runDial();

    t_jtoolbaritem *item;
    t_object *view;
    std::unique_ptr<juce::Drawable> image;
    std::unique_ptr<juce::Drawable> onImage;
    int textWidth = 0;
    int style = button;
    int value = 0;
    int maximum = 127;
    juce::Point<int> pressScreen;
    juce::Point<int> lastMouse;
    std::unique_ptr<ToolbarCaptionComponent> caption;
    bool closesCaptionOnClick = false;
};

// The toolbar a view's window shows; null when its definition has no items.
std::unique_ptr<juce::Component> patchertoolbar_make(t_object *view);
// Makes patcher windows take their toolbars from patchertoolbar_make.
void patchertoolbar_install();
