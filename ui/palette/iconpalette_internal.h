// iconpalette_internal.h: what the icon palette's box and tree share: the layout fractions of a
// cell, the picture table, and the tree items.
#pragma once

#include "ui/palette/iconpalette.h"

// The layout of a cell as fractions of the cell width (x) or height (y); "params" sets them all.
struct IconLayout {
    double icon = 0.61;             // icon side, of x
    double caption = 0.235;         // caption height, of y
    double stored = 0.175;          // kept only
    double top = 0.11;              // icon's top margin, of y
    double gap = 0.04;              // between icon and caption, of y
    double captionhighlight = 0.06; // caption highlight margin, of x
    double iconhighlight = 0.09;    // icon highlight margin, of x
};
IconLayout &iconpalette_layout();

// The picture of the name found on the search path, kept for the run; null when none is found
// (it is looked for again the next time).
juce::Drawable *iconpalette_picture(t_symbol *name);

class IconContainerItem : public juce::TreeViewItem {
  public:
    IconContainerItem(IconPaletteComponent *owner, t_symbol *name);

    t_symbol *name() const { return name_; }
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                              juce::Colour background, bool over) override;
    void itemSelectionChanged(bool selected) override;

  private:
    IconPaletteComponent *owner_;
    t_symbol *name_;
};

class IconGridItem : public juce::TreeViewItem {
  public:
    IconGridItem(IconPaletteComponent *owner, t_palettesection *section);

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    juce::var getDragSourceDescription() override;

    t_iconpalette_objectinfo *icon(int index) const;
    int size() const { return static_cast<int>(section_->count); }
    int selected() const { return selected_; }
    void setselected(int index);
    IconGrid grid() const;
    // The icon under the point (item coordinates), or -1.
    int hit(juce::Point<int> at) const;
    // The width the grid lays its cells out in.
    int width() const;
    // Moves the selection by an arrow key; false when the key leaves the grid (or is no arrow).
    bool arrow(const juce::KeyPress &key);

  private:
    juce::Point<float> origin(int index) const;
    int vertical(bool up) const;
    int horizontal(bool left) const;
    void painticon(juce::Graphics &g, int index, bool selected);

    IconPaletteComponent *owner_;
    t_palettesection *section_;
    int selected_ = -1;
};
