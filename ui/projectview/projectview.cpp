// projectview: the "projectview" box, the tree component it gives each patcher view, the tree's
// header and item rows, and the drag records its rows hand out.
#include "ui/projectview/projectview.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "runtime/host/nativecall.h"
#include "ui/projectview/projectview_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_jgraphics.h"
#include "vek_jmenu.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_atomtext.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Both class pointers are filled in by projectview_initclass. projectview_new and pvdrag_new
// allocate from them, so the init has to come before either runs.
t_class *g_class = nullptr;
t_class *g_dragclass = nullptr;
// One value for the whole process, not one per box; projectview_size keeps it at 1 or more.
int g_rowheight = 22;
// The drag records alive: a description read back from a drop is trusted only when it names one.
std::set<t_object *> g_drags;

// The three-number form is opaque RGB. The hex colours below carry alpha in their top byte, hence
// their leading ff.
const juce::Colour kSelectedRow(70, 136, 197);
const juce::Colour kEvenRow(243, 246, 249);
const juce::Colour kTriangle(128, 128, 128);
const juce::Colour kHeaderTop(0xffe4e8ed);
const juce::Colour kHeaderBottom(0xffc9d0d8);
const juce::Colour kHeaderSelectedTop(0xff7b9cc2);
const juce::Colour kHeaderSelectedBottom(0xff4f76a6);
constexpr int kIconX = 12;
constexpr int kIconY = 4;
// Text starts 20 pixels right of the icon's left edge (32 - 12), so an icon up to 20 pixels wide
// stays clear of the label.
constexpr int kTextX = 32;
constexpr int kIndent = 25;

// Symbols are compared by pointer throughout, as in msg == sym("attr_modified"), which relies on
// gensym giving the same pointer for the same text.
t_symbol *sym(const char *s) {
    return gensym(s);
}

// The drag record: one per box, naming the box the drag started in. Its role and item string are
// the box's "dragrole" and name at the time they are asked.
struct t_pvdrag {
    t_object ob;
    // Borrowed, not owned. projectview_free sets it to null before it frees the record, so the
    // methods below test it before use.
    t_projectview *box;
};

// Enters the new record in g_drags, which is what lets projectview_dragfromstring recognise its
// address later; pvdrag_free takes it out again.
void *pvdrag_new(t_projectview *box) {
    auto *d = static_cast<t_pvdrag *>(object_alloc(g_dragclass));
    if (!d) return nullptr;
    d->box = box;
    g_drags.insert(&d->ob);
    return d;
}

void pvdrag_free(t_pvdrag *d) {
    g_drags.erase(&d->ob);
}

// The answer travels through out and the return value carries nothing; a record whose box is gone
// answers null.
void *pvdrag_getsource(t_pvdrag *d, t_object **out) {
    if (out) *out = d->box ? &d->box->b.b_ob : nullptr;
    return nullptr;
}

void *pvdrag_getitemstring(t_pvdrag *d, t_symbol **out) {
    if (out) *out = d->box && d->box->name ? d->box->name : gensym("");
    return nullptr;
}

// Compares symbol pointers, so the role must match exactly. The box's dragrole is rewritten by
// projectview_dragdescription at each drag, so the answer concerns the latest drag from that box.
t_atom_long pvdrag_matchdragrole(t_pvdrag *d, t_symbol *role) {
    return d->box && role && d->box->dragrole == role ? 1 : 0;
}

// Made on first use and then kept for the life of the box, so each drag from one box carries the
// same record. The result is null if the allocation failed, and the next call tries again.
t_object *box_drag(t_projectview *x) {
    if (!x->drag) x->drag = static_cast<t_object *>(pvdrag_new(x));
    return x->drag;
}

// The model's answer read as a number.
t_atom_long as_long(void *answer) {
    // object_method returns a pointer-sized value, so a model that answers 3 returns the bit
    // pattern 3 in a pointer. Going through t_ptr_int keeps the full width and the sign.
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(answer));
}

t_atom_long ask_long(t_object *model, const char *selector) {
    return model ? as_long(object_method(model, sym(selector))) : 0;
}

// The file names as an atom list of symbols.
std::vector<t_atom> file_atoms(const juce::StringArray &files) {
    // Sized up front, so the loop fills slots by index and the result has one atom per file, in
    // the order of the files.
    std::vector<t_atom> atoms(static_cast<size_t>(files.size()));
    for (int i = 0; i < files.size(); ++i)
        atom_setsym(&atoms[static_cast<size_t>(i)], gensym(files[i].toRawUTF8()));
    return atoms;
}

// Sends the selector with the category, the index, then the file count and the atoms. A missing
// model counts as a refusal (0). The atoms live in a local vector, so the pointer passed is valid
// just for the length of the call.
t_atom_long ask_files(t_object *model, const char *selector, void *category, t_atom_long index,
                      const juce::StringArray &files) {
    if (!model) return 0;
    std::vector<t_atom> atoms = file_atoms(files);
    return as_long(object_method(model, sym(selector), category, index,
                                 static_cast<t_atom_long>(atoms.size()), atoms.data()));
}

t_atom_long ask_drag(t_object *model, const char *selector, void *category, t_atom_long index,
                     const juce::var &description) {
    // Null for text that names no live record, such as a drag begun by some other component; the
    // model is then not asked and the drop is refused.
    t_object *drag = projectview_dragfromstring(description.toString());
    if (!model || !drag) return 0;
    return as_long(
        object_method(model, sym(selector), category, index, drag, static_cast<t_atom_long>(0)));
}

// Shows the menu of symbols at the screen point; the chosen index, or -1.
t_atom_long popup(ProjectViewComponent *owner, t_atom_long count, t_symbol **items,
                  juce::Point<int> screen) {
    // An empty menu and a view that is missing give the same -1 as a menu closed without a choice,
    // so callers have one value to test before they report a result.
    if (count <= 0 || !items) return -1;
    t_object *view = owner->patcherview();
    return view ? jmenu_proxy_popup(count, items, view, screen.x, screen.y) : -1;
}

// Converts the icon for a file kind to a JUCE image once and keeps it by symbol. A kind whose icon
// can't be read is cached as an invalid image too, so the lookup isn't repeated on each repaint;
// paintItem checks isValid before it draws.
juce::Image icon_image(t_symbol *kind) {
    static std::map<t_symbol *, juce::Image> cache;
    auto found = cache.find(kind);
    if (found != cache.end()) return found->second;
    juce::Image image;
    auto *s = static_cast<t_jsurface *>(filekind_nametoicon(kind));
    t_atom_long w = s ? jgraphics_image_surface_get_width(s) : 0;
    t_atom_long h = s ? jgraphics_image_surface_get_height(s) : 0;
    t_atom_long line = 0, pixel = 0;
    unsigned char *data =
        w > 0 && h > 0 ? jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &line, &pixel)
                       : nullptr;
    // The copy below moves four bytes per pixel, so a surface with another pixel size is left out
    // and the image stays invalid.
    if (data && pixel == 4) {
        image = juce::Image(juce::Image::ARGB, static_cast<int>(w), static_cast<int>(h), true);
        // Source rows are line bytes apart, which may be more than w * 4 when rows are padded, so
        // each row is copied separately. A 16-pixel-wide icon copies 64 bytes per row, whatever
        // the stride.
        juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            std::copy_n(data + y * line, w * 4, out.getLinePointer(y));
    }
    // Tied to data rather than to the copy: a surface that was locked but skipped for its pixel
    // size must be unlocked as well.
    if (data) jgraphics_image_surface_unlockpixels_readonly(s, data);
    cache.emplace(kind, image);
    return image;
}

// The box.

void remember_component(t_projectview *x, ProjectViewComponent *c) {
    x->shown->push_back(c);
    x->component = c;
    x->root = &c->rootitem();
}

// Builds a tree for the view and offers it through "setcontainedcomponent". If the view is null or
// lacks that method, the component stays without a parent and projectview_free deletes it.
void *projectview_newpatcherview(t_projectview *x, t_object *view) {
    auto *c = new ProjectViewComponent(x, view);
    remember_component(x, c);
    c->setVisible(true);
    if (view && zgetfn(view, sym("setcontainedcomponent")))
        object_method(view, sym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    return nullptr;
}

// Answers "freepatcherview" with nothing to do, since a component takes itself off the box's list
// in its own destructor.
void *projectview_ignore(t_projectview *, t_object *) {
    return nullptr;
}

// Follows one view at a time. Attaching to it is what brings its attribute changes to
// projectview_notify, so the former view is detached first; a repeat for the same view changes
// nothing.
void *projectview_patchervis(t_projectview *x, t_object *view) {
    if (!view || view == x->patcherview) return nullptr;
    if (x->patcherview) object_detach_byptr(x, x->patcherview);
    x->patcherview = view;
    object_attach_byptr_register(x, view, sym("nobox"));
    return nullptr;
}

// Ignores a view that isn't the one followed, so hiding an older view doesn't cut the tie to the
// current one.
void *projectview_patcherinvis(t_projectview *x, t_object *view) {
    if (!view || view != x->patcherview) return nullptr;
    object_detach_byptr(x, view);
    x->patcherview = nullptr;
    return nullptr;
}

// Makes the box fill the view: when the followed view reports a new visiblecanvasrect, its last
// two numbers become the box's size at origin 0, 0. For example 15 40 600 400 sets patching_rect
// to 0 0 600 400. Each message then goes on to jbox_notify, handled here or not.
void *projectview_notify(t_projectview *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    if (x->patcherview && sender == x->patcherview && msg == sym("attr_modified") && data &&
        object_method(static_cast<t_object *>(data), sym("getname")) == sym("visiblecanvasrect")) {
        double r[4] = {0, 0, 0, 0};
        // Anything but four numbers leaves the box's rectangle as it was.
        if (object_attr_getdouble_array(x->patcherview, sym("visiblecanvasrect"), 4, r) == 4) {
            double rect[4] = {0, 0, r[2], r[3]};
            object_attr_setdouble_array(&x->b.b_ob, sym("patching_rect"), 4, rect);
        }
    }
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

// Recreates the rows from the model in each component of the box; a changed row height or changed
// model contents show up this way.
void rebuild_all(t_projectview *x) {
    for (ProjectViewComponent *c : *x->shown)
        c->rebuild();
    jbox_redraw(&x->b);
}

void *projectview_size(t_projectview *x, double height) {
    // The fraction is dropped and the floor is 1: 22.8 gives 22, and 0 or -5 gives 1.
    g_rowheight = std::max(1, static_cast<int>(height));
    rebuild_all(x);
    return nullptr;
}

void *projectview_refresh(t_projectview *x) {
    rebuild_all(x);
    return nullptr;
}

void *projectview_getname(t_projectview *x) {
    return x->name;
}

// The name isn't a label of the box itself: projectview_dragdescription stores the dragged row's
// name here, and the drag record's getitemstring reads it back.
void *projectview_setname(t_projectview *x, t_symbol *name) {
    x->name = name;
    return nullptr;
}

// Here category is the position of the header in the tree, not the category reference that the
// model's own methods take.
void *projectview_restoreselection(t_projectview *x, t_atom_long category, t_atom_long index) {
    for (ProjectViewComponent *c : *x->shown)
        c->restoreselection(category, index);
    return nullptr;
}

void *projectview_deselect(t_projectview *x) {
    for (ProjectViewComponent *c : *x->shown)
        c->deselect();
    return nullptr;
}

// The model is named by its registration in "nobox": a name read from a file can only ever
// reach an object alive and registered there, where an address could point anywhere.
t_errcode projectview_setmodel(t_projectview *x, void *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_GENERIC;
    t_symbol *name = atom_getsym(argv);
    auto *candidate = name && *name->s_name
                          ? static_cast<t_object *>(object_findregistered(sym("nobox"), name))
                          : nullptr;
    if (!candidate) return VEK_ERR_GENERIC;
    x->modelname = name;
    x->model = candidate;
    return VEK_ERR_NONE;
}

void *projectview_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_projectview *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->dragrole = gensym("");
    x->name = gensym("");
    // Allocated before jbox_new and the attribute pass, because the methods that walk the
    // components dereference shown without a test.
    x->shown = new std::vector<ProjectViewComponent *>;
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // The saved attributes come in the dictionary, and "model" may be among them. This has to run
    // before the test below, which supplies a model if none was set.
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    if (!x->model) {
        // The fallback model belongs to the box, so it is kept in fakedata as well and freed from
        // there. A model found by name isn't freed by the box.
        x->fakedata = static_cast<t_object *>(object_new(sym("nobox"), sym("pv_fakedata"), x));
        x->model = x->fakedata;
    }
    jbox_ready(&x->b);
    return x;
}

// Order matters here. Components are cut off from the box and its model first, then the box goes,
// then the fallback model they were reading, and last the drag record.
void projectview_free(t_projectview *x) {
    if (x->patcherview) object_detach_byptr(x, x->patcherview);
    std::vector<ProjectViewComponent *> shown;
    // The list is emptied into a local one, so deleting components can't change the vector this
    // loop walks.
    shown.swap(*x->shown);
    for (ProjectViewComponent *c : shown) {
        // After this the component's destructor returns early instead of reaching for the box.
        // Components with a parent stay alive with empty-handed rows until that parent lets them
        // go.
        c->forgetbox();
        if (!c->getParentComponent()) delete c; // no view took it
    }
    delete x->shown;
    x->shown = nullptr;
    jbox_free(&x->b);
    if (x->fakedata) object_free(x->fakedata);
    if (x->drag) {
        // Cleared before the free, so the record no longer points at a box that is being torn
        // down.
        reinterpret_cast<t_pvdrag *>(x->drag)->box = nullptr;
        object_free(x->drag);
    }
}

void projectview_addattrs(t_class *c) {
    class_addattr(c, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_projectview, dragrole)));
    // The attribute's storage is modelname, so reading it gives the registered name, while the
    // custom setter also resolves that name to the object.
    class_addattr(c, attr_offset_new("model", sym("symbol"), 0, nullptr,
                                     as_method(projectview_setmodel),
                                     offsetof(t_projectview, modelname)));
    class_attr_addattr_parse(c, "model", "invisible", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
}

} // namespace

int projectview_rowheight() {
    return g_rowheight;
}

// Turns the hex text made by projectview_dragdescription back into a record. The text may come
// from any drag source, so the address is just looked up in g_drags and is not dereferenced;
// "7f20" yields a record if one lives at 0x7f20, otherwise null.
t_object *projectview_dragfromstring(const juce::String &text) {
    if (text.isEmpty() || !text.containsOnly("0123456789abcdefABCDEF")) return nullptr;
    auto *d = reinterpret_cast<t_object *>(static_cast<t_ptr_uint>(text.getHexValue64()));
    return g_drags.count(d) ? d : nullptr;
}

// ProjectViewComponent.

ProjectViewComponent::ProjectViewComponent(t_projectview *box, t_object *patcherview)
    : tree_(new juce::TreeView), root_(nullptr), box_(box), patcherview_(patcherview),
      model_(box ? box->model : nullptr) {
    // A hidden root with no category: the tree needs a single root item, and hiding it makes the
    // category headers the top rows. The model is the one the box had at this moment.
    root_ = new ProjectCategoryHeaderItem(this, model_, nullptr, true);
    addAndMakeVisible(tree_);
    tree_->setRootItem(root_);
    tree_->setRootItemVisible(false);
    tree_->setDefaultOpenness(true);
    tree_->setIndentSize(kIndent);
    // A hidden root still has to be open, or the headers beneath it wouldn't show.
    root_->setOpen(true);
    setWantsKeyboardFocus(false);
    rebuild();
}

ProjectViewComponent::~ProjectViewComponent() {
    forgetmodel(); // taking the rows down tells the model nothing
    // The tree doesn't own its root item, so it must let go of it before the item is deleted.
    tree_->setRootItem(nullptr);
    delete root_;
    delete tree_;
    // Null after forgetbox, when the box is going away and its list must not be touched.
    if (!box_) return;
    std::erase(*box_->shown, this);
    // Deleting the newest component hands its role to the last one left: with A and B shown,
    // deleting B makes A current, while deleting A leaves B as it is.
    if (box_->component == this) {
        box_->component = box_->shown->empty() ? nullptr : box_->shown->back();
        box_->root = box_->component ? &box_->component->rootitem() : nullptr;
    }
}

// Called by projectview_free. It leaves the rows on screen but without box or model, so later
// clicks, drags and repaints ask nobody.
void ProjectViewComponent::forgetbox() {
    box_ = nullptr;
    forgetmodel();
}

// Each row keeps its own copy of the model pointer, so all of them have to be cleared along with
// the component's. The casts rely on the shape rebuild creates: headers under the root,
// ProjectItem rows under the headers.
void ProjectViewComponent::forgetmodel() {
    model_ = nullptr;
    root_->forget();
    for (int i = 0; i < root_->getNumSubItems(); ++i) {
        auto *header = static_cast<ProjectCategoryHeaderItem *>(root_->getSubItem(i));
        header->forget();
        for (int j = 0; j < header->getNumSubItems(); ++j)
            static_cast<ProjectItem *>(header->getSubItem(j))->forget();
    }
}

void ProjectViewComponent::resized() {
    tree_->setBounds(getLocalBounds());
}

// Sees keys the tree didn't use, as JUCE passes them up to the parent. A selected header fails the
// cast, so delete works on item rows alone. Returning false lets the key travel on even after a
// deletion request.
bool ProjectViewComponent::keyPressed(const juce::KeyPress &key) {
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        if (auto *item = dynamic_cast<ProjectItem *>(tree_->getSelectedItem(0))) item->askdelete();
    return false;
}

// Throws away all rows and asks the model again. Rows hold a category reference and an index, so
// they go stale when the model changes. The model is told the selection before the rows go, and is
// asked to restore it once the new ones exist.
void ProjectViewComponent::rebuild() {
    auto *selected = dynamic_cast<ProjectItem *>(tree_->getSelectedItem(0));
    // Worked out now, since clearSubItems deletes the selected row and the pointer can't be used
    // after it.
    const bool hadselection = selected && model_;
    if (hadselection)
        object_method(model_, sym("regenerate_cacheselection"), selected->category(),
                      selected->index());
    root_->clearSubItems();
    if (model_) {
        // The model gives a count, then one opaque reference per position. With 2 categories of 3
        // and 0 items the tree gets two headers, the first with rows 0 to 2 and the second empty.
        const t_atom_long n = ask_long(model_, "getnumcategories");
        for (t_atom_long i = 0; i < n; ++i) {
            void *category = object_method(model_, sym("getcategoryreference"), i);
            auto *header = new ProjectCategoryHeaderItem(this, model_, category, false);
            root_->addSubItem(header);
            const t_atom_long items =
                as_long(object_method(model_, sym("getnumitemsforcategory"), category));
            for (t_atom_long j = 0; j < items; ++j)
                header->addSubItem(new ProjectItem(this, model_, category, j));
        }
    }
    if (hadselection) object_method(model_, sym("regenerate_restoreselection"));
    tree_->repaint();
}

void ProjectViewComponent::restoreselection(t_atom_long category, t_atom_long index) {
    // The selection may be older than the rows, so a position that no longer exists is ignored.
    // With 3 headers the valid categories are 0 to 2.
    if (category < 0 || index < 0 || category >= root_->getNumSubItems()) return;
    juce::TreeViewItem *header = root_->getSubItem(static_cast<int>(category));
    if (index >= header->getNumSubItems()) return;
    // The second true deselects the other rows first, which keeps the selection to one row.
    header->getSubItem(static_cast<int>(index))->setSelected(true, true);
}

void ProjectViewComponent::deselect() {
    tree_->clearSelectedItems();
}

// The rows' shared answers.

juce::var projectview_dragdescription(ProjectViewComponent *owner, t_object *model, void *category,
                                      t_atom_long index) {
    t_projectview *box = owner->box();
    if (!box || !model) return {};
    t_object *drag = box_drag(box);
    t_symbol *name = nullptr, *role = nullptr;
    if (!drag ||
        !as_long(object_method(model, sym("getdragdescription"), category, index, &name, &role)))
        return {};
    // Role and name go on the box, where the drag record's matchdragrole and getitemstring look
    // them up. They must be set before the drag begins, and the next drag from this box overwrites
    // them.
    object_attr_setsym(&box->b.b_ob, sym("dragrole"), role ? role : gensym(""));
    object_method(&box->b.b_ob, sym("setname"), name ? name : gensym(""));
    // A 64-bit address takes at most 16 hex digits, so 32 characters leave room for the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<t_ptr_uint>(drag)));
    return juce::String(text);
}

// ProjectCategoryHeaderItem.

ProjectCategoryHeaderItem::ProjectCategoryHeaderItem(ProjectViewComponent *owner, t_object *model,
                                                     void *category, bool isroot)
    : owner_(owner), model_(model), category_(category), isroot_(isroot) {}

juce::String ProjectCategoryHeaderItem::title() const {
    t_symbol *name = nullptr;
    if (model_) object_method(model_, sym("getcategoryheadername"), category_, &name);
    return juce::String::fromUTF8(name ? name->s_name : "");
}

namespace {

// Shared by the header row and its open/close button, so the two areas look like one continuous
// bar.
void paint_headerbar(juce::Graphics &g, juce::Rectangle<float> area, bool selected) {
    g.setGradientFill(juce::ColourGradient::vertical(
        selected ? kHeaderSelectedTop : kHeaderTop, area.getY(),
        selected ? kHeaderSelectedBottom : kHeaderBottom, area.getBottom()));
    g.fillRect(area);
    g.setColour(kHeaderBottom.darker(0.2f));
    // The line sits on the last pixel row inside the area: y = 21 for a bar 22 high from 0.
    g.drawHorizontalLine(static_cast<int>(area.getBottom()) - 1, area.getX(), area.getRight());
}

} // namespace

void ProjectCategoryHeaderItem::paintItem(juce::Graphics &g, int width, int height) {
    paint_headerbar(
        g, juce::Rectangle<float>(0, 0, static_cast<float>(width), static_cast<float>(height)),
        isSelected());
    g.setColour(isSelected() ? juce::Colours::white : juce::Colours::black);
    g.setFont(juce::Font("Arial", 13.f, juce::Font::bold));
    g.drawText(title(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void ProjectCategoryHeaderItem::paintOpenCloseButton(juce::Graphics &g,
                                                     const juce::Rectangle<float> &area,
                                                     juce::Colour, bool) {
    paint_headerbar(g, area, isSelected());
    // The smaller side sets the size, so the triangle fits in any area: 25 by 22 gives 8.8. It
    // points down when the header is open and right when closed.
    const float side = std::min(area.getWidth(), area.getHeight()) * 0.4f;
    const juce::Point<float> c = area.getCentre();
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle(c.x - side / 2, c.y - side / 3, c.x + side / 2, c.y - side / 3, c.x,
                             c.y + side / 2);
    else
        triangle.addTriangle(c.x - side / 3, c.y - side / 2, c.x - side / 3, c.y + side / 2,
                             c.x + side / 2, c.y);
    g.setColour(isSelected() ? juce::Colours::white : kTriangle);
    g.fillPath(triangle);
}

// A plain click is reported to the model. A popup click asks the model for a menu, shows it and
// sends back the index chosen.
void ProjectCategoryHeaderItem::itemClicked(const juce::MouseEvent &e) {
    if (!model_) return;
    if (!e.mods.isPopupMenu()) {
        object_method(model_, sym("headeritemclicked"), category_);
        return;
    }
    t_atom_long count = 0;
    t_symbol **items = nullptr;
    object_method(model_, sym("getheadercontextualmenu"), category_, &count, &items);
    t_atom_long chosen = popup(owner_, count, items, e.getScreenPosition());
    // The array is allocated by the model and released here; the result is an index, so the array
    // isn't needed after the menu closes.
    if (items) sysmem_freeptr(items);
    if (chosen != -1 && model_)
        object_method(model_, sym("headercontextualmenuresult"), category_, chosen);
}

void ProjectCategoryHeaderItem::itemSelectionChanged(bool on) {
    // Headers report being selected but not losing the selection, unlike item rows.
    if (on && model_) object_method(model_, sym("headeritemselected"), category_);
}

juce::var ProjectCategoryHeaderItem::getDragSourceDescription() {
    return projectview_dragdescription(owner_, model_, category_, itemindex_);
}

bool ProjectCategoryHeaderItem::isInterestedInFileDrag(const juce::StringArray &files) {
    return ask_files(model_, "candropfiles", category_, index(), files) != 0;
}

void ProjectCategoryHeaderItem::filesDropped(const juce::StringArray &files, int) {
    // The model does the work and answers nonzero if it took the files; the tree is rebuilt just
    // then. Rebuilding deletes this header, so nothing may follow the call.
    if (ask_files(model_, "dropfiles", category_, index(), files)) owner_->rebuild();
}

bool ProjectCategoryHeaderItem::isInterestedInDragSource(
    const juce::DragAndDropTarget::SourceDetails &d) {
    return ask_drag(model_, "acceptsdrag", category_, itemindex_, d.description) != 0;
}

void ProjectCategoryHeaderItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int) {
    if (ask_drag(model_, "dragdrop", category_, index(), d.description)) owner_->rebuild();
}

// ProjectItem.

ProjectItem::ProjectItem(ProjectViewComponent *owner, t_object *model, void *category,
                         t_atom_long index)
    : owner_(owner), model_(model), category_(category), index_(index) {}

// The row background is painted before the transparency layer begins, so the fading of an implicit
// item touches its icon and text but not the stripe or selection colour.
void ProjectItem::paintItem(juce::Graphics &g, int width, int height) {
    t_symbol *name = nullptr, *kind = nullptr;
    t_atom_long flags = 0;
    if (model_)
        object_method(model_, sym("getitemincategory"), category_, index_, &name, &kind, &flags);
    const bool chosen = isSelected();
    // Stripes follow the position under the header, so each category starts again with the tinted
    // colour at row 0.
    g.setColour(chosen ? kSelectedRow : (getIndexInParent() % 2 ? juce::Colours::white : kEvenRow));
    g.fillRect(0, 0, width, height);
    const bool implicit = !(flags & kItemExplicit);
    if (implicit) g.beginTransparencyLayer(0.7f);
    // A missing or empty kind falls back to the "file" icon.
    juce::Image icon = icon_image(kind && *kind->s_name ? kind : gensym("file"));
    if (icon.isValid()) g.drawImageAt(icon, kIconX, kIconY);
    juce::Colour text = chosen ? juce::Colours::white : juce::Colours::black;
    if (flags & kItemMissing) text = juce::Colours::red;
    // Tested after kItemMissing, so an item with both flags shows the changed colour and not red.
    if (flags & kItemLocalChanged) text = chosen ? juce::Colours::yellow : juce::Colours::green;
    g.setColour(text);
    int style = juce::Font::plain;
    if (flags & kItemToplevel) style |= juce::Font::bold;
    // Styles add up: a toplevel item that isn't local is bold italic. With no model flags stays 0,
    // which draws as implicit and italic.
    if (!(flags & kItemLocal)) style |= juce::Font::italic;
    g.setFont(juce::Font("Arial", 13.f, style));
    juce::String label = juce::String::fromUTF8(name ? name->s_name : "");
    if (implicit) label += " (implicit)";
    g.drawText(label, kTextX, 0, std::max(0, width - kTextX), height,
               juce::Justification::centredLeft, true);
    if (implicit) g.endTransparencyLayer();
}

void ProjectItem::itemClicked(const juce::MouseEvent &e) {
    if (!model_) return;
    if (!e.mods.isPopupMenu()) {
        object_method(model_, sym("categoryitemclicked"), category_, index_);
        return;
    }
    t_atom_long count = 0;
    t_symbol **items = nullptr;
    object_method(model_, sym("getcontextualmenu"), category_, index_, &count, &items);
    t_atom_long chosen = popup(owner_, count, items, e.getScreenPosition());
    if (items) sysmem_freeptr(items);
    if (chosen != -1 && model_)
        object_method(model_, sym("contextualmenuresult"), category_, index_, chosen);
}

void ProjectItem::itemDoubleClicked(const juce::MouseEvent &) {
    if (model_) object_method(model_, sym("categoryitemdoubleclicked"), category_, index_);
}

// Losing the selection is reported as a null category with index 0. JUCE deselects the old row
// before it selects the new one, so after a move the model is left with the new row.
void ProjectItem::itemSelectionChanged(bool on) {
    if (!model_) return;
    if (on)
        object_method(model_, sym("categoryitemselected"), category_, index_);
    else
        object_method(model_, sym("categoryitemselected"), nullptr, static_cast<t_atom_long>(0));
}

juce::String ProjectItem::getTooltip() {
    const char *text = nullptr;
    // The model lends a C string, which is copied into a juce::String before returning.
    if (model_) object_method(model_, sym("getitempathname"), category_, index_, &text);
    return juce::String::fromUTF8(text ? text : "");
}

juce::var ProjectItem::getDragSourceDescription() {
    return projectview_dragdescription(owner_, model_, category_, index_);
}

bool ProjectItem::isInterestedInFileDrag(const juce::StringArray &files) {
    return ask_files(model_, "candropfiles", category_, index_, files) != 0;
}

void ProjectItem::filesDropped(const juce::StringArray &files, int) {
    // As with headers, an accepted drop rebuilds the tree and deletes this row, so the call comes
    // last.
    if (ask_files(model_, "dropfiles", category_, index_, files)) owner_->rebuild();
}

bool ProjectItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &d) {
    return ask_drag(model_, "acceptsdrag", category_, index_, d.description) != 0;
}

// Has the model remember the selection, drops, then has it restored. The restore also runs when
// the model refuses the drop, because the selection was cleared before asking.
void ProjectItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &d, int) {
    if (!model_) return;
    auto *current = dynamic_cast<ProjectItem *>(owner_->tree().getSelectedItem(0));
    if (current) {
        object_method(model_, sym("regenerate_cacheselection"), current->category(),
                      current->index());
        // With nothing selected, the rebuild below skips its own caching and restoring, so the
        // selection cached here isn't replaced.
        owner_->deselect();
    }
    // The rebuild may delete this item: what it needs is copied first.
    ProjectViewComponent *owner = owner_;
    t_object *model = model_;
    if (ask_drag(model, "dragdrop", category_, index_, d.description)) owner->rebuild();
    // current is tested for null and not dereferenced, as its row may have been deleted by the
    // rebuild.
    if (current) object_method(model, sym("regenerate_restoreselection"));
}

void ProjectItem::askdelete() {
    if (model_) object_method(model_, sym("deleteitem"), category_, index_);
}

// Registers both box and drag classes along with the fallback model's class; call_once makes
// repeated calls harmless.
void projectview_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("projectview", as_method(projectview_new), as_method(projectview_free),
                      sizeof(t_projectview), nullptr, ATOM_LISTARGS, 0);
        // Has new boxes receive their saved attributes as a dictionary, which projectview_new
        // reads with object_dictionaryarg.
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(projectview_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_ignore), "freepatcherview", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_patchervis), "patcherview_vis", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_patcherinvis), "patcherview_invis", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_notify), "notify", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_size), "size", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(projectview_refresh), "refresh", 0);
        class_addmethod(c, as_method(projectview_getname), "getname", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_setname), "setname", ATOM_CCALL, 0);
        class_addmethod(c, as_method(projectview_restoreselection), "restoreselection", ATOM_CCALL,
                        0);
        class_addmethod(c, as_method(projectview_deselect), "deselect", 0);
        projectview_addattrs(c);
        class_register(sym("box"), c);
        g_class = c;

        t_class *d = class_new("pv_drag", as_method(pvdrag_new), as_method(pvdrag_free),
                               sizeof(t_pvdrag), nullptr, ATOM_CCALL, 0);
        class_addmethod(d, as_method(pvdrag_getsource), "getsource", ATOM_CCALL, 0);
        class_addmethod(d, as_method(pvdrag_getitemstring), "getitemstring", ATOM_CCALL, 0);
        class_addmethod(d, as_method(pvdrag_matchdragrole), "matchdragrole", ATOM_CCALL, 0);
        // Registered under "nobox" because a drag record is a plain object and not something
        // placed in a patcher.
        class_register(sym("nobox"), d);
        g_dragclass = d;

        pv_fakedata_initclass();
    });
}
