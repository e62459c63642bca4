// patchercontentcomponent.h: the area of a patcher component that the viewport scrolls: it paints
// the background (the patcher's colour locked; the editing colour, the device area and the grid
// unlocked) and the rubber band, and passes mouse and keys to the patcher component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "vek_types.h"

class PatcherComponent;

class PatcherContentComponent : public juce::Component {
  public:
    explicit PatcherContentComponent(PatcherComponent &owner);
    ~PatcherContentComponent() override;
    // The patcher component that owns this one.
    PatcherComponent &getPatcherComponent() const;

    // The width in pixels of the tile of whole grid steps the marks repeat in (0 without a grid).
    int getGridTileWidth() const { return tileWidth; }
    double getGridStepX() const { return gridStepX; }
    double getGridStepY() const { return gridStepY; }
    // Measures the tile again when the grid step, the lines setting or the background changed.
    void updateGridTile();

    void paint(juce::Graphics &g) override;
    // The rubber band, over the boxes and cords.
    void paintOverChildren(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

  private:
    void paintLocked(juce::Graphics &g);
    void paintUnlocked(juce::Graphics &g);
    bool holderPaintsBackground() const;
    void fillGrid(juce::Graphics &g, juce::Point<int> origin);
    void markGrid(juce::Graphics &g, const std::vector<int> &columns, const std::vector<int> &rows,
                  juce::Rectangle<int> area);

    PatcherComponent &owner;
    int tileWidth = 0; // pixels; 0: no grid
    int tileHeight = 0;
    juce::Colour tileMark;  // the colour of the dots or lines
    double gridStepX = 0.0; // pixels; 0: no grid
    double gridStepY = 0.0;
    double tileDriftX = 0.0; // the tile's whole pixels less the exact steps it holds
    double tileDriftY = 0.0;
    juce::Colour tileBackground{0xffffffff};
    bool tileShowsLines = false;
};

// The view's content component (its "patchercontentcomponent"), or null.
juce::Component *patcherview_contentcomponent(t_object *view);
