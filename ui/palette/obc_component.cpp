// obc list: the hierarchical list a view shows for an "obc" box, and the model that answers it
// from the box's sections and tells the box's clients what the user did.
#include "ui/palette/obc.h"

#include "graphics/lookandfeel.h"
#include "ui/dataview/dataviewfont.h"
#include "vek_attr.h"
#include "vek_fileformat.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_symbol.h"

namespace {

// Answers the hierarchical list's questions from an obc box's sections and reports the user's
// actions to the box's clients. A section handle is just a pointer to one of the box's
// t_palettesection records, so handles kept from before a filter must not be used after it, and
// refresh has to follow any change of sections. Selecting an item writes its name to
// "selectedname"; double-clicks and Alt-clicks go out as notifications. Once forgetbox has run,
// the model reports no sections and the list is empty.
t_palettesection *as_section(HierarchicalSection section) {
    return static_cast<t_palettesection *>(section);
}

// Does nothing without a box, so the model's methods can call it after forgetbox.
void notify(t_obc *box, const char *message, void *data) {
    if (box) object_notify(&box->b.b_ob, gensym(message), data);
}

// The file kind's icon, read pixel by pixel once found; a missing picture is asked for again, so
// that an interfaces folder added to the search path later still reaches the rows.
juce::Image read_object_icon() {
    auto *s = static_cast<t_jsurface *>(filekind_nametoicon(gensym("object")));
    int w = s ? static_cast<int>(jgraphics_image_surface_get_width(s)) : 0;
    int h = s ? static_cast<int>(jgraphics_image_surface_get_height(s)) : 0;
    // A missing surface leaves both sizes 0 and ends here too, with an invalid image that
    // object_icon does not treat as found.
    if (w <= 0 || h <= 0) return juce::Image();
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            image.setPixelAt(x, y,
                             juce::Colour::fromFloatRGBA(
                                 static_cast<float>(c.red), static_cast<float>(c.green),
                                 static_cast<float>(c.blue), static_cast<float>(c.alpha)));
        }
    return image;
}

// One image serves every obc list. It is kept once valid; until then each call tries to read it
// again.
juce::Image object_icon() {
    static juce::Image icon;
    if (!icon.isValid()) icon = read_object_icon();
    return icon;
}

} // namespace

// ObjectsByCategory.

int ObjectsByCategory::getNumSections() {
    return box_ ? static_cast<int>(box_->count) : 0;
}

HierarchicalSection ObjectsByCategory::getSection(int index) {
    // The handle is the record's address in the box's array; an index out of range gives null.
    return box_ && index >= 0 && index < box_->count ? box_->sections + index : nullptr;
}

bool ObjectsByCategory::isSectionOpen(HierarchicalSection section) {
    return as_section(section)->open != 0;
}

// Sends "countchanged" even if the state is the same, so callers who want no needless notice
// compare first. It does not lay out the rows: the box's code calls refresh afterwards.
void ObjectsByCategory::setSectionOpen(HierarchicalSection section, bool open) {
    as_section(section)->open = open ? 1 : 0;
    notify(box_, "countchanged", nullptr);
}

bool ObjectsByCategory::isSectionShowingAll(HierarchicalSection section) {
    return as_section(section)->showall != 0;
}

void ObjectsByCategory::setSectionShowingAll(HierarchicalSection section, bool all) {
    as_section(section)->showall = all ? 1 : 0;
    notify(box_, "countchanged", nullptr);
}

bool ObjectsByCategory::sectionHasHeader(HierarchicalSection section) {
    // An empty category gets no header, so it takes up no row. itemrows depends on the same test.
    return as_section(section)->count > 0;
}

int ObjectsByCategory::getNumItemsInSection(HierarchicalSection section) {
    return static_cast<int>(as_section(section)->count);
}

juce::String ObjectsByCategory::getSectionName(HierarchicalSection section) {
    return juce::String::fromUTF8(as_section(section)->name->s_name);
}

// Gives null for a null section or an index out of range. The cast relies on the box's filter
// making its items with obc_objectinfo_new.
t_obc_objectinfo *ObjectsByCategory::itemAt(HierarchicalSection section, int item) {
    t_palettesection *s = as_section(section);
    if (!s || item < 0 || item >= s->count) return nullptr;
    return reinterpret_cast<t_obc_objectinfo *>(s->items[item]);
}

void ObjectsByCategory::getItemContent(HierarchicalSection section, int item, juce::Image &icon,
                                       juce::String &text, juce::String &detail) {
    t_obc_objectinfo *info = itemAt(section, item);
    // Without an item the three outputs stay as the caller set them; likewise the detail when
    // there is no digest.
    if (!info) return;
    icon = rowicon();
    text = juce::String::fromUTF8(info->name->s_name);
    if (info->digest) detail = juce::String::fromUTF8(info->digest->s_name);
}

// Each row of a paint asks for the icon: a missing picture is looked for in the search path once
// until the list's content is set again, not once for every row.
const juce::Image &ObjectsByCategory::rowicon() {
    if (!iconasked_) icon_ = object_icon();
    iconasked_ = true;
    return icon_;
}

void ObjectsByCategory::itemClicked(HierarchicalSection section, int item,
                                    const juce::MouseEvent &e) {
    // Selecting first means that a client hearing "iconaltclicked" already finds this item in
    // "selectedname".
    itemSelected(section, item);
    t_obc_objectinfo *info = itemAt(section, item);
    if (info && e.mods.isAltDown()) notify(box_, "iconaltclicked", info->name);
}

void ObjectsByCategory::itemDoubleClicked(HierarchicalSection, int, const juce::MouseEvent &) {
    // The message does not say which item was meant; a client reads that from "selectedname", set
    // when the item was selected.
    notify(box_, "action", gensym("makeone"));
}

void ObjectsByCategory::itemSelected(HierarchicalSection section, int item) {
    t_obc_objectinfo *info = itemAt(section, item);
    // If there is no such item, the name selected before stays in place.
    if (box_ && info) object_attr_setsym(&box_->b.b_ob, gensym("selectedname"), info->name);
}

bool ObjectsByCategory::paintItem(HierarchicalSection section, int item, juce::Graphics &g,
                                  int width, int height, bool selected) {
    return listfamily_paintitem(*this, section, item, g, width, height, selected);
}

juce::String ObjectsByCategory::headerText(HierarchicalSection section) {
    t_palettesection *s = as_section(section);
    return listfamily_headertext(getSectionName(section), static_cast<int>(s->count),
                                 s->showall != 0);
}

bool ObjectsByCategory::paintSectionHeader(HierarchicalSection section, juce::Graphics &g,
                                           int width, int height, bool) {
    // The toggle text is given only when the section has more items than its limit; otherwise it
    // is empty. The header is drawn unselected whatever the list says.
    juce::String toggle = sectionHasMoreItems(section) ? getShowMoreText(section) : "";
    lookandfeel_drawlistrow(g, width, height, false, headerText(section), true,
                            isSectionOpen(section), toggle, true, getSectionHeaderFont(section));
    return true;
}

juce::var ObjectsByCategory::getDragSourceDescription(HierarchicalSection section,
                                                      const juce::SparseSet<int> &items) {
    // Only the first of the selected rows is dragged.
    t_obc_objectinfo *info = items.isEmpty() || !box_ ? nullptr : itemAt(section, items[0]);
    if (!info) return juce::String();
    // The item must know its box before the drag goes out, because
    // obc_objectinfo_dragobjectcreated uses this field to report the box that a drop makes.
    info->source = &box_->b.b_ob;
    return listfamily_dragdescription(listfamily_newdrag(box_->drag, &info->ob, false));
}

// ObjectsByCategoryComponent.

ObjectsByCategoryComponent::ObjectsByCategoryComponent(t_obc *box) : model_(box), list_(&model_) {
    list_.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list_);
}

// Members are destroyed in reverse order, so the list goes before the model it points to. Keep
// model_ declared ahead of list_.
ObjectsByCategoryComponent::~ObjectsByCategoryComponent() = default;

// The icon is forgotten first so that the next paint may look for a missing picture again. The
// repaint is needed even when the number of rows is unchanged, as their texts may differ.
void ObjectsByCategoryComponent::refresh() {
    model_.forgeticon();
    list_.updateContent();
    list_.repaint();
}

void ObjectsByCategoryComponent::forgetbox() {
    // The model has to lose the box before the refresh, which then finds no sections and empties
    // the list.
    model_.forgetbox();
    refresh();
}

// Takes the header rows from the total. Two open sections showing 5 and 3 items plus an empty one
// make 10 rows with 2 headers, so the result is 8.
int ObjectsByCategoryComponent::itemrows() {
    int headers = 0;
    for (int i = 0; i < model_.getNumSections(); ++i)
        if (model_.sectionHasHeader(model_.getSection(i))) ++headers;
    return hierarchical_numrows(model_) - headers;
}
