// The rows of a hierarchical list: sections one after the other, each a header row and, while
// open, its items up to the section's limit; and the keyboard's walk over them.
#include "ui/dataview/hierarchicalsections.h"

#include "ui/dataview/dataviewfont.h"

// Translates between flat list rows and sections with their items, and builds key steps, scrolling
// and drags on that translation. Nothing is cached: each lookup walks the sections in the model's
// order and adds up hierarchical_sectionrows, so the row count and both directions of the mapping
// agree as long as the model does not change in between. A toggle therefore moves the rows at
// once, and the list showing them has to be refreshed.
bool HierarchicalSectionModel::sectionHasMoreItems(HierarchicalSection section) {
    int limit = getSectionItemLimit(section);
    return limit != 0 && getNumItemsInSection(section) > limit;
}

juce::Font HierarchicalSectionModel::getSectionHeaderFont(HierarchicalSection) {
    return dataviewfont_make("Arial", 13.0f, juce::Font::bold);
}

juce::Colour HierarchicalSectionModel::getItemBackgroundColour(HierarchicalSection, int item,
                                                               bool selected) {
    if (selected) return juce::Colour(173, 216, 230);
    // The stripes follow the item index, not the row, so each section starts with the grey one
    // whatever lies above it.
    return item % 2 ? juce::Colours::white : juce::Colour(245, 245, 245);
}

int hierarchical_sectionrows(HierarchicalSectionModel &model, HierarchicalSection section) {
    int rows = model.sectionHasHeader(section) ? 1 : 0;
    if (!model.isSectionOpen(section)) return rows;
    int items = model.getNumItemsInSection(section);
    int limit = model.getSectionItemLimit(section);
    // With a header, 50 items and a limit of 20, an open section takes 21 rows, or 51 when it
    // shows all.
    if (limit > 0 && !model.isSectionShowingAll(section)) items = std::min(items, limit);
    return rows + items;
}

int hierarchical_numrows(HierarchicalSectionModel &model) {
    int rows = 0;
    for (int i = 0; i < model.getNumSections(); ++i)
        rows += hierarchical_sectionrows(model, model.getSection(i));
    return rows;
}

SectionItem hierarchical_rowtosectionitem(HierarchicalSectionModel &model, int row) {
    if (row < 0) return {};
    int start = 0;
    for (int i = 0; i < model.getNumSections(); ++i) {
        HierarchicalSection section = model.getSection(i);
        int rows = hierarchical_sectionrows(model, section);
        // Example: the first section has a header and 3 items, 4 rows in all. Row 5 fails 5 < 4,
        // start becomes 4, and in a second section with a header it is item 5 - 4 - 1 = 0. A
        // section without rows can never match.
        if (row < start + rows) {
            bool header = model.sectionHasHeader(section);
            if (header && row == start) return {section, -1, true};
            return {section, row - start - (header ? 1 : 0), false};
        }
        start += rows;
    }
    return {};
}

int hierarchical_sectionitemtorow(HierarchicalSectionModel &model, HierarchicalSection section,
                                  int item) {
    int start = 0;
    for (int i = 0; i < model.getNumSections(); ++i) {
        HierarchicalSection s = model.getSection(i);
        // The item is not checked against the open state or the limit: the result is its row only
        // if the item is currently shown.
        if (s == section) return start + item + (model.sectionHasHeader(s) ? 1 : 0);
        start += hierarchical_sectionrows(model, s);
    }
    return 0;
}

bool hierarchical_rowselectable(HierarchicalSectionModel &model, int row) {
    SectionItem at = hierarchical_rowtosectionitem(model, row);
    return at.isItem() || (at.header && model.isSectionHeaderSelectable(at.section));
}

int hierarchical_steprow(HierarchicalSectionModel &model, int numRows, int selected, int step,
                         bool *cleared) {
    *cleared = false;
    // Without a selection the walk starts just outside the list, so the first step down tries row
    // 0 and the first step up the last row.
    int start = selected >= 0 ? selected : (step > 0 ? -1 : numRows);
    bool wrapped = false;
    for (int row = start + step;; row += step) {
        bool past = row < 0 || row >= numRows ||
                    (step < 0 && row == 0 && !hierarchical_rowselectable(model, 0));
        if (past) {
            if (!model.wrapsSelection()) return -1;
            // Reached only when the model also wraps; without wrapping the selection stays where
            // it is.
            if (model.deselectsAtEnd()) {
                *cleared = true;
                return -1;
            }
            // Passing an end twice means that no row can be selected; this stops the loop when the
            // list is empty or nothing was selected.
            if (wrapped) return -1;
            wrapped = true;
            // One place outside the list, because the loop's own step is still added on continue.
            row = step > 0 ? -1 : numRows;
            continue;
        }
        if (row == start) return -1;
        if (hierarchical_rowselectable(model, row)) return row;
    }
}

HierarchicalSection hierarchical_selecteditems(HierarchicalSectionModel &model,
                                               const juce::SparseSet<int> &rows,
                                               juce::SparseSet<int> &items) {
    HierarchicalSection section = nullptr;
    for (int i = 0; i < rows.size(); ++i) {
        SectionItem at = hierarchical_rowtosectionitem(model, rows[i]);
        if (!at.isItem()) continue;
        if (!section) section = at.section;
        // Ranges exclude their end, so items 3 and 4 become the single range 3 to 5.
        if (at.section == section) items.addRange({at.item, at.item + 1});
    }
    return section;
}

void hierarchical_togglesection(HierarchicalSectionModel &model, HierarchicalSection section) {
    model.setSectionOpen(section, !model.isSectionOpen(section));
    model.sectionOpenChanged(section);
}

void hierarchical_toggleshowingall(HierarchicalSectionModel &model, HierarchicalSection section) {
    model.setSectionShowingAll(section, !model.isSectionShowingAll(section));
    model.sectionShowingAllChanged(section);
}

void hierarchical_filltriangle(juce::Graphics &g, int height, bool open, juce::Colour colour) {
    float c = static_cast<float>(height) * 0.5f;
    juce::Path p;
    if (open)
        p.addTriangle(9.0f, c - 4.0f, 13.5f, c + 4.0f, 18.0f, c - 4.0f);
    else
        p.addTriangle(10.0f, c - 4.5f, 17.0f, c, 10.0f, c + 4.5f);
    g.setColour(colour);
    g.fillPath(p);
}

void hierarchical_scrolltorow(juce::ListBox &list, int row) {
    int height = list.getRowHeight();
    // Example: a view 200 high with rows of 20 shows 10. Of 110 rows 100 are hidden, so row 25
    // gives 0.25 of the scroll range, which puts that row at the top.
    int visible = height > 0 ? list.getViewport()->getMaximumVisibleHeight() / height : 0;
    int hidden = (list.getModel() ? list.getModel()->getNumRows() : 0) - visible;
    list.setVerticalPosition(hidden > 0 ? row / static_cast<double>(hidden) : 0.0);
}

void hierarchical_step(juce::ListBox &list, HierarchicalSectionModel &model, int numRows,
                       int direction) {
    bool cleared = false;
    int row = hierarchical_steprow(model, numRows, list.getLastRowSelected(), direction, &cleared);
    // The row is -1 both for staying and for clearing, so the flag has to be tested first.
    if (cleared) {
        list.deselectAllRows();
        model.selectionCleared();
    } else if (row >= 0) {
        list.selectRow(row);
    }
}

juce::var hierarchical_dragdescription(HierarchicalSectionModel &model,
                                       const juce::SparseSet<int> &rows) {
    juce::SparseSet<int> items;
    HierarchicalSection section = hierarchical_selecteditems(model, rows, items);
    return section ? model.getDragSourceDescription(section, items) : juce::var();
}
