// jdatatree.h: the data tree: a tree of named items shown inside a box, whose text, colour and
// style a client supplies through C callbacks and which reports openings, clicks and selections
// back to it. The tree object "jdatatree" and the item objects "jdatatreeitem" (both in "nobox")
// are the client's side; DataTreeComponent and DataTreeItemComponent show them. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jgraphics.h"
#include "vek_types.h"

class DataTreeComponent;
class DataTreeItemComponent;

struct t_jdatatreeitem {
    t_object ob;
    t_symbol *name;
    void *data;                       // the client's
    DataTreeItemComponent *component; // owned by its parent item or the tree view once added
};

// The client's callbacks; each gets the tree's owner and the item. A null callback gives the
// default behaviour.
using t_datatree_opennessfn = void (*)(t_object *owner, t_jdatatreeitem *item, char open);
using t_datatree_clickfn = void (*)(t_object *owner, t_jdatatreeitem *item, int x, int y);
using t_datatree_selectionfn = void (*)(t_object *owner, t_jdatatreeitem *item, char selected);
// *text: a block from sysmem_newptr the tree frees; *size is not read.
using t_datatree_textfn = void (*)(t_object *owner, t_jdatatreeitem *item, char **text, int *size);
// Toolkit font style flags and justification flags.
using t_datatree_stylefn = void (*)(t_object *owner, t_jdatatreeitem *item, int *style,
                                    int *justification);
using t_datatree_colourfn = void (*)(t_object *owner, t_jdatatreeitem *item, t_jrgba *colour);
// Set when the client paints the items itself: the tree then paints nothing in them.
using t_datatree_custompaintfn = void (*)(t_object *owner, t_jdatatreeitem *item);
using t_datatree_subitemsfn = void (*)(t_object *owner, t_jdatatreeitem *item, char *has);

struct t_datatree_callbacks {
    t_datatree_opennessfn openness;
    t_datatree_clickfn click;
    t_datatree_clickfn doubleclick;
    t_datatree_selectionfn selection;
    t_datatree_textfn text;
    t_datatree_stylefn style;
    t_datatree_colourfn colour;
    t_datatree_custompaintfn custompaint;
    t_datatree_subitemsfn subitems;
};

struct t_jdatatree {
    t_object ob;
    t_object *owner;              // the box that shows the tree
    t_jdatatreeitem *root;        // attached to while set
    DataTreeComponent *component; // owned; null when not shown
    t_datatree_callbacks callbacks;
};

// Registers "jdatatree" and "jdatatreeitem" in "nobox"; once.
void jdatatree_initclass();
// An empty tree without owner or component; the caller frees it with object_free.
t_jdatatree *jdatatree_new();
// An item with its component; it lives as long as the component (freed with it, once added to
// a tree view or another item). Null without memory.
t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data);
// Makes the tree's component for the owner box's view ("setcontainedcomponent"), with the root
// and the callbacks now set. The component, owned by the tree.
DataTreeComponent *jdatatree_attachview(t_jdatatree *x, t_object *view);
// Detaches from the root and deletes the component, which deletes every item added to it.
void jdatatree_detachview(t_jdatatree *x);
// The root: shown when it has a component, else the view's root is cleared and the root
// forgotten.
void jdatatree_setroot(t_jdatatree *x, t_jdatatreeitem *root);
// Adds the child as the parent's last sub-item; the parent's component owns it from now on.
void jdatatree_addchild(t_jdatatreeitem *parent, t_jdatatreeitem *child);

// The tree view of a data tree: items 20 pixels high with lines to their sub-items.
class DataTreeComponent : public juce::TreeView {
  public:
    explicit DataTreeComponent(t_jdatatree &tree);
    ~DataTreeComponent() override;
    t_jdatatree &tree() { return tree_; }
    const t_datatree_callbacks &callbacks() const { return callbacks_; }
    void setCallbacks(const t_datatree_callbacks &callbacks) { callbacks_ = callbacks; }

  private:
    t_jdatatree &tree_;
    t_datatree_callbacks callbacks_ = {};
};

// One item of the tree view: the item object's name, painted as the client's callbacks say.
class DataTreeItemComponent : public juce::TreeViewItem {
  public:
    explicit DataTreeItemComponent(t_jdatatreeitem *item);
    ~DataTreeItemComponent() override;

    bool mightContainSubItems() override;
    void itemOpennessChanged(bool isNowOpen) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    int getItemHeight() const override;
    juce::String getUniqueName() const override;
    t_jdatatreeitem *item() const { return item_; }
    // The text, colour, style and justification the item is painted with.
    struct Look {
        juce::String text;
        juce::Colour colour;
        int style;
        int justification;
    };
    Look look();

  private:
    const t_datatree_callbacks *callbacks() const;
    t_object *owner() const;

    t_jdatatreeitem *item_;
    t_symbol *name_;
};
