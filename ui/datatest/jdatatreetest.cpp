// the "jdatatreetest" box: a data tree of the contents of the first default folder, whose
// callbacks post what they are asked and told.
#include <string>

#include "runtime/host/nativecall.h"
#include "ui/datatest/datatest.h"
#include "ui/datatree/jdatatree.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr long kBoxFlags = 0x43;
constexpr t_fourcc kFolderType = 0x666f6c64; // "fold"

struct t_jdatatreetest {
    t_jbox b;
    t_jdatatree *tree;
    t_jdatatreeitem *root;
};

// What an item's data holds: the folder it names, 0 for a file.
struct ItemData {
    t_pathid folder;
};

t_class *g_class = nullptr;

const char *item_name(t_jdatatreeitem *item) {
    return item->name->s_name;
}

bool hidden(const char *name) {
    return name[0] == '.';
}

t_jdatatreeitem *make_item(t_jdatatreetest *x, const char *name, t_pathid folder) {
    t_jdatatreeitem *item = jdatatreeitem_new(gensym(name), new ItemData{folder});
    if (item) object_attach_byptr_register(x, item, gensym("nobox"));
    return item;
}

// One item per visible entry of the folder, folders filled in turn.
void fill(t_jdatatreetest *x, t_jdatatreeitem *parent, t_pathid folder) {
    t_folderiter *entries = path_openfolder(folder);
    if (!entries) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(entries, &type, name, 0)) {
        if (hidden(name)) continue;
        t_pathid sub = 0;
        bool isfolder = type == kFolderType && path_getpath(folder, name, &sub) == 0;
        t_jdatatreeitem *item = make_item(x, name, isfolder ? sub : 0);
        if (!item) continue;
        jdatatree_addchild(parent, item);
        if (isfolder) fill(x, item, sub);
    }
    path_closefolder(entries);
}

bool has_visible(t_pathid folder) {
    t_folderiter *entries = folder ? path_openfolder(folder) : nullptr;
    if (!entries) return false;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    bool found = false;
    while (!found && path_foldernextfile(entries, &type, name, 0))
        found = !hidden(name);
    path_closefolder(entries);
    return found;
}

t_pathid first_default_folder() {
    t_symbol *list = gensym("__pathlist_default__");
    auto **head = list->s_thing ? reinterpret_cast<t_pathnode **>(list->s_thing) : nullptr;
    return head && *head ? (*head)->pn_id : 0;
}

void on_openclose(t_object *, t_jdatatreeitem *item, char open) {
    post("jdatatreetest: openclose callback for %s (%d)", item_name(item), open);
}

void on_click(t_object *, t_jdatatreeitem *item, int x, int y) {
    post("jdatatreetest: click callback for %s (%d %d)", item_name(item), x, y);
}

void on_dblclick(t_object *, t_jdatatreeitem *item, int x, int y) {
    post("jdatatreetest: dblclick callback for %s (%d %d)", item_name(item), x, y);
}

void on_select(t_object *, t_jdatatreeitem *item, char selected) {
    post("jdatatreetest: select callback for %s (%d)", item_name(item), selected);
}

void on_textcolor(t_object *, t_jdatatreeitem *item, t_jrgba *colour) {
    std::string name = item_name(item);
    post("jdatatreetest: gettextcolor callback for %s (%d)", item_name(item), 0);
    if (name == "child1") *colour = {1, 0, 0, 1};
    if (name == "child2") *colour = {0, 0, 1, 0.5};
}

void on_textstyle(t_object *owner, t_jdatatreeitem *item, int *style, int *justification) {
    auto *x = reinterpret_cast<t_jdatatreetest *>(owner);
    post("jdatatreetest: gettextstyle callback for %s (%d)", item_name(item), *style);
    if (item == x->root) {
        *style = juce::Font::bold;
        *justification = juce::Justification::centred;
    } else if (std::string(item_name(item)) == "child3") {
        *style = juce::Font::italic | juce::Font::underlined;
        *justification = juce::Justification::right;
    }
}

void on_subitems(t_object *, t_jdatatreeitem *item, char *has) {
    post("jdatatreetest: subitem callback for %s", item_name(item));
    auto *data = static_cast<ItemData *>(item->data);
    *has = data && has_visible(data->folder) ? 1 : 0;
}

void *jdatatreetest_showroot(t_jdatatreetest *x, t_atom_long show) {
    if (x->tree->component) x->tree->component->setRootItemVisible(show != 0);
    return nullptr;
}

// An item is going: its data goes with it.
void *jdatatreetest_notify(t_jdatatreetest *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    if (msg != gensym("free") || !sender || object_classname(sender) != gensym("jdatatreeitem"))
        return nullptr;
    auto *item = static_cast<t_jdatatreeitem *>(sender);
    object_detach_byptr(x, item);
    delete static_cast<ItemData *>(item->data);
    item->data = nullptr;
    post("jdatatreetest: free called for %s", item_name(item));
    if (item == x->root) x->root = nullptr;
    return nullptr;
}

void *jdatatreetest_newpatcherview(t_jdatatreetest *x, t_object *view) {
    if (view) jdatatree_attachview(x->tree, view);
    return nullptr;
}

void *jdatatreetest_freepatcherview(t_jdatatreetest *x, t_object *) {
    jdatatree_detachview(x->tree);
    return nullptr;
}

void *jdatatreetest_nothing(t_jdatatreetest *) {
    return nullptr;
}

void *jdatatreetest_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_jdatatreetest *>(object_alloc(g_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->tree = jdatatree_new();
    x->tree->owner = &x->b.b_ob;
    x->tree->callbacks = {on_openclose, on_click,     on_dblclick, on_select,  nullptr,
                          on_textstyle, on_textcolor, nullptr,     on_subitems};
    t_pathid folder = first_default_folder();
    char full[MAX_PATH_CHARS] = "";
    path_topathname(folder, "", full);
    std::string name = full;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name =
        name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    x->root = make_item(x, name.empty() ? "/" : name.c_str(), folder);
    if (x->root) fill(x, x->root, folder);
    jdatatree_setroot(x->tree, x->root);
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void jdatatreetest_free(t_jdatatreetest *x) {
    jbox_free(&x->b);
    object_free(x->tree);
}

} // namespace

void jdatatreetest_initclass() {
    if (g_class) return;
    t_class *c =
        class_new("jdatatreetest", as_method(jdatatreetest_new), as_method(jdatatreetest_free),
                  static_cast<t_atom_long>(sizeof(t_jdatatreetest)), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 200. 200.");
    class_addmethod(c, as_method(jdatatreetest_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jdatatreetest_freepatcherview), "freepatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jdatatreetest_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jdatatreetest_showroot), "showroot", ATOM_LONG, 0);
    class_addmethod(c, as_method(jdatatreetest_nothing), "paint", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    g_class = c;
}
