// hierarchicallistbox.h: a toolkit list box whose rows are grouped into collapsible sections,
// each with an optional header row; its model speaks in sections and items.
#pragma once

#include "ui/dataview/hierarchicalsections.h"

class HierarchicalListBoxModel : public HierarchicalSectionModel {
  public:
    juce::String getShowMoreText(HierarchicalSection section) override;
    juce::Colour getSectionHeaderColour(HierarchicalSection, bool) override;
    juce::Colour getSectionHeaderTextColour(HierarchicalSection, bool) override;

    virtual void getItemContent(HierarchicalSection, int, juce::Image &, juce::String &,
                                juce::String &) {}
    virtual juce::Font getItemFont(HierarchicalSection, int);
    virtual void itemClicked(HierarchicalSection, int, const juce::MouseEvent &) {}
    virtual void itemDoubleClicked(HierarchicalSection, int, const juce::MouseEvent &) {}
    // Called before the list box's own header click handling; true stops it.
    virtual bool sectionHeaderClicked(HierarchicalSection, const juce::MouseEvent &) {
        return false;
    }
    // True: the model drew the row itself.
    virtual bool paintItem(HierarchicalSection, int, juce::Graphics &, int, int, bool) {
        return false;
    }
    virtual bool paintSectionHeader(HierarchicalSection, juce::Graphics &, int, int, bool) {
        return false;
    }
    virtual void paintDisclosureTriangle(HierarchicalSection section, juce::Graphics &g, int width,
                                         int height, bool open, bool isSelected);
    virtual void paintShowMoreLink(HierarchicalSection section, juce::Graphics &g, int width,
                                   int height);
    // The row component of an item row; the existing one is the model's to keep or delete.
    virtual juce::Component *refreshComponentForItem(HierarchicalSection, int, bool,
                                                     juce::Component *existing);
    // Every key but up and down reaches the model first; true: handled.
    virtual bool keyPressed(const juce::KeyPress &) { return false; }
};

class HierarchicalListBox : public juce::ListBox, private juce::ListBoxModel {
  public:
    explicit HierarchicalListBox(HierarchicalListBoxModel *m);
    ~HierarchicalListBox() override;

    HierarchicalListBoxModel *hierarchicalModel() const { return model_; }
    int getNumRows() override;
    SectionItem rowToSectionItem(int row) const;
    int sectionItemToRow(HierarchicalSection section, int item) const;
    void selectNextRow();
    void selectPreviousRow();
    void scrollToSection(HierarchicalSection section);
    bool keyPressed(const juce::KeyPress &key) override;

  private:
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height,
                          bool isSelected) override;
    juce::Component *refreshComponentForRow(int row, bool isSelected,
                                            juce::Component *existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent &e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent &e) override;
    void selectedRowsChanged(int lastRow) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;
    void paintheader(HierarchicalSection section, juce::Graphics &g, int width, int height,
                     bool isSelected);
    void paintitem(const SectionItem &at, juce::Graphics &g, int width, int height,
                   bool isSelected);
    void headerclicked(HierarchicalSection section, const juce::MouseEvent &e);
    void step(int direction);

    HierarchicalListBoxModel *model_;
};
