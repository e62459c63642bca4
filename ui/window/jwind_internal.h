// jwind_internal.h: the window object "jwind" and its toolkit window, shared by the files of
// ui/window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/window/windowmenubar.h"
#include "vek_qelem.h"
#include "vek_types.h"

class VekTopLevelWindow;

struct t_jwind {
    t_object ob;
    VekTopLevelWindow *window;
    t_object *owner;
    t_object *commandtarget;
    t_atom_long refcount;
    t_symbol *pendingflags[20];
    t_atom pendingrect[4];
    t_atom_long pendingcount;
    t_qelem *repaintqelem;
    char pendingrectkind;
    char wantsmenu;
    char active;
    int32_t contentlimits[4];
};

// The program's own style bits, kept beside the toolkit's flags and never given to the peer.
enum : int {
    kStyleFloating = 0x800,
    kStyleNoTitleBar = 0x1000,
    kStyleHud = 0x2000,
};

// Limits the size of one child (the patcher area) rather than of the whole window.
class ChildComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer {
  public:
    juce::Component *child = nullptr;

    void checkBounds(juce::Rectangle<int> &bounds, const juce::Rectangle<int> &previous,
                     const juce::Rectangle<int> &limits, bool top, bool left, bool bottom,
                     bool right) override;
};

class VekTopLevelWindow : public juce::DocumentWindow, private juce::AsyncUpdater {
  public:
    VekTopLevelWindow(t_jwind *jwind, t_object *owner);
    ~VekTopLevelWindow() override;

    t_jwind *getJwind() const { return jwind; }
    // The toolkit's flags with the program's bits (floating, no title bar, heads-up) added.
    int getStyleWord() const;
    int getCascadeSlot() const { return cascadeSlot; }
    void releaseCascadeSlot();

    void rebuildTitle();
    void setDirtyMark(bool dirty);
    void updateBackground();
    // Full-screen mode: the window alone on the display, without title bar.
    bool isKioskMode() const;
    void setKioskMode(bool on);
    // Takes the window off the desktop and puts it back with the current style; during a batch
    // only notes that it was asked for, and the batch's end does it once.
    void recreate();
    void beginBatch();
    void endBatch();
    bool isBatching() const { return batching; }
    // The size limits of the patcher area (the constrainer installed or not).
    void setPatcherSizeLimits(int minw, int minh, int maxw, int maxh);
    const juce::ComponentBoundsConstrainer &getPatcherSizeLimits() const { return constrainer; }

    bool isFloating = false;
    bool hasNoTitleBar = false;
    bool isHud = false;
    bool isFullScreenWindow = false;
    bool wantsZoomButton = true;
    bool wantsMinimiseButton = true;
    bool wantsCloseButton = true;
    bool hasNativeMenuBar = false;

    // The window's copy of the application's menu bar: attached (floating windows get none),
    // detached, copied again and shown, fitted to a width.
    void attachMenuBar();
    void detachMenuBar();
    void refreshMenuBar();
    void fitMenuBar(int width);
    WindowMenuBar *getWindowMenuBar() const { return menuCopy.get(); }

    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    void resized() override;
    void moved() override;
    void broughtToFront() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    // A key no component inside consumed runs its command from the accelerator table.
    bool keyPressed(const juce::KeyPress &key) override;

  private:
    void handleAsyncUpdate() override;
    void cascade();
    void activate();
    juce::Colour backgroundFromTarget() const;

    t_jwind *jwind;
    t_object *owner;
    ChildComponentBoundsConstrainer constrainer;
    int cascadeSlot = 127;
    bool showsDirtyMark = false;
    bool bringingToFront = false;
    std::unique_ptr<WindowMenuBar> menuCopy;
    juce::MenuBarModel *shownMenuBar = nullptr; // the copy, the custom bar, or none
    int fittedWidth = -1;
    bool batching = false;
    bool recreateAsked = false;
};

// Text from a document cut to at most max bytes, on a character boundary.
std::string jwind_bounded(const char *text, size_t max);
// The native frame's borders around the window; none where the platform has no frame.
juce::BorderSize<int> jwind_framesize(juce::Component &window);
// A method's answer as a number.
inline t_atom_long jwind_answer(void *answer) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(answer));
}
// The six cascade slots' counters, shared by all windows.
unsigned char *jwind_cascadecounts();
// The owner's answer to a pointer-out request ("getcomponent", "patchercomponent").
juce::Component *jwind_ownercomponent(t_object *owner, const char *request);
// Whether the object is a valid window object.
bool jwind_is(t_object *x);
// Whether the object has a method of that name.
bool jwind_understands(t_object *x, t_symbol *s);
// The close protocol: 0 closed, -1 cancelled.
t_atom_long jwind_close(t_jwind *x);
t_atom_long jwind_save(t_jwind *x);
t_atom_long jwind_saveas(t_jwind *x);
// Hides the window ("invis").
void jwind_hide(t_jwind *x);
// Shows it with the owner's content, in front ("vis").
void jwind_show(t_jwind *x);
// The program windows in the toolkit's list, last first, and the application object.
juce::Array<VekTopLevelWindow *> jwind_programwindows();
t_object *jwind_app();
// The advise and quit hooks.
short jwind_advise(const char *text);
void jwind_requestquit();
// The program's front-to-back order of its windows: joining at the front, leaving, going
// behind another; the windows below and above one.
void jwind_zorder_add(VekTopLevelWindow *w);
void jwind_zorder_remove(VekTopLevelWindow *w);
void jwind_zorder_behind(VekTopLevelWindow *w, VekTopLevelWindow *other);
t_jwind *jwind_next(t_jwind *x);
t_jwind *jwind_prev(t_jwind *x);
// The application became active or inactive (again, when a window reports the state already
// seen: nothing happens).
void jwind_appactivated(bool active);
// Makes the floating windows' level follow the keyboard focus while one is shown (polled).
void jwind_watchfloating();
// Tells the activation listener that the window became active or inactive.
void jwind_tellactivation(t_jwind *x, bool active);
// Every program window shows the application's menu bar (or the custom one) as it now is: the
// native menus' hook, filled when the class is registered.
void jwind_refreshmenubars();
// Window list messages, bound by the class.
void jwind_addlistmethods(t_class *c);
void jwind_addattributes(t_class *c);
// Adds "window" with its "jw_" sub-commands and "savewindow".
void jwind_addscriptmethods(t_class *c);
