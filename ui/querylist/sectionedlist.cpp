// sectionedlist: the sectioned list boxes' shared part: the model over the box's sections, the
// component each view shows, the filters and the messages both box classes answer.
#include "ui/querylist/sectionedlist_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_atomtext.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps one vector of sections per box and shows it through any number of list components, each
// with a model of its own. A section handle is a plain pointer into that vector, so open states,
// visible flags and counts are shared by all views of a box. The filter messages rewrite the flags
// and counts, then update every component in shown. A component takes itself out of shown when it
// is destroyed, and a box that is freed first makes its components forget it.
t_listsection *section_of(HierarchicalSection s) {
    return static_cast<t_listsection *>(s);
}

// The icon of a file kind as a toolkit image, kept once made.
juce::Image kindicon(t_symbol *kind) {
    // The entry goes in before any pixels are read, so a kind without a usable icon stays a null
    // image and is not looked up again.
    static std::map<t_symbol *, juce::Image> made;
    auto [at, added] = made.try_emplace(kind);
    if (!added) return at->second;
    auto *surface = static_cast<t_jsurface *>(filekind_nametoicon(kind));
    int w = surface ? static_cast<int>(jgraphics_image_surface_get_width(surface)) : 0;
    int h = surface ? static_cast<int>(jgraphics_image_surface_get_height(surface)) : 0;
    t_atom_long stride = 0, bytes = 0;
    const unsigned char *pixels =
        w > 0 && h > 0
            ? jgraphics_image_surface_lockpixels_readonly(surface, 0, 0, w, h, &stride, &bytes)
            : nullptr;
    // Only pixels of four bytes are copied; other layouts leave the null image. Rows go one at a
    // time because the two images may pad them differently: a width of 16 copies 64 bytes per row
    // whatever the stride is.
    if (pixels && bytes == 4) {
        at->second = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Image::BitmapData dest(at->second, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < h; ++row)
            std::memcpy(dest.getLinePointer(row), pixels + row * stride,
                        static_cast<size_t>(w) * 4);
    }
    // The lock is released even when the pixel size ruled out the copy.
    if (pixels)
        jgraphics_image_surface_unlockpixels_readonly(surface, const_cast<unsigned char *>(pixels));
    return at->second;
}

// The patcher-like roles show the patcher's icon.
t_symbol *iconkind(t_symbol *role) {
    if (role == gensym("pfft_patcher") || role == gensym("poly_patcher")) return gensym("patcher");
    return role;
}

// An empty text accepts every item. The comparison is case-sensitive and bound to the start: "cyc"
// accepts "cycle" but not "bicycle".
bool startswith(const t_listitem &item, const char *text) {
    return !*text || !std::strncmp(item.name->s_name, text, std::strlen(text));
}

bool contains(const t_listitem &item, const char *text, bool descriptions) {
    return !*text || std::strstr(item.name->s_name, text) ||
           (descriptions && item.description.find(text) != std::string::npos);
}

// Each item's visible flag becomes the filter's answer; every list shows the result.
template <typename F> void filter(t_sectionedlist *x, F accepts) {
    // filtered must equal the number of visible flags that are set: the list asks for that many
    // rows, and visibleitem finds each by counting the flags.
    for (t_listsection &s : *x->sections) {
        s.filtered = 0;
        for (t_listitem &item : s.items)
            s.filtered += (item.visible = accepts(item)) ? 1 : 0;
    }
    for (SectionedListComponent *c : *x->shown) {
        c->list().updateContent();
        c->list().repaint();
    }
}

// strncpy writes no terminator when the text has 63 characters or more, so the last byte is set by
// hand. A null symbol gives the empty text.
void keeptext(char *field, t_symbol *s) {
    std::strncpy(field, s ? s->s_name : "", 63);
    field[63] = 0;
}

bool isrefbar(t_sectionedlist *x) {
    return object_classname(x) == gensym("refbar");
}

void *filter_contains(t_sectionedlist *x, t_symbol *s) {
    keeptext(x->contains, s);
    // Descriptions are searched for reference lists only; in a query list just the name counts.
    bool descriptions = isrefbar(x);
    // This pass tests the contained text alone; sectionedlist_applyfilters is the one that
    // combines both texts.
    filter(x, [x, descriptions](const t_listitem &i) {
        return contains(i, x->contains, descriptions);
    });
    return nullptr;
}

void *filter_startswith(t_sectionedlist *x, t_symbol *s) {
    keeptext(x->startswith, s);
    filter(x, [x](const t_listitem &i) { return startswith(i, x->startswith); });
    return nullptr;
}

void *getcategories(t_sectionedlist *x, t_atom_long *count, t_symbol ***names) {
    auto n = static_cast<t_atom_long>(x->sections->size());
    // The array is handed out through names and not freed here. An empty box or a failed
    // allocation gives a count of 0 and a null array.
    auto *out = n ? static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * n)) : nullptr;
    if (!out) n = 0;
    for (t_atom_long i = 0; i < n; ++i)
        out[i] = (*x->sections)[i].name;
    if (count) *count = n;
    if (names) *names = out;
    return nullptr;
}

void *scrolltocategory(t_sectionedlist *x, t_symbol *name) {
    // An unknown name, or a box without a live list, scrolls nothing; with several views only the
    // list in component moves.
    t_listsection *s = sectionedlist_find(x, name);
    if (s && x->component) x->component->list().scrollToSection(s);
    return nullptr;
}

// Indexed like isrefbar: slot 0 for query lists, slot 1 for reference lists.
t_listmodelmaker g_makers[2] = {nullptr, nullptr}; // the query list's, the reference list's

void *newpatcherview(t_sectionedlist *x, t_object *view) {
    auto *c = new SectionedListComponent(x, g_makers[isrefbar(x) ? 1 : 0](x));
    c->setVisible(true);
    // The component joins shown before the filter call below, which is what updates the new list
    // too.
    x->shown->push_back(c);
    x->component = c;
    // A view that does not answer the message leaves the component without a parent;
    // sectionedlist_free deletes it then.
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // The empty prefix accepts every item, so a new view starts with the full list.
    filter_startswith(x, gensym(""));
    return nullptr;
}

// Closing a view needs no work from the box, because a component that is deleted unlinks itself in
// its destructor.
void *nothing(t_sectionedlist *, t_object *) {
    return nullptr;
}

void *notify(t_sectionedlist *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

} // namespace

t_listsection *sectionedlist_find(t_sectionedlist *x, t_symbol *name) {
    for (t_listsection &s : *x->sections)
        if (s.name == name) return &s;
    return nullptr;
}

void sectionedlist_applyfilters(t_sectionedlist *x) {
    filter(x, [x](const t_listitem &i) {
        return startswith(i, x->startswith) && contains(i, x->contains, isrefbar(x));
    });
}

// Leaves sections unset: the caller must assign the vector before sectionedlist_ready and before
// any filter runs.
void sectionedlist_new(t_sectionedlist *x, t_atom_long argc, t_atom *argv) {
    jbox_new(&x->b, kSectionedListBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->component = nullptr;
    x->contains[0] = x->startswith[0] = 0;
    x->selectedname = gensym("");
    x->shown = new std::vector<SectionedListComponent *>;
}

void sectionedlist_ready(t_sectionedlist *x, t_atom_long argc, t_atom *argv) {
    // Without a dictionary among the creation atoms the attributes are left as they are.
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(&x->b);
}

void sectionedlist_free(t_sectionedlist *x) {
    listfamily_freedrag(x->drag);
    std::vector<SectionedListComponent *> shown;
    // The loop walks a list of its own, so nothing that happens to a component can change the
    // vector under it.
    shown.swap(*x->shown);
    for (SectionedListComponent *c : shown) {
        // This must come before the delete: with box_ null the destructor leaves the box alone.
        // Components that a view holds live on and report no sections.
        c->forgetbox();
        if (!c->getParentComponent()) delete c; // no view took it
    }
    delete x->shown;
    delete x->sections;
    x->shown = nullptr;
    x->sections = nullptr;
    x->component = nullptr;
    jbox_free(&x->b);
}

void sectionedlist_addmethods(t_class *c, t_listmodelmaker maker) {
    // The class name picks the slot, so it has to agree with the test in isrefbar, which reads the
    // slot back.
    g_makers[std::string(class_nameget(c)->s_name) == "refbar" ? 1 : 0] = maker;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(notify), "notify", ATOM_CCALL, 0);
    for (const char *s : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
        class_addmethod(c, as_method(nothing), s, ATOM_CCALL, 0);
    class_addmethod(c, as_method(newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(filter_contains), "perform_filter_contains", ATOM_CCALL, 0);
    class_addmethod(c, as_method(filter_startswith), "perform_filter_startswith", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getcategories), "getcategories", ATOM_CCALL, 0);
    class_addmethod(c, as_method(scrolltocategory), "scrolltocategory", ATOM_CCALL, 0);
    // These offsets hold for a reference list as well, because t_refbar starts with its
    // t_sectionedlist.
    class_addattr(c, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_sectionedlist, fontname)));
    class_addattr(c, attr_offset_new("selectedname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_sectionedlist, selectedname)));
    class_addattr(c, attr_offset_new("scrollpos", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_sectionedlist, scrollpos)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 100. 100.");
}

// The model.

int SectionedListModel::getNumSections() {
    return box_ ? static_cast<int>(box_->sections->size()) : 0;
}

HierarchicalSection SectionedListModel::getSection(int index) {
    if (index < 0 || index >= getNumSections()) return nullptr;
    // The handle is an address inside the vector, so it is valid only until the sections are
    // replaced or the vector grows.
    return &(*box_->sections)[static_cast<size_t>(index)];
}

bool SectionedListModel::isSectionOpen(HierarchicalSection s) {
    return section_of(s)->open;
}

void SectionedListModel::setSectionOpen(HierarchicalSection s, bool open) {
    // The flag sits in the box's section, not in the model, so it outlives the view and is shared
    // with the box's other views.
    section_of(s)->open = open;
}

bool SectionedListModel::isSectionShowingAll(HierarchicalSection s) {
    return section_of(s)->showall;
}

void SectionedListModel::setSectionShowingAll(HierarchicalSection s, bool all) {
    section_of(s)->showall = all;
}

bool SectionedListModel::sectionHasHeader(HierarchicalSection s) {
    // A section whose items are all filtered out loses its header too and so vanishes from the
    // list.
    return section_of(s)->filtered != 0;
}

int SectionedListModel::getNumItemsInSection(HierarchicalSection s) {
    return static_cast<int>(section_of(s)->filtered);
}

juce::String SectionedListModel::getSectionName(HierarchicalSection s) {
    return juce::String::fromUTF8(section_of(s)->title->s_name);
}

t_listitem *SectionedListModel::visibleitem(HierarchicalSection s, int n) {
    // n counts down on visible items only. With the flags true, false, true, n = 1 skips the
    // hidden item and returns the third; a negative n or one past the end gives null.
    for (t_listitem &item : section_of(s)->items)
        if (item.visible && n-- == 0) return &item;
    return nullptr;
}

void SectionedListModel::getItemContent(HierarchicalSection s, int n, juce::Image &icon,
                                        juce::String &text, juce::String &detail) {
    t_listitem *item = visibleitem(s, n);
    // Without such an item the caller's icon and texts stay untouched.
    if (!item) return;
    text = juce::String::fromUTF8(item->name->s_name);
    detail = juce::String::fromUTF8(item->description.c_str());
    icon = kindicon(iconkind(item->role));
}

void SectionedListModel::itemClicked(HierarchicalSection s, int item, const juce::MouseEvent &) {
    // The call is virtual, so a click in a reference list also sets its "selecteditem".
    itemSelected(s, item);
}

void SectionedListModel::itemSelected(HierarchicalSection s, int n) {
    t_listitem *item = visibleitem(s, n);
    if (box_ && item) object_attr_setsym(&box_->b.b_ob, gensym("selectedname"), item->name);
}

bool SectionedListModel::paintItem(HierarchicalSection s, int item, juce::Graphics &g, int width,
                                   int height, bool selected) {
    return listfamily_paintitem(*this, s, item, g, width, height, selected);
}

bool SectionedListModel::paintSectionHeader(HierarchicalSection s, juce::Graphics &g, int width,
                                            int height, bool selected) {
    listfamily_paintheader(*this, s, g, width, height, selected, showstoggle(s));
    return true;
}

// The component.

SectionedListComponent::SectionedListComponent(t_sectionedlist *box,
                                               std::unique_ptr<SectionedListModel> model)
    : box_(box), model_(std::move(model)),
      list_(std::make_unique<HierarchicalListBox>(model_.get())) {
    // The list was built on the raw model pointer, so model_ has to stay declared before list_ in
    // the class.
    list_->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*list_);
}

SectionedListComponent::~SectionedListComponent() {
    // The list goes first, while the model it points to still exists.
    list_.reset();
    if (!box_) return;
    auto &shown = *box_->shown;
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    // The most recently added list that is left takes over: with A and B shown and B going,
    // component becomes A.
    if (box_->component == this) box_->component = shown.empty() ? nullptr : shown.back();
}

void SectionedListComponent::resized() {
    list_->setBounds(getLocalBounds());
}
