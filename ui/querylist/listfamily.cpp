// listfamily: the item painter, header text and header painter shared by the sectioned lists
// of named items.
#include "ui/querylist/listfamily.h"

#include "graphics/lookandfeel.h"
#include "runtime/host/servicehooks.h"
#include "ui/dataview/dataviewfont.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Draws the rows and headers of sectioned lists and manages the drag each list hands out. The
// painters ask the model for content, fonts and section state on every call and keep nothing
// themselves. A drag lives in the caller's ListFamilyDrag: making a new one frees the last, and
// the source must call listfamily_freedrag when it ends.
bool listfamily_paintitem(HierarchicalListBoxModel &model, HierarchicalSection section, int item,
                          juce::Graphics &g, int width, int height, bool selected) {
    juce::Image icon;
    juce::String text, description;
    model.getItemContent(section, item, icon, text, description);
    lookandfeel_drawlistitem(icon, g, width, height, selected, item % 2 != 0, text, description,
                             model.getItemFont(section, item));
    return true;
}

// With a limit of 10, a count of 10 gives "10", while 25 gives "10 of 25", or "25" once everything
// is shown.
juce::String listfamily_countpart(int count, bool showall) {
    if (showall || count <= kListFamilyItemLimit) return juce::String(count);
    return juce::String(kListFamilyItemLimit) +
           juce::String::fromUTF8(translation_hooks().gensym_tr(" of ")->s_name) +
           juce::String(count);
}

juce::String listfamily_headertext(const juce::String &title, int count, bool showall) {
    return title + " (" + listfamily_countpart(count, showall) + ")";
}

void listfamily_paintheader(HierarchicalListBoxModel &model, HierarchicalSection section,
                            juce::Graphics &g, int width, int height, bool selected,
                            bool showtoggle) {
    bool open = model.isSectionOpen(section);
    bool showall = model.isSectionShowingAll(section);
    juce::String text = listfamily_headertext(model.getSectionName(section),
                                              model.getNumItemsInSection(section), showall);
    juce::String toggle =
        showtoggle && model.sectionHasMoreItems(section) ? model.getShowMoreText(section) : "";
    lookandfeel_drawlistrow(g, width, height, selected, text, true, open, toggle, false,
                            model.getSectionHeaderFont(section));
}

t_object *listfamily_newdrag(ListFamilyDrag &held, t_object *item, bool owned) {
    // Runs before the item is tested, so even a call with a null item ends the held drag.
    listfamily_freedrag(held);
    if (!item) return nullptr;
    auto *drag = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jdrag")));
    if (!drag) {
        // An owned item is taken over even on failure; the caller must not free it.
        if (owned) object_free(item);
        return nullptr;
    }
    object_method(drag, gensym("additem"), item);
    held.drag = drag;
    // A borrowed item is left out of the record, so listfamily_freedrag will not free it.
    held.item = owned ? item : nullptr;
    return drag;
}

juce::String listfamily_dragdescription(t_object *drag) {
    const auto *text =
        drag ? static_cast<const char *>(object_method(drag, gensym("tostring"))) : nullptr;
    return text ? juce::String(text) : juce::String();
}

// The drag goes before the item it refers to. Clearing the record makes a second call do nothing.
void listfamily_freedrag(ListFamilyDrag &held) {
    if (held.drag) object_free(held.drag);
    if (held.item) object_free(held.item);
    held = {};
}

void listfamily_dragobjectcreated(t_object *source, t_object *made) {
    if (source) object_notify(source, gensym("dragobjectcreated"), made);
}
