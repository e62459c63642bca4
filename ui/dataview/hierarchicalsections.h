// hierarchicalsections.h: what the two hierarchical list boxes share: the questions their models
// answer about sections, and the mapping between the flat rows of a list and (section, item).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A section is an opaque pointer that only the model interprets.
using HierarchicalSection = void *;

// The section questions of both hierarchical models. The two models differ only in a few
// defaults (the show-more text and the header colours), which each of them gives.
class HierarchicalSectionModel {
  public:
    virtual ~HierarchicalSectionModel() = default;
    virtual int getNumSections() { return 0; }
    virtual HierarchicalSection getSection(int) { return nullptr; }
    // A header that is not selectable is skipped by the keys and never drawn selected.
    virtual bool isSectionHeaderSelectable(HierarchicalSection) { return false; }
    virtual bool isSectionOpen(HierarchicalSection) { return false; }
    virtual void setSectionOpen(HierarchicalSection, bool) {}
    virtual bool isSectionShowingAll(HierarchicalSection) { return false; }
    virtual void setSectionShowingAll(HierarchicalSection, bool) {}
    virtual bool sectionHasHeader(HierarchicalSection) { return false; }
    virtual void selectionCleared() {}
    virtual int getNumItemsInSection(HierarchicalSection) { return 0; }
    virtual bool sectionHasMoreItems(HierarchicalSection section);
    virtual juce::String getSectionName(HierarchicalSection) { return {}; }
    // 0: no limit, the section always shows all its items.
    virtual int getSectionItemLimit(HierarchicalSection) { return 20; }
    virtual juce::String getShowMoreText(HierarchicalSection section) = 0;
    virtual bool showsSectionItemCount(HierarchicalSection) { return true; }
    virtual juce::Image getSectionIcon(HierarchicalSection) { return {}; }
    virtual juce::Font getSectionHeaderFont(HierarchicalSection);
    virtual void sectionOpenChanged(HierarchicalSection) {}
    virtual void sectionShowingAllChanged(HierarchicalSection) {}
    virtual juce::Colour getSectionHeaderColour(HierarchicalSection, bool selected) = 0;
    virtual juce::Colour getSectionHeaderTextColour(HierarchicalSection, bool selected) = 0;
    virtual juce::Colour getItemTextColour(HierarchicalSection, int, bool) {
        return juce::Colours::black;
    }
    virtual juce::Colour getItemBackgroundColour(HierarchicalSection, int item, bool selected);
    virtual int getRowHeight() { return 20; }
    // The selection changed and its last row is this item.
    virtual void itemSelected(HierarchicalSection, int) {}
    // The selected items of one section, as ranges of item indexes, start a drag.
    virtual juce::var getDragSourceDescription(HierarchicalSection, const juce::SparseSet<int> &) {
        return {};
    }
    // True: the list box ignores key presses altogether.
    virtual bool refusesKeyPresses() { return false; }
    virtual bool wrapsSelection() { return true; }
    virtual bool deselectsAtEnd() { return false; }
};

// Where a flat row lies: its section, and the item index or the section's header.
struct SectionItem {
    HierarchicalSection section = nullptr; // null: beyond the last section
    int item = -1;
    bool header = false;

    bool isItem() const { return section && !header; }
};

// The rows a section occupies: its header and, while open, its items up to the limit.
int hierarchical_sectionrows(HierarchicalSectionModel &model, HierarchicalSection section);
int hierarchical_numrows(HierarchicalSectionModel &model);
SectionItem hierarchical_rowtosectionitem(HierarchicalSectionModel &model, int row);
// The row of an item, or of the header for item -1; 0 for a section the model does not list.
int hierarchical_sectionitemtorow(HierarchicalSectionModel &model, HierarchicalSection section,
                                  int item);
bool hierarchical_rowselectable(HierarchicalSectionModel &model, int row);

// One keyboard step (+1 down, -1 up) from the selected row (-1: none) over rows that can be
// selected. Returns the row to select, or -1 to stay; *cleared says the walk ended by clearing
// the selection at the end of the list.
int hierarchical_steprow(HierarchicalSectionModel &model, int numRows, int selected, int step,
                         bool *cleared);

// The selected rows as item ranges of one section: the section of the first selected item,
// header rows and other sections' rows left out. Null section without a selected item.
HierarchicalSection hierarchical_selecteditems(HierarchicalSectionModel &model,
                                               const juce::SparseSet<int> &rows,
                                               juce::SparseSet<int> &items);

// One keyboard step (+1 down, -1 up) of the list of numRows rows: selects the row reached, or
// clears the selection and tells the model when the walk ends at the end of the list.
void hierarchical_step(juce::ListBox &list, HierarchicalSectionModel &model, int numRows,
                       int direction);
// What a drag of the selected rows carries: the model's description of their items, or none.
juce::var hierarchical_dragdescription(HierarchicalSectionModel &model,
                                       const juce::SparseSet<int> &rows);

// Scrolls a list so that the row is at the proportion row / (rows - visible rows), or to the top
// when all rows are visible.
void hierarchical_scrolltorow(juce::ListBox &list, int row);

// Toggling from a click or a key: the setter, then the change call; the caller refreshes the list.
void hierarchical_togglesection(HierarchicalSectionModel &model, HierarchicalSection section);
void hierarchical_toggleshowingall(HierarchicalSectionModel &model, HierarchicalSection section);

// The disclosure triangle centred on half the row height, pointing down when open.
void hierarchical_filltriangle(juce::Graphics &g, int height, bool open, juce::Colour colour);
// Clicks closer than this to a header's left edge toggle the section.
constexpr int kHierarchicalToggleWidth = 18;
// Where a header's name starts.
constexpr int kHierarchicalHeaderTextX = 23;
