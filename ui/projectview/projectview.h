// projectview.h: the box class "projectview", a tree of category headers with their items that
// asks a model object for everything it shows; its components ProjectViewComponent,
// ProjectCategoryHeaderItem and ProjectItem; the drag records its items hand out; and the
// demonstration model "pv_fakedata".
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jbox.h"

class ProjectViewComponent;
class ProjectCategoryHeaderItem;

struct t_projectview {
    t_jbox b;
    ProjectCategoryHeaderItem *root; // the root item of the last component made
    ProjectViewComponent *component; // the last component made, or null once it went
    t_object *model;
    t_symbol *dragrole;
    t_symbol *name;
    t_object *patcherview;
    t_symbol *modelname; // the "model" attribute: the model's registered name in "nobox"
    t_object *fakedata;  // the model the box made for itself, owned
    t_object *drag;      // the drag record its rows hand out, owned
    std::vector<ProjectViewComponent *> *shown; // every component alive, one per view
};

// Registers "projectview" (namespace "box") and then "pv_fakedata" and the drag record class
// "pv_drag" (namespace "nobox"); once.
void projectview_initclass();

// The row height of every project item (22 at start; "size" changes it).
int projectview_rowheight();

// The drag record whose address the text gives as "%x", or null when the text names none alive.
t_object *projectview_dragfromstring(const juce::String &text);

class ProjectViewComponent : public juce::Component {
  public:
    ProjectViewComponent(t_projectview *box, t_object *patcherview);
    ~ProjectViewComponent() override;

    // Asks the model for the categories and items again, keeping the selected item.
    void rebuild();
    void restoreselection(t_atom_long category, t_atom_long index);
    void deselect();
    // The box and model are gone: the items ask nothing more.
    void forgetbox();
    void forgetmodel();

    juce::TreeView &tree() { return *tree_; }
    ProjectCategoryHeaderItem &rootitem() { return *root_; }
    t_projectview *box() const { return box_; }
    t_object *patcherview() const { return patcherview_; }
    t_object *model() const { return model_; }

    bool keyPressed(const juce::KeyPress &key) override;
    void resized() override;

  private:
    juce::TreeView *tree_;
    ProjectCategoryHeaderItem *root_;
    t_projectview *box_;
    t_object *patcherview_;
    t_object *model_;
};

class ProjectCategoryHeaderItem : public juce::TreeViewItem {
  public:
    ProjectCategoryHeaderItem(ProjectViewComponent *owner, t_object *model, void *category,
                              bool isroot);
    ~ProjectCategoryHeaderItem() override = default;

    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 22; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                              juce::Colour background, bool over) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool selected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int insertIndex) override;

    void *category() const { return category_; }
    // The header's title as the model gives it.
    juce::String title() const;
    void forget() { model_ = nullptr; }

  private:
    t_atom_long index() const { return isroot_ ? -1 : 0; }

    ProjectViewComponent *owner_;
    t_object *model_;
    void *category_;
    t_atom_long itemindex_ = 0;
    bool isroot_;
};

class ProjectItem : public juce::TreeViewItem {
  public:
    ProjectItem(ProjectViewComponent *owner, t_object *model, void *category, t_atom_long index);
    ~ProjectItem() override = default;

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return projectview_rowheight(); }
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool selected) override;
    juce::String getTooltip() override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int insertIndex) override;

    void *category() const { return category_; }
    t_atom_long index() const { return index_; }
    // Asks the model to delete the item ("deleteitem").
    void askdelete();
    void forget() { model_ = nullptr; }

  private:
    ProjectViewComponent *owner_;
    t_object *model_;
    void *category_;
    t_atom_long index_;
};

// What the items share: the model's drag description of a row, and its file and drag answers.
juce::var projectview_dragdescription(ProjectViewComponent *owner, t_object *model, void *category,
                                      t_atom_long index);
