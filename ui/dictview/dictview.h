// dictview.h: the box class "dict.view" (alias "dictionaryview"), a dictionary as a tree: nested
// dictionaries and lists holding objects are branches, single values and plain lists leaves of
// "key: value". It shows a registered dictionary by name (and shows it again when it changes) or
// one handed over; and the object class "dvwindow", which keeps a dictionary of its own and
// shows it in a window of such a box on double-click.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "vek_dictionary.h"
#include "vek_jbox.h"

struct t_dictview;

// A branch: a nested dictionary, or a list holding objects.
class BranchItem : public juce::TreeViewItem {
  public:
    explicit BranchItem(std::string name_) : name(std::move(name_)) {}
    bool mightContainSubItems() override { return true; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                              juce::Colour background, bool over) override;
    const std::string &getName() const { return name; }

  private:
    std::string name;
};

// A value: one atom, or a copy of a whole list of atoms.
class LeafItem : public juce::TreeViewItem {
  public:
    LeafItem(std::string name_, std::vector<t_atom> content_)
        : name(std::move(name_)), content(std::move(content_)) {}
    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return width; }
    void paintItem(juce::Graphics &g, int w, int h) override;
    const std::string &getName() const { return name; }
    // The value as shown: all atoms joined by single blanks.
    std::string valueText() const;

  private:
    std::string name;
    std::vector<t_atom> content;
    int width = -1;
};

class DictionaryViewComponent : public juce::Component {
  public:
    DictionaryViewComponent();
    ~DictionaryViewComponent() override;
    // Fills the tree from the dictionary (none: empty), scrolled to the top.
    void rebuild(t_dictionary *d);
    juce::TreeView &getTree() { return tree; }
    BranchItem &getRoot() { return root; }
    void resized() override { tree.setBounds(getLocalBounds()); }

  private:
    BranchItem root{"root"};
    juce::TreeView tree;
};

struct t_dictview {
    t_jbox b;
    BranchItem *root;
    juce::Component::SafePointer<DictionaryViewComponent> *component; // the last one made
    t_dictionary *dictionary;
    t_symbol *name;
    char borrowed;
};

struct t_dvwindow {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_object *viewbox;
    t_dictionary *dictionary;
};

// Registers "dict.view" (and "dictionaryview") in "box" and "dvwindow" in "box"; once.
void dictview_initclass();

// The component of the latest view, or null.
DictionaryViewComponent *dictview_component(t_dictview *x);
// Adds the dictionary's entries under the parent, in key order.
void dictview_addentries(juce::TreeViewItem *parent, t_dictionary *d);
// The shared rectangle of the viewer windows (x, y, width, height), all zero at first.
double *dvwindow_lastrect();
// The sample dictionary a new dvwindow shows; the caller's to free.
t_dictionary *dvwindow_sample();
