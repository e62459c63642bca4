// magnifier.h: the program's magnifier: a floating lens that shows the patcher under the mouse
// at twice its size. It shows no picture: it opens a second, window-less view of the same
// patcher in a clipped frame, keeps that view's visible canvas rectangle centred on the point of
// interest and mirrors the lock, presentation and selection between the two views.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "vek_types.h"

class ClippedToPathComponent;
class PatcherComponent;

class SettingsButtonComponentListener {
  public:
    virtual ~SettingsButtonComponentListener() = default;
    virtual void settingsButtonClicked() = 0;
};

// The small button under the lens's corner that opens the menu of modes.
class SettingsButtonComponent : public juce::Component {
  public:
    explicit SettingsButtonComponent(SettingsButtonComponentListener &listener);
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

  private:
    SettingsButtonComponentListener &listener;
};

class PatcherMagnifierComponent : public juce::Component, public SettingsButtonComponentListener {
  public:
    // The point of interest: the mouse, the mouse while Alt is held, or the lens's centre.
    enum Mode { underCursor = 1, underCursorWithAlt = 2, underMagnifier = 3 };

    explicit PatcherMagnifierComponent(t_object *document);
    ~PatcherMagnifierComponent() override;

    // Hides a shown magnifier (releasing its view), or shows it beside the mouse and follows.
    void toggleVisible();
    int getMode() const { return mode; }
    // Stores the mode and updates.
    void setMode(int newMode);
    // Magnifies the patcher at the screen point.
    void update(juce::Point<int> screenPoint);
    // Drops the floating view and forgets the source.
    void releaseFloatingView();
    t_object *getSourceView() const { return sourceView; }
    t_object *getFloatingView() const { return floatingView; }
    ClippedToPathComponent &getClip() const { return *clip; }
    SettingsButtonComponent &getSettingsButton() const { return *settingsButton; }
    // Whether the attribute is one the two views share.
    bool isMirrored(t_symbol *name) const;

    void settingsButtonClicked() override;
    void resized() override;
    void paint(juce::Graphics &g) override;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;

  private:
    juce::Point<int> pointOfInterest(juce::Point<int> mouse) const;
    juce::Point<int> shownPosition(juce::Point<int> mouse) const;
    juce::Component *componentAt(juce::Point<int> screenPoint) const;
    bool adopt(juce::Component *found);
    void makeFloatingView(PatcherComponent &source);
    void follow(juce::Point<int> screenPoint);
    bool insideOutline(juce::Point<float> p) const;
    bool isOnLens(const juce::MouseEvent &e) const;
    void rebuildCornerPath();

    juce::Array<t_symbol *> mirroredAttributes;
    t_object *document;
    int mode = underCursor;
    std::unique_ptr<SettingsButtonComponent> settingsButton;
    std::unique_ptr<ClippedToPathComponent> clip;
    float frameWidth = 5.0f;
    juce::Path cornerPath;
    juce::Path outline;
    int pressOffsetX = 0;
    int pressOffsetY = 0;
    PatcherComponent *sourceComponent = nullptr;
    t_object *sourceView = nullptr;
    t_object *floatingView = nullptr;
    bool ignoreDrag = false;
};

// Makes the "magnifier" object (registering its class on first use) for the application object.
t_object *magnifier_new(t_object *app);
// The component of a "magnifier" object, or null.
PatcherMagnifierComponent *magnifier_component(t_object *magnifier);
// The application's "magnifier" message: the one magnifier, made on first use, toggled.
void magnifier_toggle(t_object *app);
// The one magnifier, or null before the first toggle.
t_object *magnifier_get();
// Copies the attribute's value from one view to the other; the change this makes is not copied
// back.
void magnifier_copyattr(t_object *from, t_object *to, t_symbol *name);
