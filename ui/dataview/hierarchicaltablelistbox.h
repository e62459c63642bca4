// hierarchicaltablelistbox.h: a toolkit table whose rows are grouped into collapsible sections;
// a section's header row is one component spanning the row, its items are ordinary table rows.
#pragma once

#include "ui/dataview/hierarchicalsections.h"

class HierarchicalTableListBoxModel : public HierarchicalSectionModel {
  public:
    juce::String getShowMoreText(HierarchicalSection section) override;
    juce::Colour getSectionHeaderColour(HierarchicalSection, bool) override;
    juce::Colour getSectionHeaderTextColour(HierarchicalSection, bool) override;
    bool wrapsSelection() override { return wrapSelection != 0; }
    bool deselectsAtEnd() override { return deselectAtEnd != 0; }

    virtual void paintCell(juce::Graphics &, HierarchicalSection, int, int, int, int, bool) {}
    virtual void paintRowBackground(juce::Graphics &, HierarchicalSection, int, int, int, bool) {}
    // The cell component of an item cell; an existing one not returned must be deleted.
    virtual juce::Component *refreshComponentForCell(HierarchicalSection, int, int, bool,
                                                     juce::Component *existing);
    virtual void cellClicked(HierarchicalSection, int, int, const juce::MouseEvent &) {}
    virtual void cellDoubleClicked(HierarchicalSection, int, int, const juce::MouseEvent &) {}
    virtual void backgroundClicked() {}
    virtual void sortOrderChanged(int, bool) {}
    virtual juce::String getCellTooltip(HierarchicalSection, int, int) { return {}; }
    virtual void cellMouseEnter(HierarchicalSection, int, int, const juce::MouseEvent &) {}
    virtual void cellMouseExit(HierarchicalSection, int, int, const juce::MouseEvent &) {}
    virtual void cellMouseMove(HierarchicalSection, int, int, const juce::MouseEvent &) {}
    // The empty area below the last row, with y 0 at its top.
    virtual void paintBelowRows(juce::Graphics &, int, int, int, int) {}
    virtual void returnKeyPressed(HierarchicalSection, int) {}
    virtual void deleteKeyPressed(HierarchicalSection, int) {}
    // Any other key with an item isSelected; true: handled, else the table's own keys apply.
    virtual bool keyPressed(const juce::KeyPress &, HierarchicalSection, int) { return false; }
    // A key while no item is isSelected (delete arrives here too).
    virtual bool keyPressedWithoutItem(const juce::KeyPress &) { return false; }
    virtual void getSectionHeaderLines(char &top, char &bottom) { top = bottom = 1; }
    virtual int getColumnAutoSizeWidth(HierarchicalSection, int) { return 0; }

    char wrapSelection = 1;
    char deselectAtEnd = 0;
};

class HierarchicalTableListBox : public juce::TableListBox, private juce::TableListBoxModel {
  public:
    explicit HierarchicalTableListBox(HierarchicalTableListBoxModel *m);
    ~HierarchicalTableListBox() override;

    HierarchicalTableListBoxModel *hierarchicalModel() const { return model_; }
    int getNumRows() override;
    SectionItem rowToSectionItem(int row) const;
    int sectionItemToRow(HierarchicalSection section, int item) const;
    void selectNextRow();
    void selectPreviousRow();
    void scrollToSection(HierarchicalSection section);
    void selectItem(HierarchicalSection section, int item, bool deselectOthers = true);
    void scrollToEnsureItemIsOnscreen(HierarchicalSection section, int item);
    juce::Component *getItemRowComponent(HierarchicalSection section, int item) const;
    juce::Component *getItemCellComponent(HierarchicalSection section, int item,
                                          int columnId) const;

    // Keys: up and down walk the items, return and delete go to the model, other keys to the
    // model first; left and right close and open a isSelected section header.
    bool keyPressed(const juce::KeyPress &key) override;
    void paintOverChildren(juce::Graphics &g) override;

  private:
    class HoverListener;

    void paintRowBackground(juce::Graphics &g, int row, int width, int height,
                            bool isSelected) override;
    void paintCell(juce::Graphics &g, int row, int columnId, int width, int height,
                   bool isSelected) override;
    juce::Component *refreshComponentForCell(int row, int columnId, bool isSelected,
                                             juce::Component *existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void backgroundClicked(const juce::MouseEvent &) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    juce::String getCellTooltip(int row, int columnId) override;
    void selectedRowsChanged(int lastRow) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
    bool headerkey(const juce::KeyPress &key, HierarchicalSection section);
    void paintbelow(juce::Graphics &g);
    void step(int direction);

    HierarchicalTableListBoxModel *model_;
    std::unique_ptr<HoverListener> hover_;
};

// The component of a header row: placed in the first visible column, it spans the whole row.
class HTLBSectionHeaderComponent : public juce::Component {
  public:
    HTLBSectionHeaderComponent(int row, HierarchicalTableListBox &table,
                               HierarchicalTableListBoxModel &m, HierarchicalSection section,
                               bool isSelected);

    HierarchicalSection section() const { return section_; }
    // The table reuses the component of a section's header for its row as it is now.
    void setRow(int row, bool isSelected);
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void resized() override;

  private:
    void refreshtable();

    int row_;
    HierarchicalTableListBox &table_;
    HierarchicalTableListBoxModel &model_;
    HierarchicalSection section_;
    bool selected_;
    bool resizing_ = false;
    int linkx_ = -1;
};
