// querylist.h: the box classes "querylist" (files of the file database grouped by kind) and
// "refbar" (the entries of an object's reference grouped by section): sectioned, filterable lists
// that each patcher view shows in a HierarchicalListBox of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/querylist/listfamily.h"
#include "vek_jbox.h"

// One named item; visible is the answer of the last filter.
struct t_listitem {
    t_symbol *name;
    t_symbol *role;
    std::string description; // empty: none
    bool visible = true;
};

// One section: its name, the title its header shows, the items that pass the filter and all its
// items. Sections start closed and reduced.
struct t_listsection {
    t_symbol *name;
    t_symbol *title;
    long filtered = 0;
    std::vector<t_listitem> items;
    bool open = false;
    bool showall = false;
};

class SectionedListComponent;

// The fields both box classes share, in this order after the box header.
struct t_sectionedlist {
    t_jbox b;
    SectionedListComponent *component; // the list of the last view, or null
    char contains[64];                 // the filter texts, cut to 63 characters
    char startswith[64];
    t_symbol *fontname;
    t_symbol *selectedname;
    double scrollpos;
    std::vector<t_listsection> *sections; // owned; a query list's is its copy of the categories
    std::vector<SectionedListComponent *> *shown; // every live list of the box
    ListFamilyDrag drag;                          // the drag its lists handed out last
};

typedef t_sectionedlist t_querylist;

struct t_refbar {
    t_sectionedlist l;
    t_atom selecteditem[2]; // section name and item name of the last selected item
    t_symbol *objectname;
};

// The model both lists share; QueryList and refbar differ only where their boxes do.
class SectionedListModel : public HierarchicalListBoxModel {
  public:
    explicit SectionedListModel(t_sectionedlist *box) : box_(box) {}

    int getNumSections() override;
    HierarchicalSection getSection(int index) override;
    bool isSectionOpen(HierarchicalSection s) override;
    void setSectionOpen(HierarchicalSection s, bool open) override;
    bool isSectionShowingAll(HierarchicalSection s) override;
    void setSectionShowingAll(HierarchicalSection s, bool all) override;
    bool sectionHasHeader(HierarchicalSection s) override;
    int getNumItemsInSection(HierarchicalSection s) override;
    juce::String getSectionName(HierarchicalSection s) override;
    int getSectionItemLimit(HierarchicalSection) override { return kListFamilyItemLimit; }
    int getRowHeight() override { return kListFamilyRowHeight; }
    void getItemContent(HierarchicalSection s, int item, juce::Image &icon, juce::String &text,
                        juce::String &detail) override;
    void itemClicked(HierarchicalSection s, int item, const juce::MouseEvent &) override;
    void itemSelected(HierarchicalSection s, int item) override;
    bool paintItem(HierarchicalSection s, int item, juce::Graphics &g, int width, int height,
                   bool selected) override;
    bool paintSectionHeader(HierarchicalSection s, juce::Graphics &g, int width, int height,
                            bool selected) override;

    // The box was freed: the model answers no sections from now on.
    void forgetbox() { box_ = nullptr; }
    // The n-th visible item of a section, or null.
    static t_listitem *visibleitem(HierarchicalSection s, int n);

  protected:
    // Whether the header shows the toggle text.
    virtual bool showstoggle(HierarchicalSection) { return true; }
    t_sectionedlist *box_;
};

// The query list's rows are dragged as a "jdrag" of one item that stands for the row (its name
// and role); a double click tells the box's clients "fakedrag" with such a drag instead.
class QueryList : public SectionedListModel {
  public:
    using SectionedListModel::SectionedListModel;
    juce::var getDragSourceDescription(HierarchicalSection s,
                                       const juce::SparseSet<int> &items) override;
    void itemDoubleClicked(HierarchicalSection s, int item, const juce::MouseEvent &) override;

  private:
    // A new drag of the n-th visible item of the section (the box's previous one freed), or null.
    t_object *dragof(HierarchicalSection s, int n);
};

class refbar : public SectionedListModel {
  public:
    using SectionedListModel::SectionedListModel;
    void itemSelected(HierarchicalSection s, int item) override;
    void itemDoubleClicked(HierarchicalSection s, int item, const juce::MouseEvent &) override;

  protected:
    bool showstoggle(HierarchicalSection s) override;
};

// The component a view shows: a transparent list box over the model, filling it.
class SectionedListComponent : public juce::Component {
  public:
    SectionedListComponent(t_sectionedlist *box, std::unique_ptr<SectionedListModel> model);
    ~SectionedListComponent() override;
    void resized() override;
    HierarchicalListBox &list() { return *list_; }
    void forgetbox() {
        box_ = nullptr;
        model_->forgetbox();
    }

  private:
    t_sectionedlist *box_;
    std::unique_ptr<SectionedListModel> model_;
    std::unique_ptr<HierarchicalListBox> list_;
};

// The query list's categories in their order, shared by every query list box.
constexpr const char *kQueryListCategories[] = {"objects",
                                                "abstractions",
                                                "dsp code generator",
                                                "vantel code generator",
                                                "vantel abstractions",
                                                "xol abstractions",
                                                "poly abstractions",
                                                "pfft abstractions",
                                                "clippings",
                                                "patchers",
                                                "rova",
                                                "midi",
                                                "audio"};

// Registers "querylist" and "refbar" in "box"; once.
void querylist_initclass();
// Builds the categories every query list copies when they do not exist, then fills each from
// its canned query of the file database (none without one).
void querylist_buildcategories();
// Fills the categories again from the file database; every query list takes their items, keeps
// its own open states and filters, and shows the result.
void querylist_refresh();
// Registers "refbar" in "box"; once.
void refbar_initclass();
// Gives a reference list its sections (the reference of its object) and applies its filters.
void refbar_setsections(t_refbar *x, std::vector<t_listsection> sections);
