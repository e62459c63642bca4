// patcher tabs: the tab bar over the canvas, its entries (one view per tab patcher, kept across
// refreshes), the "?" menu tab and the bar's menu that shows the root patcher on a tab.
#include "patcherview/tabs/patchertabbedcomponent.h"

#include "patcherview/patchercomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Rebuilds a tab bar from a patcher's tab list, where the tabs show the components of patcher
// views. refreshTabs matches the listed tabs to entries, which keep a tab's view, component and
// last focused child across rebuilds. A switch arrives in currentTabChanged, which activates the
// shown view, sets the application's active window and gives the focus back. The "?" button goes
// to popupMenuClickOnTab instead, which sends the view "tabmenu" and swaps no content. The bar is
// cleared before entries go, because freeing an entry's view deletes the component its tab shows.
t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *holder_of(t_object *view) {
    t_object *window = nullptr;
    if (view) object_method(view, S("getholder"), &window);
    return window;
}

t_jpatcher *patcher_of(t_object *view) {
    return view ? reinterpret_cast<t_jpatcher *>(object_attr_getobj(view, S("patcher"))) : nullptr;
}

PatcherComponent *component_of(t_object *view) {
    PatcherComponent *pc = nullptr;
    if (view) object_method(view, S("patchercomponent"), &pc);
    return pc;
}

juce::String tab_title(t_object *tab) {
    t_symbol *name = object_attr_getsym(tab, S("tabname"));
    return juce::String::fromUTF8(name ? name->s_name : "");
}

const juce::String kMenuTab = "?";

// A tab button; the "?" tab opens the menu on mouse down instead of being selected.
class PatcherTabBarButton : public juce::TabBarButton {
  public:
    PatcherTabBarButton(const juce::String &title, juce::TabbedButtonBar &bar)
        : juce::TabBarButton(title, bar), menuTab(title == kMenuTab) {
        if (menuTab) setTriggeredOnMouseDown(true);
    }
    void clicked(const juce::ModifierKeys &mods) override {
        if (!menuTab) {
            // The base class selects the tab, or on a right click calls popupMenuClickOnTab, which
            // drops titles other than the menu tab's.
            juce::TabBarButton::clicked(mods);
            return;
        }
        if (auto *tabs = findParentComponentOfClass<juce::TabbedComponent>())
            tabs->popupMenuClickOnTab(getIndex(), getButtonText());
    }

  private:
    bool menuTab;
};

} // namespace

struct PatcherTabbedComponent::Entry {
    t_object *frameView;
    t_object *tab;
    t_object *tabView;
    // Borrowed from tabView, which deletes it when freed; null when the tab has no view.
    PatcherComponent *content;
    juce::Component::SafePointer<juce::Component> lastFocused;
    bool stale = false;
};

// A right click on the bar's free area offers "Show Root Patcher on Tab".
class PatcherTabbedComponent::BarMouseListener : public juce::MouseListener {
  public:
    explicit BarMouseListener(PatcherTabbedComponent &tabs) : owner(tabs) {
        juce::TabbedButtonBar &bar = owner.getTabbedButtonBar();
        // The bar must take clicks on its own area as well as on its buttons, or its free area
        // would send mouseDown nothing.
        bar.setInterceptsMouseClicks(true, true);
        bar.addMouseListener(this, false);
    }
    ~BarMouseListener() override { owner.getTabbedButtonBar().removeMouseListener(this); }
    void mouseDown(const juce::MouseEvent &e) override {
        if (!e.mods.isPopupMenu() || e.eventComponent != &owner.getTabbedButtonBar()) return;
        t_jpatcher *patcher = patcher_of(owner.view);
        if (!patcher) return;
        juce::PopupMenu menu;
        menu.addItem(1, "Show Root Patcher on Tab", true, patcher->p_showrootpatcherontab != 0);
        // The menu answers later, when this component may be gone; the callback then finds the
        // SafePointer null and does nothing.
        juce::Component::SafePointer<PatcherTabbedComponent> safe(&owner);
        menu.showMenuAsync(juce::PopupMenu::Options(), [safe](int chosen) {
            if (chosen == 1 && safe) toggleRoot(safe->view);
        });
    }
    static void toggleRoot(t_object *view) {
        // The flag is read again because it may have changed while the menu was open: a 1 found
        // now sends 0, and a 0 sends 1.
        t_jpatcher *patcher = patcher_of(view);
        if (!patcher || !patcher->p_controller) return;
        t_atom args[2];
        atom_setsym(args, S("showrootpatcherontab"));
        atom_setlong(args + 1, patcher->p_showrootpatcherontab ? 0 : 1);
        object_method_typed(patcher->p_controller, S("setpatcherattr"), 2, args, nullptr);
    }

  private:
    PatcherTabbedComponent &owner;
};

// The window is asked for once, here, so the view must already have it; it is handed on to new tab
// views and to "activewindow".
PatcherTabbedComponent::PatcherTabbedComponent(t_object *frameView)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), window(holder_of(frameView)),
      view(frameView) {
    setOutline(0);
    setTabBarDepth(kTabBarDepth);
    mouseListener = std::make_unique<BarMouseListener>(*this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherTabbedComponent::~PatcherTabbedComponent() {
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    mouseListener.reset();
    // The tabs let go of the components before removeEntry frees the views that own them.
    clearTabs();
    while (!entries.empty())
        removeEntry(entries.size() - 1);
}

PatcherTabbedComponent::Entry *PatcherTabbedComponent::entryFor(t_object *tab) const {
    for (const auto &e : entries)
        if (e->tab == tab) return e.get();
    return nullptr;
}

PatcherTabbedComponent::Entry *
PatcherTabbedComponent::entryOf(const juce::Component *content) const {
    for (const auto &e : entries)
        if (content && e->content == content) return e.get();
    return nullptr;
}

std::unique_ptr<PatcherTabbedComponent::Entry> PatcherTabbedComponent::makeEntry(t_object *tab) {
    // make_unique zeroes the plain pointers, so a tab without a patcher keeps a null view and
    // component.
    auto e = std::make_unique<Entry>();
    e->frameView = view;
    e->tab = tab;
    auto *patcher = object_attr_getobj(tab, S("tabpatcher"));
    if (patcher && patcher == object_attr_getobj(view, S("patcher"))) {
        e->tabView = view;
    } else if (patcher) {
        // Three arguments with "jwind" give patcherview_new a count of 2: the new view adopts this
        // window and makes neither a frame nor a window of its own.
        t_atom args[3];
        atom_setobj(args, patcher);
        atom_setsym(args + 1, S("jwind"));
        atom_setobj(args + 2, window);
        e->tabView =
            static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 3, args));
        if (e->tabView) object_method(e->tabView, S("vis"));
    }
    e->content = component_of(e->tabView);
    return e;
}

void PatcherTabbedComponent::removeEntry(size_t index) {
    std::unique_ptr<Entry> e = std::move(entries[index]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    // Views made by makeEntry are freed here; the frame's view is borrowed and stays.
    if (e->tabView && e->tabView != e->frameView) object_free(e->tabView);
}

void PatcherTabbedComponent::refreshTabs() {
    t_jpatcher *patcher = patcher_of(view);
    if (!patcher) return;
    // The shown view is noted before clearTabs, after which there is no current content to look it
    // up by.
    Entry *current = entryOf(getCurrentContentComponent());
    t_object *shown = current ? current->tabView : nullptr;
    for (auto &e : entries)
        e->stale = true;
    clearTabs();
    tabsAdded = 0;
    for (t_atom_long i = 0; patcher->p_tabs && i < linklist_getsize(patcher->p_tabs); ++i) {
        auto *tab = static_cast<t_object *>(linklist_getindex(patcher->p_tabs, i));
        Entry *e = entryFor(tab);
        if (e) {
            e->stale = false;
        } else {
            entries.push_back(makeEntry(tab));
            e = entries.back().get();
        }
        // The false keeps JUCE from deleting the content with the tab: it belongs to its view and
        // is shown again after the next refresh.
        addTab(tab_title(tab), juce::Colours::transparentBlack, e->content, false, tabsAdded);
        resized();
        ++tabsAdded;
    }
    // Stale entries go once no tab shows them, and from the back: removing index 3 leaves 0 to 2
    // in place.
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i]->stale) removeEntry(i);
    // The first tab is chosen when the earlier view is gone. That view may have been freed just
    // above, so its address is compared but not followed.
    int select = 0;
    for (int i = 0; i < getNumTabs(); ++i)
        if (Entry *e = entryOf(getTabContentComponent(i)); e && shown && e->tabView == shown)
            select = i;
    if (getNumTabs() > 0) setCurrentTabIndex(select, true);
}

t_object *PatcherTabbedComponent::getCurrentTabView() const {
    Entry *e = entryOf(getCurrentContentComponent());
    return e ? e->tabView : view;
}

t_object *PatcherTabbedComponent::getTabView(int index) const {
    Entry *e = entryOf(getTabContentComponent(index));
    return e ? e->tabView : nullptr;
}

juce::TabBarButton *PatcherTabbedComponent::createTabButton(const juce::String &title, int) {
    return new PatcherTabBarButton(title, getTabbedButtonBar());
}

void PatcherTabbedComponent::currentTabChanged(int, const juce::String &) {
    if (switchingSuppressed) return;
    Entry *e = entryOf(getCurrentContentComponent());
    t_object *shown = e ? e->tabView : view;
    if (shown) object_method(shown, S("activate"), reinterpret_cast<void *>(1));
    if (t_object *app = S("vek")->s_thing) {
        t_atom a;
        atom_setobj(&a, window);
        object_attr_setvalueof(app, S("activewindow"), 1, &a);
    }
    if (e && e->lastFocused && e->lastFocused->isShowing()) e->lastFocused->grabKeyboardFocus();
}

// The "?" tab shows pressed while its menu is open; the content and selection stay.
void PatcherTabbedComponent::popupMenuClickOnTab(int index, const juce::String &title) {
    if (switchingSuppressed || title != kMenuTab) return;
    juce::TabBarButton *button = getTabbedButtonBar().getTabButton(index);
    if (!button) return;
    const juce::Rectangle<int> at = button->getScreenBounds();
    juce::TabBarButton *current = getTabbedButtonBar().getTabButton(getCurrentTabIndex());
    switchingSuppressed = true;
    // Only the buttons change: selecting the tab would swap the shown content.
    if (current) current->setToggleState(false, juce::dontSendNotification);
    button->setToggleState(true, juce::dontSendNotification);
    t_atom args[3];
    atom_setsym(args, S(title.toRawUTF8()));
    atom_setlong(args + 1, at.getX());
    // The menu hangs from the button's lower left corner: a button at (120, 40) that is 30 high
    // sends 120 and 70.
    atom_setlong(args + 2, at.getBottom());
    object_method_typed(view, S("tabmenu"), 3, args, nullptr);
    // If the "?" tab is itself current, both pointers name one button, and switching the current
    // one on last leaves it lit.
    button->setToggleState(false, juce::dontSendNotification);
    if (current) current->setToggleState(true, juce::dontSendNotification);
    switchingSuppressed = false;
}

void PatcherTabbedComponent::globalFocusChanged(juce::Component *focused) {
    Entry *e = entryOf(getCurrentContentComponent());
    // Focus going to null or outside the shown content leaves the remembered component alone. The
    // content itself is not recorded either, as isParentOf holds for descendants only.
    if (e && e->content && focused && e->content->isParentOf(focused)) e->lastFocused = focused;
}
