// auto completion rows: the popup as its list's model: the sections of each mode with the state
// every popup shares, the rows' content, the arguments and attributes of the named object, and
// what choosing a row writes into the editor.
#include <algorithm>
#include <cstring>
#include <map>

#include "patcher/jnewobj.h"
#include "patcherview/completion/autocompletioncomponent.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Feeds the list from two sets of data: in name mode the three answers kept in results, otherwise
// the argument and attribute arrays that fetchInfo gets for the first word. The list passes
// sections back as opaque pointers that are really symbols, and the mode decides how the remaining
// calls read them. Choosing a row goes through choose, which writes a name or an "@" word into the
// editor or just shows a description. updateInfo runs the other way, from the editor's text to the
// rows: fetch if the name changed, filter, show, then swap the open section.
constexpr const char *kNameSections[] = {"text_completion", "name_matches", "descriptions_tags"};
constexpr const char *kNameTitles[] = {"Text Completion", "Name Matches", "Descriptions and Tags"};
constexpr const char *kInfoSections[] = {"arguments", "attributes"};

struct SectionState {
    bool open;
    bool showingAll;
};

// Open and showing-all of each section, shared by every popup until the program quits.
std::map<t_symbol *, SectionState> &section_state() {
    // The map fills itself again whenever it is empty, so clearing it in resetSections is enough
    // to bring these defaults back at the next access.
    static std::map<t_symbol *, SectionState> state;
    if (state.empty()) {
        state[gensym("text_completion")] = {true, true};
        state[gensym("name_matches")] = {true, false};
        state[gensym("descriptions_tags")] = {true, false};
        state[gensym("arguments")] = {true, true};
        state[gensym("attributes")] = {true, true};
    }
    return state;
}

t_symbol *symbol_of(HierarchicalSection section) {
    return static_cast<t_symbol *>(section);
}

// Asked before each optional message, so a null provider or one without the method simply yields
// no data.
bool understands(t_object *provider, const char *selector) {
    return provider && zgetfn(provider, gensym(selector));
}

juce::String text_of(const char *s) {
    return juce::String::fromUTF8(s ? s : "");
}

// The provider's icon (a surface) drawn into an image of its size.
juce::Image icon_image(void *surface) {
    auto *s = static_cast<t_jsurface *>(surface);
    const int w = static_cast<int>(jgraphics_image_surface_get_width(s));
    const int h = static_cast<int>(jgraphics_image_surface_get_height(s));
    if (w <= 0 || h <= 0) return {};
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    t_jgraphics *jg = jgraphics_create_for_graphics(&g, nullptr, w, h);
    if (!jg) return {};
    const t_rect all{0, 0, static_cast<double>(w), static_cast<double>(h)};
    jgraphics_image_surface_draw(jg, s, all, all);
    jgraphics_destroy(jg);
    return image;
}

} // namespace

void AutoCompletionComponent::resetSections() {
    section_state().clear();
}

int AutoCompletionComponent::getNumSections() {
    return mode == ObjectName ? 3 : 2;
}

HierarchicalSection AutoCompletionComponent::getSection(int index) {
    if (index < 0 || index >= getNumSections()) return nullptr;
    return gensym(mode == ObjectName ? kNameSections[index] : kInfoSections[index]);
}

// Comparing pointers is enough because gensym returns the same symbol for the same string. The
// result indexes results and kNameTitles; -1 stands for anything else, such as null or the
// "arguments" section, and callers must test for it.
int AutoCompletionComponent::nameSection(HierarchicalSection section) const {
    for (int i = 0; i < 3; ++i)
        if (symbol_of(section) == gensym(kNameSections[i])) return i;
    return -1;
}

bool AutoCompletionComponent::isSectionOpen(HierarchicalSection section) {
    return section_state()[symbol_of(section)].open;
}

void AutoCompletionComponent::setSectionOpen(HierarchicalSection section, bool open) {
    section_state()[symbol_of(section)].open = open;
}

// Outside name mode the answer is true without consulting the map, and setSectionShowingAll
// ignores changes there, so a mode with no item limit never stores one.
bool AutoCompletionComponent::isSectionShowingAll(HierarchicalSection section) {
    return mode != ObjectName || section_state()[symbol_of(section)].showingAll;
}

void AutoCompletionComponent::setSectionShowingAll(HierarchicalSection section, bool all) {
    if (mode == ObjectName) section_state()[symbol_of(section)].showingAll = all;
}

// With no row selected the name goes back to the first word of lastText, replacing the name a row
// had put there.
void AutoCompletionComponent::selectionCleared() {
    if (mode == ObjectName) replaceName(lastText.upToFirstOccurrenceOf(" ", false, false), true);
}

// Attributes count only the rows that pass the filter, and this must agree with matchedAttribute,
// which maps row numbers 0 to count - 1 onto the array.
int AutoCompletionComponent::getNumItemsInSection(HierarchicalSection section) {
    const int names = nameSection(section);
    if (mode == ObjectName) return names < 0 ? 0 : static_cast<int>(results[names].count);
    return symbol_of(section) == gensym("arguments") ? static_cast<int>(argumentCount)
                                                     : matchingAttributeCount;
}

juce::String AutoCompletionComponent::getSectionName(HierarchicalSection section) {
    if (mode == ObjectName) {
        const int names = nameSection(section);
        return names < 0 ? juce::String() : juce::String(kNameTitles[names]);
    }
    const bool arguments = symbol_of(section) == gensym("arguments");
    // The header gives the full attribute count, not the filtered one: with 12 attributes of which
    // 3 match, it ends in "Attributes (12)" above 3 rows.
    const t_atom_long count = arguments ? argumentCount : attributeCount;
    juce::String name = infoName + (arguments ? " Arguments" : " Attributes");
    if (count != 0) name << " (" << static_cast<int>(count) << ")";
    return name;
}

int AutoCompletionComponent::getSectionItemLimit(HierarchicalSection) {
    return mode == ObjectName ? kNameItemLimit : 0;
}

bool AutoCompletionComponent::showsSectionItemCount(HierarchicalSection) {
    return mode == ObjectName;
}

bool AutoCompletionComponent::deselectsAtEnd() {
    return mode == ObjectName;
}

juce::StringArray AutoCompletionComponent::getNames(int section) const {
    juce::StringArray out;
    if (section < 0 || section > 2) return out;
    const Names &n = results[static_cast<size_t>(section)];
    for (t_atom_long i = 0; i < n.count; ++i)
        out.add(juce::String::fromUTF8(n.names[i]->s_name));
    return out;
}

// The name is set before the provider is asked for more, so a row still has its text when the
// provider has no "getnametextandicon". The item is checked against the count because both arrays
// are indexed with it.
void AutoCompletionComponent::nameRow(int section, int item, juce::Image &icon, juce::String &text,
                                      juce::String &detail) {
    const Names &n = results[static_cast<size_t>(section)];
    if (item < 0 || item >= n.count) return;
    text = juce::String::fromUTF8(n.names[item]->s_name);
    if (!understands(provider, "getnametextandicon")) return;
    const char *said = nullptr;
    void *image = nullptr;
    object_method(provider, gensym("getnametextandicon"), n.names[item], n.roles[item], &said,
                  &image);
    if (said) detail = "- " + text_of(said);
    if (image) icon = icon_image(image);
}

// Finds the item-th matching attribute. The countdown runs only on matched entries, as && stops at
// the others: with flags 0, 1, 0, 1 and item 1, index 1 lowers item to 0 and index 3 is returned.
// A negative or too large item gives null. The pointer goes into attributeInfo and is dead after
// freeInfo.
const t_jnewobj_attribute *AutoCompletionComponent::matchedAttribute(int item) const {
    for (t_atom_long i = 0; i < attributeCount; ++i)
        if (attributeInfo[i].matched && item-- == 0) return &attributeInfo[i];
    return nullptr;
}

void AutoCompletionComponent::getItemContent(HierarchicalSection section, int item,
                                             juce::Image &icon, juce::String &text,
                                             juce::String &detail) {
    if (mode == ObjectName) {
        const int names = nameSection(section);
        if (names >= 0) nameRow(names, item, icon, text, detail);
        return;
    }
    if (symbol_of(section) == gensym("arguments")) {
        if (item < 0 || item >= argumentCount) return;
        const t_jnewobj_argument &a = argumentInfo[item];
        text = a.name ? juce::String::fromUTF8(a.name->s_name) : juce::String();
        // An optional argument of type "int" reads "(int)", one that is not optional "(int,
        // required)".
        if (a.type) detail = "(" + text_of(a.type) + (a.optional ? ")" : ", required)");
        return;
    }
    const t_jnewobj_attribute *a = matchedAttribute(item);
    if (!a) return;
    text = "@" + (a->name ? juce::String::fromUTF8(a->name->s_name) : juce::String());
    // Without a type the detail stays empty, and the label is left out as well.
    if (!a->type) return;
    const juce::String type = text_of(a->type);
    // A count of 4 with type "float" gives "(4 floats)"; a count below 2 gives just "(float)".
    detail = "(" +
             (a->count >= 2 ? juce::String(static_cast<int>(a->count)) + " " + type + "s" : type) +
             ")";
    // A label still holding the filler text "TEXT_HERE" is not worth showing.
    if (a->label && std::strcmp(a->label, "TEXT_HERE") != 0) detail << " - " << text_of(a->label);
}

void AutoCompletionComponent::itemClicked(HierarchicalSection section, int item,
                                          const juce::MouseEvent &) {
    choose(section, item);
}

void AutoCompletionComponent::itemDoubleClicked(HierarchicalSection section, int item,
                                                const juce::MouseEvent &) {
    // Only a name can finish the edit; a double click on an argument or attribute does nothing
    // beyond what its clicks do.
    if (mode != ObjectName || nameSection(section) < 0) return;
    chooseName(nameSection(section), item);
    // The list is inside its own click handler: it goes, and Return ends the edit, after it.
    juce::Component::SafePointer<AutoCompletionComponent> self(this);
    juce::MessageManager::callAsync([self] {
        // The pointer reads null if the popup was deleted between the click and this call; the
        // editor is reached through the popup, so nothing can be done then.
        if (!self) return;
        self->dismiss();
        self->editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
}

void AutoCompletionComponent::chooseSelected() {
    if (!list) return;
    // The selected row may be a header or no row at all, hence the isItem test before choosing.
    const SectionItem at = list->rowToSectionItem(list->getLastRowSelected());
    if (at.isItem()) choose(at.section, at.item);
}

void AutoCompletionComponent::choose(HierarchicalSection section, int item) {
    if (mode == ObjectName) {
        if (nameSection(section) >= 0) chooseName(nameSection(section), item);
        return;
    }
    if (symbol_of(section) == gensym("attributes")) return chooseAttribute(item);
    // An argument has nothing to insert, so choosing one leaves the editor alone and shows its
    // description.
    if (item < 0 || item >= argumentCount || !content) return;
    content->setDescription(text_of(argumentInfo[item].description));
}

void AutoCompletionComponent::chooseName(int section, int item) {
    const Names &n = results[static_cast<size_t>(section)];
    if (item < 0 || item >= n.count) return;
    // Both symbols are read out before replaceName changes the editor's text, so the description
    // does not depend on the arrays still being the same afterwards.
    t_symbol *name = n.names[item];
    t_symbol *role = n.roles[item];
    replaceName(juce::String::fromUTF8(name->s_name), true);
    describeName(name, role);
}

// A name the provider has no description for leaves the previous description standing.
void AutoCompletionComponent::describeName(t_symbol *name, t_symbol *role) {
    if (!understands(provider, "getdescription")) return;
    const char *description = nullptr;
    object_method(provider, gensym("getdescription"), name, role, &description);
    if (description && content) content->setDescription(text_of(description));
}

// A selected row takes precedence, since choosing it has already set a description. The comparison
// is exact, including case, and looks at the first section alone; with no match the description
// stays as it is.
void AutoCompletionComponent::describeTypedName() {
    if (!list || list->getNumSelectedRows() > 0) return;
    const juce::String typed =
        editor.getText().trimStart().upToFirstOccurrenceOf(" ", false, false);
    const Names &first = results[0];
    for (t_atom_long i = 0; i < first.count; ++i)
        if (typed == juce::String::fromUTF8(first.names[i]->s_name))
            return describeName(first.names[i], first.roles[i]);
}

void AutoCompletionComponent::chooseAttribute(int item) {
    const t_jnewobj_attribute *a = matchedAttribute(item);
    if (!a) return;
    insertAttribute("@" + juce::String::fromUTF8(a->name ? a->name->s_name : ""));
    if (content) content->setDescription(text_of(a->description));
}

// For "foo 1 @col" the name is "foo", and further typing after it reuses the fetched arrays and
// only filters them again. A name with neither arguments nor attributes closes the popup. Sections
// are swapped only when the mode changes, so one the user opened or closed by hand stays that way
// while typing goes on in the same mode.
void AutoCompletionComponent::updateInfo(const juce::String &text, int oldMode) {
    const juce::String name = text.upToFirstOccurrenceOf(" ", false, false);
    if (name != infoName) fetchInfo(name);
    filterAttributes(text);
    if (!hasInfo) return dismiss();
    show(text);
    if (mode != oldMode && list) switchSections();
}

void AutoCompletionComponent::fetchInfo(const juce::String &name) {
    // The old arrays must go first, because the provider's answers overwrite the pointers to them.
    freeInfo();
    t_symbol *s = gensym(name.toRawUTF8());
    if (understands(provider, "getargumentinfo"))
        object_method(provider, gensym("getargumentinfo"), s, &argumentCount, &argumentInfo);
    if (understands(provider, "getattributeinfo"))
        object_method(provider, gensym("getattributeinfo"), s, &attributeCount, &attributeInfo);
    // A count without an array would send the loops and row lookups through a null pointer.
    if (!argumentInfo) argumentCount = 0;
    if (!attributeInfo) attributeCount = 0;
    // Remembered even when nothing came back, so that updateInfo does not ask again for the same
    // unknown name at each keystroke.
    infoName = name;
    hasInfo = argumentCount != 0 || attributeCount != 0;
}

// The prefix is the word after the last "@": "foo 1 @Col" gives "Col", which matches "color" since
// case is ignored. In Arguments mode the prefix is empty and every attribute matches. The flags
// are written into the provider's array and counted in the same pass, which keeps the count and
// matchedAttribute in step.
void AutoCompletionComponent::filterAttributes(const juce::String &text) {
    attributePrefix.clear();
    if (mode == Attributes)
        attributePrefix =
            text.fromLastOccurrenceOf("@", false, false).upToFirstOccurrenceOf(" ", false, false);
    matchingAttributeCount = 0;
    for (t_atom_long i = 0; i < attributeCount; ++i) {
        t_jnewobj_attribute &a = attributeInfo[i];
        const juce::String name = a.name ? juce::String::fromUTF8(a.name->s_name) : juce::String();
        a.matched = name.startsWithIgnoreCase(attributePrefix) ? 1 : 0;
        matchingAttributeCount += a.matched;
    }
}

// Opens the section the mode is about and closes the other. Each state is stored before its
// sectionOpenChanged call, so a look at isSectionOpen from there sees the new value. The state is
// shared, so other popups take it over too.
void AutoCompletionComponent::switchSections() {
    const bool arguments = mode == Arguments;
    setSectionOpen(gensym("arguments"), arguments);
    sectionOpenChanged(gensym("arguments"));
    setSectionOpen(gensym("attributes"), !arguments);
    sectionOpenChanged(gensym("attributes"));
    list->updateContent();
    list->repaint();
}

// Pointers and counts are reset together, so a second call does nothing and the row methods find
// no items instead of freed memory.
void AutoCompletionComponent::freeInfo() {
    if (argumentInfo) sysmem_freeptr(argumentInfo);
    if (attributeInfo) sysmem_freeptr(attributeInfo);
    argumentInfo = nullptr;
    attributeInfo = nullptr;
    argumentCount = attributeCount = 0;
    matchingAttributeCount = 0;
}
