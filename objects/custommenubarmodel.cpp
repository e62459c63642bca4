// custom menu bar model: reads the shown custom bar for the toolkit's menu bar and hands the
// chosen item back to the menubar objects.
#include "objects/custommenubarmodel.h"

#include "objects/menubar.h"

namespace {

// The listener is a plain function with an untyped pointer, so the model handed over at
// registration is cast back here; menuItemsChanged then makes the toolkit ask for the names and
// menus again.
void model_changed(void *model) {
    static_cast<CustomMenuBarModel *>(model)->menuItemsChanged();
}

juce::PopupMenu::Item menu_item(const MenubarShownItem &shown) {
    juce::PopupMenu::Item item(juce::String::fromUTF8(shown.text.c_str()));
    // This ID is what menuItemSelected later gets back and passes to menubar_choose; the toolkit
    // keeps 0 for "nothing chosen".
    item.itemID = static_cast<int>(shown.id);
    item.isEnabled = shown.enabled;
    item.isTicked = shown.checked;
    // The text is only displayed beside the item and binds no key; a shortcut of 'S' reads "ctrl +
    // S", and 0 shows none.
    if (shown.shortcut)
        item.shortcutKeyDescription =
            juce::KeyPress(shown.shortcut, juce::ModifierKeys::ctrlModifier, 0)
                .getTextDescription();
    return item;
}

} // namespace

CustomMenuBarModel::CustomMenuBarModel() {
    menubar_setlistener(model_changed, this);
}

CustomMenuBarModel::~CustomMenuBarModel() {
    // Without this the menubar objects would go on calling model_changed with a destroyed model.
    menubar_setlistener(nullptr, nullptr);
}

juce::StringArray CustomMenuBarModel::getMenuBarNames() {
    juce::StringArray names;
    for (const MenubarShownMenu &menu : menubar_shown())
        names.add(juce::String::fromUTF8(menu.title.c_str()));
    return names;
}

juce::PopupMenu CustomMenuBarModel::getMenuForIndex(int topLevelMenuIndex, const juce::String &) {
    juce::PopupMenu popup;
    std::vector<MenubarShownMenu> menus = menubar_shown();
    // The bar may have changed since its names were read, so an index it no longer has gives an
    // empty popup.
    if (topLevelMenuIndex < 0 || static_cast<size_t>(topLevelMenuIndex) >= menus.size())
        return popup;
    for (const MenubarShownItem &shown : menus[static_cast<size_t>(topLevelMenuIndex)].items)
        popup.addItem(menu_item(shown));
    return popup;
}

void CustomMenuBarModel::menuItemSelected(int menuItemID, int) {
    menubar_choose(menuItemID);
}
