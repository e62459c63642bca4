// dataviewcomponent.h: the on-screen form of a data view in one patcher view: a toolkit table
// whose rows are the rows of the data view's open sections, one after the other.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dataview/jdataview.h"

class DataViewComponent : public juce::Component,
                          public juce::TableListBoxModel,
                          public DataViewPeer,
                          private juce::TableHeaderComponent::Listener {
  public:
    DataViewComponent(t_jdataview *x, t_object *pv);
    ~DataViewComponent() override;

    t_object *patcherview() const override { return pv_; }
    void handlenotification(t_jdataview *x, t_symbol *s, void *arg) override;
    void *component() override { return static_cast<juce::Component *>(this); }
    void buildtable(t_object *pv) override;
    void selectrow(t_jdataview_section *section, t_atom_long row) override;
    void selectall() override { table_.selectRangeOfRows(0, getNumRows() - 1); }
    void deselectall() override { table_.deselectAllRows(); }
    std::vector<t_rowid> selectedrows() override;
    std::vector<t_jcolumn *> headercolumns() override;
    void scrolltotop() override { table_.scrollToEnsureRowIsOnscreen(0); }

    juce::TableListBox &table() { return table_; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics &g, int row, int width, int height,
                            bool selected) override;
    void paintCell(juce::Graphics &g, int row, int columnId, int width, int height,
                   bool selected) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent &) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent &) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void resized() override;

    // The table row of a section's row, or -1 when the section is closed or unknown.
    int tablerow(const t_jdataview_section *section, t_atom_long index) const;
    t_rowid rowid(int row) const;

  private:
    void tableColumnsChanged(juce::TableHeaderComponent *) override;
    void tableColumnsResized(juce::TableHeaderComponent *) override {}
    void tableSortOrderChanged(juce::TableHeaderComponent *) override {}

    void addcolumn(t_jcolumn *col);
    void update();
    void columnnotification(t_symbol *s, t_jcolumn *col);
    t_symbol *columnname(int columnId) const;
    void clientcell(const char *s, int row, int columnId);

    t_jdataview *x_;
    t_object *pv_;
    juce::TableListBox table_;
};

// The view maker that shows data views in these components.
DataViewPeer *dataviewcomponent_make(t_jdataview *x, t_object *pv, t_object *box);
