// iconpalette.h: the box class "iconpalette", the quick-lookup table's classes as grids of icons
// with captions, one collapsible group per category in a tree view; its item objects
// "iconpalette_objectinfo"; and the tree's component and items.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/palette/obc.h"

class IconPaletteComponent;
class IconContainerItem;

struct t_iconpalette {
    t_jbox b;
    IconPaletteComponent *component; // the tree a view shows, or null
    t_symbol *dragrole;              // "object"
    t_atom_long xsize;               // cell width
    t_atom_long ysize;               // cell height
    t_symbol *fontname;              // stored only
    t_symbol *selectedname;          // the selected icon's action, "" for none
    double scrollpos;                // stored only
    t_palettesection *sections;      // owned
    t_atom_long count;
    ListFamilyDrag drag; // the drag of the selected icon handed out last
};

// An icon: the fields of an obc item (digest "" when the entry has none), then its picture name
// (or null), caption and action.
struct t_iconpalette_objectinfo {
    t_obc_objectinfo info;
    t_symbol *pic;
    t_symbol *caption;
    t_symbol *action;
};

// Registers "iconpalette" in "box" and "iconpalette_objectinfo" in "nobox"; once.
void iconpalette_initclass();
// Forgets which categories were left open.
void iconpalette_forgetopenstates();

// The picture an icon without one shows.
constexpr const char *kIconPaletteDefaultPic = "newobj.svg";

// The grid of a category: columns, rows and the item's height for icons in cells of x by y in an
// item of the width.
struct IconGrid {
    int columns;
    int rows;
    int height;
};
IconGrid iconpalette_grid(int width, int x, int y, int icons);

// Where one cell draws its icon and caption, cell origin at the top left; the caption font's
// height is the caption rectangle's.
struct IconCell {
    juce::Rectangle<float> icon;
    juce::Rectangle<float> caption;
};
IconCell iconpalette_cell(int x, int y, const juce::String &caption, bool selected);

class IconPaletteComponent : public juce::Component {
  public:
    explicit IconPaletteComponent(t_iconpalette *box);
    ~IconPaletteComponent() override;

    juce::TreeView &tree() { return tree_; }
    IconContainerItem &root() { return *root_; }
    t_iconpalette *box() const { return box_; }
    // Rebuilds the tree from the box's sections, each category open unless it was remembered
    // closed.
    void rebuild();
    // The box is gone: the tree shows nothing more.
    void forgetbox();
    // Keeps each category's open state, by name, for the next rebuild of any icon palette.
    void rememberopen();
    // Selects an icon of one grid (or none) and clears every other grid's selection.
    void selecticon(juce::TreeViewItem *grid, int index);
    int iconcount();

    void resized() override { tree_.setBounds(getLocalBounds()); }
    // The arrow keys move the selection within a grid, and between items through the tree.
    bool keyPressed(const juce::KeyPress &key) override;

    bool firstbuildpending = true;

  private:
    t_iconpalette *box_;
    juce::TreeView tree_;
    std::unique_ptr<IconContainerItem> root_;
};
