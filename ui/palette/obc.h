// obc.h: the box class "obc", a list of object classes grouped by category in collapsible
// sections, which a client (the object explorer) filters and whose double-clicks, Alt-clicks,
// selections and drags it hears about; "obc_objectinfo", the object that stands for one listed
// class; and the list component and model the box gives a patcher view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dataview/hierarchicallistbox.h"
#include "ui/palette/palettesection.h"
#include "ui/querylist/listfamily.h"
#include "vek_jbox.h"

class ObjectsByCategoryComponent;

struct t_obc {
    t_jbox b;
    ObjectsByCategoryComponent *component; // the list a view shows, or null
    t_symbol *selectedname;                // the selected item's name, "" for none
    t_symbol *dragrole;                    // "object"
    t_symbol *fontname;                    // stored only
    double scrollpos;                      // stored only
    t_palettesection *sections;            // owned
    t_atom_long count;
    ListFamilyDrag drag; // the drag its list handed out last
};

// One listed class: its name, drag role "object", digest (or null) and the entry it was made
// from. Entries a query object's result made are copied and owned; the table's are not.
struct t_obc_objectinfo {
    t_object ob;
    t_symbol *name;
    t_symbol *dragrole;
    t_symbol *digest;
    t_dictionary *entry;
    t_dictionary *owned;
    t_object *source; // the box whose drag holds the item, told of the box a drop makes
};

// Registers "obc" in "box" and "obc_objectinfo" in "nobox"; once.
void obc_initclass();
// Reads "obj-qlookup.json" from the "interfaces" folder of the search path into the quick-lookup
// table; 0, or -1 when the folder or the file is missing. Called once by the start-up.
t_errcode obc_readqlookup();

// Forgets which sections were left open (the remembered states of an earlier box or run).
void obc_forgetopenstates();

// Fills the leading fields every palette's item object shares from the entry (copying an entry a
// query result made) and counts the item among the live ones; clear undoes it when it is freed.
void obc_objectinfo_init(t_obc_objectinfo *x, t_dictionary *entry);
void obc_objectinfo_clear(t_obc_objectinfo *x);
// "getname" and "getmsgname" of an item: its class name.
void *obc_objectinfo_getname(t_obc_objectinfo *x, t_symbol **out);
// A new "obc_objectinfo" of the entry, or null.
t_object *obc_objectinfo_new(t_dictionary *entry);
// "dragobjectcreated" of an item: its source box's clients hear of the box a drop made.
void *obc_objectinfo_dragobjectcreated(t_obc_objectinfo *x, t_object *made);

// Paints one item row of a list of objects with the program's list-item look: the model's icon,
// text and second line; true.

// The model of an obc's list: the box's sections.
class ObjectsByCategory : public HierarchicalListBoxModel {
  public:
    explicit ObjectsByCategory(t_obc *box) : box_(box) {}
    void forgetbox() { box_ = nullptr; }
    // The rows' icon is asked for again at the next row painted (a missing one is asked for once
    // per content of the list, not once per row).
    void forgeticon() { iconasked_ = false; }

    int getNumSections() override;
    HierarchicalSection getSection(int index) override;
    bool isSectionOpen(HierarchicalSection section) override;
    void setSectionOpen(HierarchicalSection section, bool open) override;
    bool isSectionShowingAll(HierarchicalSection section) override;
    void setSectionShowingAll(HierarchicalSection section, bool all) override;
    bool sectionHasHeader(HierarchicalSection section) override;
    int getNumItemsInSection(HierarchicalSection section) override;
    juce::String getSectionName(HierarchicalSection section) override;
    int getSectionItemLimit(HierarchicalSection) override { return kListFamilyItemLimit; }
    int getRowHeight() override { return kListFamilyRowHeight; }
    void getItemContent(HierarchicalSection section, int item, juce::Image &icon,
                        juce::String &text, juce::String &detail) override;
    void itemClicked(HierarchicalSection section, int item, const juce::MouseEvent &e) override;
    void itemDoubleClicked(HierarchicalSection section, int item,
                           const juce::MouseEvent &e) override;
    void itemSelected(HierarchicalSection section, int item) override;
    bool paintItem(HierarchicalSection section, int item, juce::Graphics &g, int width, int height,
                   bool selected) override;
    bool paintSectionHeader(HierarchicalSection section, juce::Graphics &g, int width, int height,
                            bool selected) override;
    juce::var getDragSourceDescription(HierarchicalSection section,
                                       const juce::SparseSet<int> &items) override;

    // The header's text: the name and, in brackets, the count shown of the count in all.
    juce::String headerText(HierarchicalSection section);
    t_obc_objectinfo *itemAt(HierarchicalSection section, int item);

  private:
    const juce::Image &rowicon();

    t_obc *box_;
    juce::Image icon_;
    bool iconasked_ = false;
};

class ObjectsByCategoryComponent : public juce::Component {
  public:
    explicit ObjectsByCategoryComponent(t_obc *box);
    ~ObjectsByCategoryComponent() override;

    HierarchicalListBox &list() { return list_; }
    ObjectsByCategory &model() { return model_; }
    // The sections changed: the rows are laid out and painted again.
    void refresh();
    // The box is gone: the list shows nothing more.
    void forgetbox();
    // The number of item rows shown: every row but one header row per section.
    int itemrows();

    void resized() override { list_.setBounds(getLocalBounds()); }

    bool firstfilterpending = true;

  private:
    ObjectsByCategory model_;
    HierarchicalListBox list_;
};
