// dataviewcomponent.h: the on-screen form of a data view in one patcher view: a hierarchical
// table whose sections and rows are the data view's; cells are asked of the data view's client,
// and what the user does goes back to it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "ui/dataview/hierarchicaltablelistbox.h"
#include "ui/dataview/jdataview.h"
#include "vek_atom.h"

class DataTableComponent;
struct t_jdrag;

// How a text set into a cell reaches the client.
enum class CellTextAs { string, symbol, atoms };

// A cell's "getcellmenu" answer: the items, whether each is enabled, and the index of the item
// to tick (-1 for none).
struct t_cellmenu {
    std::vector<t_atom> atoms;
    std::vector<bool> enabled;
    t_atom_long ticked = -1;
};

class DataViewComponent : public juce::Component,
                          public HierarchicalTableListBoxModel,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public DataViewPeer {
  public:
    DataViewComponent(t_jdataview *x, t_object *pv, t_object *box = nullptr);
    ~DataViewComponent() override;

    // As the data view's peer.
    t_object *patcherview() const override { return pv_; }
    void handlenotification(t_jdataview *x, t_symbol *s, void *arg) override;
    void *component() override { return static_cast<juce::Component *>(this); }
    void buildtable(t_object *pv) override;
    void attach() override;
    void detach() override;
    void selectrow(t_jdataview_section *section, t_atom_long row) override;
    void selectall() override;
    void deselectall() override { table_->deselectAllRows(); }
    std::vector<t_rowid> selectedrows() override;
    std::vector<t_jcolumn *> headercolumns() override;
    bool scrollvalues(bool vertical, double *values) override;
    void setscrollvalues(bool vertical, double start, double size) override;
    void setscrollvisible(bool vertical, bool horizontal) override;
    void scrolltotop() override;
    void forcecellvisible(const t_jdataview_cellref &ref) override;

    HierarchicalTableListBox &table() { return *table_; }
    t_jdataview *dataview() const { return x_; }
    const juce::Font &font() const { return font_; }
    // The table row of a section's row index, or -1 when it is not shown.
    int tablerow(const t_jdataview_section *section, t_atom_long index) const;
    // The row id of a table row; 0 for a header row or beyond the rows.
    t_rowid rowid(int row) const;
    int getNumRows() { return hierarchical_numrows(*this); }

    // As the table's model.
    int getNumSections() override;
    HierarchicalSection getSection(int index) override;
    bool isSectionOpen(HierarchicalSection section) override;
    void setSectionOpen(HierarchicalSection section, bool open) override;
    bool isSectionShowingAll(HierarchicalSection) override { return true; }
    int getSectionItemLimit(HierarchicalSection) override { return 0; }
    bool isSectionHeaderSelectable(HierarchicalSection) override { return false; }
    bool sectionHasHeader(HierarchicalSection section) override;
    int getNumItemsInSection(HierarchicalSection section) override;
    juce::String getSectionName(HierarchicalSection section) override;
    juce::Image getSectionIcon(HierarchicalSection section) override;
    void paintRowBackground(juce::Graphics &g, HierarchicalSection section, int row, int width,
                            int height, bool selected) override;
    void paintCell(juce::Graphics &g, HierarchicalSection section, int row, int columnId, int width,
                   int height, bool selected) override;
    void paintBelowRows(juce::Graphics &g, int, int, int width, int height) override;
    juce::Component *refreshComponentForCell(HierarchicalSection section, int row, int columnId,
                                             bool selected, juce::Component *existing) override;
    void cellClicked(HierarchicalSection section, int row, int columnId,
                     const juce::MouseEvent &) override;
    void cellDoubleClicked(HierarchicalSection section, int row, int columnId,
                           const juce::MouseEvent &) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    juce::String getCellTooltip(HierarchicalSection section, int row, int columnId) override;
    juce::var getDragSourceDescription(HierarchicalSection section,
                                       const juce::SparseSet<int> &items) override;
    void cellMouseEnter(HierarchicalSection section, int row, int columnId,
                        const juce::MouseEvent &) override;
    void cellMouseMove(HierarchicalSection section, int row, int columnId,
                       const juce::MouseEvent &) override;
    void cellMouseExit(HierarchicalSection section, int row, int columnId,
                       const juce::MouseEvent &) override;
    void returnKeyPressed(HierarchicalSection section, int row) override;
    void deleteKeyPressed(HierarchicalSection section, int row) override;
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress &key, HierarchicalSection section, int row) override;
    bool keyPressedWithoutItem(const juce::KeyPress &key) override;
    bool refusesKeyPresses() override { return refusekeys_ != 0; }
    void getSectionHeaderLines(char &top, char &bottom) override;
    void itemSelected(HierarchicalSection section, int row) override;
    int getColumnAutoSizeWidth(HierarchicalSection section, int columnId) override;

    // The cell operations of the cell components: nothing reaches the client without a client,
    // a row id or a column name.
    t_atom_long getCellText(t_jdataview_section *section, int row, int columnId, char *text,
                            t_atom_long size);
    t_atom_long getCellTextLength(t_jdataview_section *section, int row, int columnId);
    t_atom_long getCellValue(t_jdataview_section *section, int row, int columnId,
                             t_atom_long *count, t_atom *atoms);
    t_atom_long getCellValueLong(t_jdataview_section *section, int row, int columnId);
    double getCellValueFloat(t_jdataview_section *section, int row, int columnId);
    bool isCellEditable(t_jdataview_section *section, int row, int columnId);
    void setCellValue(t_jdataview_section *section, int row, int columnId, t_atom_long count,
                      const t_atom *atoms);
    void setCellValueLong(t_jdataview_section *section, int row, int columnId, t_atom_long value);
    void setCellValueFloat(t_jdataview_section *section, int row, int columnId, double value);
    void setCellValueText(t_jdataview_section *section, int row, int columnId,
                          const std::string &text, CellTextAs as);
    // Shows the font panel for the client's font target ("getfonttarget": &target, &attribute,
    // &extra, the extra a block from sysmem_newptr the data view frees); nothing without one.
    void showFontPanel();
    // The client's menu for the cell ("getcellmenu"); false when it has none.
    bool getCellMenu(t_jdataview_section *section, int row, int columnId, t_cellmenu &out);
    // The unit names of the cell ("getcellunitsyms": &count, &symbols, the symbols a block the
    // cell frees with sysmem_freeptr); empty without an answer.
    std::vector<t_symbol *> getCellUnitSyms(t_jdataview_section *section, int row, int columnId);
    // The file types a "choose" button offers ("getcellfiletypes": &count, &types, &free: the
    // types a block the cell frees with sysmem_freeptr when free is set).
    std::vector<t_fourcc> getCellFileTypes(t_jdataview_section *section, int row, int columnId);
    // The characters typing is restricted to ("getcellfilterval" answers a symbol); "" for none.
    juce::String getCellFilterVal(t_jdataview_section *section, int row, int columnId);
    // The prompt of the cell's modal editor ("getcelldescription": &text, a block from
    // sysmem_newptr the cell frees); "" for none.
    juce::String getCellDescription(t_jdataview_section *section, int row, int columnId);
    // The icon surface of the cell ("getcellicon": &destroy, set by the client when the cell
    // must destroy the surface after drawing it); null for none.
    t_jsurface *getCellIcon(t_jdataview_section *section, int row, int columnId, bool *destroy);
    // The cell's text colour and style flags from the column's messages (black and 0 without).
    juce::Colour getCellTextColour(t_jdataview_section *section, int row, int columnId);
    int getCellTextStyle(t_jdataview_section *section, int row, int columnId);
    // The row's indent in pixels: "getcellindentlevel" times the column's indent spacing.
    int getCellIndent(t_jdataview_section *section, int row, int columnId);
    // Whether the column's cells are painted by the client.
    bool hasCustomPaint(int columnId) const;
    // Sets the client's attribute "modal" when it has one.
    void setClientModal(bool modal);
    void beginValueChange(t_jdataview_section *section, int row, int columnId);
    void endValueChange(t_jdataview_section *section, int row, int columnId);
    void selectForClick(t_jdataview_section *section, int row, int columnId);
    void selectForPopup(t_jdataview_section *section, int row, int columnId);
    DataTableComponent *getCellComponent(t_jdataview_section *section, int row, int columnId);
    void setCellEnabled(t_jdataview_section *section, int row, int columnId, bool enabled);
    // The text editor of the open cell editor, or null.
    juce::TextEditor *getCellEditor();
    bool hasEditorText();
    // Set by a label cell while its editor is open; row and column -1 when none.
    void setEditingCell(t_jdataview_section *section, int row, int columnId);

    // Set by a cell component while its popup menu runs.
    char menuopen = 0;

    // The toolkit side.
    void resized() override;
    void lookAndFeelChanged() override;
    void focusGained(FocusChangeType) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void tableColumnsChanged(juce::TableHeaderComponent *) override;
    void tableColumnsResized(juce::TableHeaderComponent *) override;
    void tableSortOrderChanged(juce::TableHeaderComponent *) override;

  private:
    bool looknotification(t_symbol *s);
    void forget();
    void repaintall() { table_->repaint(); }
    bool columnnotification(t_symbol *s, t_jcolumn *col);
    bool cellnotification(t_symbol *s, const t_jdataview_cellref *ref);
    void addcolumn(t_jcolumn *col);
    void update();
    void autosizerightcolumn();
    void buildfont();
    void sortby(t_jcolumn *col, bool forwards);
    void fit();
    t_symbol *columnname(int columnId) const;
    t_rowid rowidof(HierarchicalSection section, int row) const;
    void clientcell(const char *s, HierarchicalSection section, int row, int columnId);
    void paintbyclient(juce::Graphics &g, t_jcolumn *col, t_rowid id, int width, int height,
                       bool selected);
    void fillrow(juce::Graphics &g, juce::Rectangle<int> area, juce::Colour top,
                 juce::Colour bottom);
    juce::Colour rowcolour(t_rowid id, int row) const;
    void rebuildcolumn(t_jcolumn *col);
    void sendclue(t_jdataview_section *section, int row, int columnId);
    juce::Colour selectcolour() const;
    // The patcher view's zoom, 1 without one.
    double zoom() const;
    bool cellmessage(t_symbol *s, t_jdataview_section *section, int row, int columnId,
                     t_symbol **colname, t_rowid *id) const;
    // Lets go of the drag handed out last and of the item made for it.
    void freedrag();

    t_jdataview *x_;
    t_object *pv_;
    t_object *box_;
    t_jdataview *ghost_ = nullptr; // owned; shown once the data view is freed
    t_jdrag *drag_ = nullptr;      // owned; the drag of the rows dragged out last
    t_object *dragitem_ = nullptr; // owned when the client made it for the drag, else null
    std::unique_ptr<HierarchicalTableListBox> table_;
    juce::Font font_;
    double rowheight_ = 18;
    double fontsize_ = 14;
    t_symbol *fontname_ = nullptr;
    t_jdataview_section *editsection_ = nullptr;
    int editrow_ = -1;
    int editcolumn_ = -1;
    t_jdataview_section *hoversection_ = nullptr;
    int hoverrow_ = -1;
    int hovercolumn_ = -1;
    juce::Component *patchercomponent_ = nullptr;
    std::string typed_;
    juce::uint32 lasttype_ = 0;
    char wantfree_ = 0;
    char refusekeys_ = 0;
    char pointsizefont_ = 1;
};

// The view maker that shows data views in these components.
DataViewPeer *dataviewcomponent_make(t_jdataview *x, t_object *pv, t_object *box);

// The milliseconds clock of typing to select and of the cells' pauses; tests step their own.
using t_dataview_clock = juce::uint32 (*)();
void dataviewcomponent_setclock(t_dataview_clock clock);
juce::uint32 dataviewcomponent_now();

// What a cell's clue message answers, shown by the clue window when one is installed:
// headline, text, whether to look the clue up, whether to colour the headline. The leaving hook
// clears the clue window. Both default to doing nothing.
using t_dataview_cluehook = void (*)(const char *headline, const char *text, bool lookup,
                                     bool colour);
using t_dataview_clueclearhook = void (*)();
void dataviewcomponent_setcluehooks(t_dataview_cluehook show, t_dataview_clueclearhook clear);
