// autocompletioncomponent.h: the completion popup under the text editor of a box. While the first
// word is typed it lists object names in three sections and completes the name inline; past the
// first word it lists the named object's arguments and attributes. Choosing a row writes the name
// or an "@" word into the editor and shows a description under the list. All it lists comes from
// the box's completion provider through messages ("tokenmode", "autocompletion_query", ...).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

#include "ui/dataview/hierarchicallistbox.h"
#include "ui/hypertext/hypertextcomponent.h"
#include "vek_types.h"

struct t_jnewobj_argument;
struct t_jnewobj_attribute;
// The popup's content: the list over a description area.
class AutoCompletionContentComp : public juce::Component, private HypertextComponent::Listener {
  public:
    static constexpr int kDescriptionHeight = 64;
    static constexpr int kDescriptionBorder = 5;

    // The content around the popup's list (not owned).
    explicit AutoCompletionContentComp(juce::Component *list);
    ~AutoCompletionContentComp() override;

    // Shows the text in the description area; "<o>name</o>" marks an object name, drawn as a
    // link that does nothing.
    void setDescription(const juce::String &text);
    const juce::String &getDescription() const { return description; }
    HypertextComponent &getDescriptionView() { return *view; }

    void resized() override;
    void paint(juce::Graphics &g) override;

  private:
    void hyperlinkClicked(HypertextComponent *, const juce::String &) override {}

    juce::Component *list; // the popup's, deleted by it
    std::unique_ptr<HypertextComponent> view;
    juce::String description;
};

class AutoCompletionComponent : public juce::ResizableWindow,
                                public HierarchicalListBoxModel,
                                public juce::TextEditor::Listener,
                                public juce::ComponentMovementWatcher {
  public:
    enum Mode { ObjectName = 0, Arguments = 1, Attributes = 2 };
    static constexpr int kContentWidth = 350;
    static constexpr int kMinRows = 7, kMaxRows = 10;
    static constexpr int kChrome = 67; // description area, its line and the list's margin
    static constexpr int kStrip = 20;  // the resizer's strip below the content
    static constexpr int kGap = 4;     // between the editor's bottom and the popup
    static constexpr int kNameItemLimit = 5;
    static constexpr int kMinWidth = 250, kMinHeight = 150, kMaxSide = 5000;

    // The popup of the editor, asking the provider. taken is called whenever the popup changed
    // the editor's text itself, so that the editor's owner takes the change in at once.
    AutoCompletionComponent(juce::TextEditor &editor, t_object *provider,
                            std::function<void()> taken);
    ~AutoCompletionComponent() override;

    // Recomputes the mode and the rows from the editor's text; completes the name inline when
    // autoComplete is set.
    void update(bool autoComplete);
    // A key from the editor before the editor takes it; true: consumed (up, down and Tab while
    // the list shows).
    bool handleKey(const juce::KeyPress &key);
    // Space while the popup shows: keeps a pending inline completion; never consumes the key.
    bool acceptInlineCompletion();
    // The editor's text changed; the owner tells the popup at once.
    void editorTextChanged();
    void followEditor();
    void dismiss();

    bool isShown() const { return isOnDesktop() && isVisible(); }
    int getMode() const { return mode; }
    int getPlacedHeight() const { return placedHeight; }
    HierarchicalListBox *getList() const { return list.get(); }
    AutoCompletionContentComp *getContent() const { return content; }
    const juce::String &getLastText() const { return lastText; }
    // The names of a name section (0, 1, 2) as last answered.
    juce::StringArray getNames(int section) const;
    // The content size the user gave by resizing; 0 x 0 until then.
    static juce::Point<int> userSize();
    // Forgets the sections' state and the user's size, as at the program's start.
    static void resetProgramState();

    // The list's model.
    int getNumSections() override;
    HierarchicalSection getSection(int index) override;
    bool sectionHasHeader(HierarchicalSection) override { return true; }
    bool isSectionOpen(HierarchicalSection section) override;
    void setSectionOpen(HierarchicalSection section, bool open) override;
    bool isSectionShowingAll(HierarchicalSection section) override;
    void setSectionShowingAll(HierarchicalSection section, bool all) override;
    void selectionCleared() override;
    int getNumItemsInSection(HierarchicalSection section) override;
    juce::String getSectionName(HierarchicalSection section) override;
    int getSectionItemLimit(HierarchicalSection) override;
    bool showsSectionItemCount(HierarchicalSection) override;
    void getItemContent(HierarchicalSection section, int item, juce::Image &icon,
                        juce::String &text, juce::String &detail) override;
    void itemClicked(HierarchicalSection section, int item, const juce::MouseEvent &) override;
    void itemDoubleClicked(HierarchicalSection section, int item,
                           const juce::MouseEvent &) override;
    bool deselectsAtEnd() override;
    bool keyPressed(const juce::KeyPress &) override { return false; }

    // The editor's notifications.
    void textEditorReturnKeyPressed(juce::TextEditor &) override { dismiss(); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { dismiss(); }
    void textEditorFocusLost(juce::TextEditor &) override { dismiss(); }

    // The window.
    void paint(juce::Graphics &g) override;
    juce::BorderSize<int> getContentComponentBorder() override;
    int getDesktopWindowStyleFlags() const override;

  private:
    // One name section's answer: the arrays are the provider's, freed with sysmem_freeptr.
    struct Names {
        t_symbol **names = nullptr;
        t_symbol **roles = nullptr;
        t_atom_long count = 0;
    };

    static void resetSections();
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    void queryNames(const juce::String &text);
    void completeInline();
    void updateInfo(const juce::String &text, int oldMode);
    void fetchInfo(const juce::String &name);
    void filterAttributes(const juce::String &text);
    void switchSections();
    void show(const juce::String &text);
    void makeList();
    void sizeToRows();
    int replaceName(const juce::String &name, bool select);
    void insertAttribute(const juce::String &word);
    void choose(HierarchicalSection section, int item);
    void chooseSelected();
    void chooseName(int section, int item);
    void chooseAttribute(int item);
    // Shows the provider's description of the name, when it has one.
    void describeName(t_symbol *name, t_symbol *role);
    // With no row chosen: the description of the name the editor holds (typed in full or
    // completed inline) when the first section offers it.
    void describeTypedName();
    void freeNames();
    void freeInfo();
    int nameSection(HierarchicalSection section) const;
    const t_jnewobj_attribute *matchedAttribute(int item) const;
    void nameRow(int section, int item, juce::Image &icon, juce::String &text,
                 juce::String &detail);

    std::unique_ptr<HierarchicalListBox> list;
    juce::TextEditor &editor;
    t_object *provider;
    std::function<void()> taken;
    juce::String lastText;
    std::array<Names, 3> results;
    bool backspacePressed = false;
    AutoCompletionContentComp *content = nullptr;
    int mode = ObjectName;
    bool hasInfo = false;
    juce::String infoName;
    t_jnewobj_attribute *attributeInfo = nullptr;
    t_jnewobj_argument *argumentInfo = nullptr;
    t_atom_long attributeCount = 0, argumentCount = 0;
    int matchingAttributeCount = 0;
    int placedHeight = 0;
    juce::String attributePrefix;
    bool replacing = false;
    bool inlinePending = false;
    // The corner resizer's constrainer: a resize it ends is the user's size.
    struct UserSizing : juce::ComponentBoundsConstrainer {
        explicit UserSizing(AutoCompletionComponent &o) : owner(o) {}
        void resizeEnd() override;
        AutoCompletionComponent &owner;
    };
    UserSizing userSizing{*this};
};
