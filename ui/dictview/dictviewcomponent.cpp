// dictionary view component: the tree of a dictionary viewer, how a dictionary's entries become
// its branches and leaves, and how they are drawn.
#include <cstdio>
#include <string>

#include "ui/dictview/dictview.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_atomtext.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns a dictionary into tree items and paints them. A rebuild clears the root and walks the keys
// in order: values become leaves, while nested dictionaries and lists holding objects become
// branches, filled by functions that call one another recursively. The whole tree is built at once
// and leaves copy their atoms, so painting does not read the dictionary again.
constexpr int kDictviewIndent = 24;
constexpr size_t kDictviewMaxValue = 511;
const juce::Colour kDictviewSelected(250, 243, 246);
const juce::Colour kDictviewTriangle(60, 60, 60);

juce::Font dictview_font(int styles) {
    return juce::Font("Arial", 13.0f, styles);
}

// gensym gives one symbol per text, so comparing pointers compares class names. A null object
// matches no class.
bool dictview_is(t_object *o, const char *classname) {
    return o && object_classname(o) == gensym(classname);
}

// The buffer atom_gettext hands back is freed here once its text is copied; no text gives an empty
// string.
std::string dictview_atomtext(const t_atom &a) {
    t_atom copy = a;
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(1, &copy, &size, &text, ATOM_GETTEXT_SYM_RAW);
    std::string s = text ? text : "";
    if (text) sysmem_freeptr(text);
    return s;
}

// The background over the whole row, indentation included.
void dictview_rowbackground(juce::TreeViewItem &item, juce::Graphics &g, int width, int height) {
    // JUCE puts the origin right of the indentation, so the fill starts at -indent. With an indent
    // of 24 and a width of 200 it covers x from -24 to 200.
    const int indent = item.getItemPosition(false).getX();
    g.setColour(item.isSelected() ? kDictviewSelected : juce::Colours::white);
    g.fillRect(-indent, 0, width + indent, height);
}

void dictview_addlist(juce::TreeViewItem *parent, const std::string &key, t_atom_long argc,
                      t_atom *argv);

// A null object still gets a leaf, and an object of an unhandled class gets one with its class
// name in angle brackets. The parent item owns what addSubItem is given.
void dictview_addobject(juce::TreeViewItem *parent, const std::string &key, t_object *o) {
    if (!o) {
        t_atom a;
        atom_setsym(&a, gensym("<empty>"));
        parent->addSubItem(new LeafItem(key, {a}));
    } else if (dictview_is(o, "dictionary")) {
        auto *b = new BranchItem(key);
        parent->addSubItem(b);
        dictview_addentries(b, reinterpret_cast<t_dictionary *>(o));
    } else if (dictview_is(o, "atomarray")) {
        t_atom_long n = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(o), &n, &atoms);
        dictview_addlist(parent, key, n, atoms);
    } else {
        const std::string shown = "<" + std::string(object_classname(o)->s_name) + ">";
        t_atom a;
        atom_setsym(&a, gensym(shown.c_str()));
        parent->addSubItem(new LeafItem(key, {a}));
    }
}

// Without objects the list is one leaf; otherwise a branch "key (n)" of its atoms by position.
void dictview_addlist(juce::TreeViewItem *parent, const std::string &key, t_atom_long argc,
                      t_atom *argv) {
    bool objects = false;
    for (t_atom_long i = 0; i < argc; ++i)
        objects = objects || atom_gettype(argv + i) == ATOM_OBJ;
    if (!objects) {
        // An empty list lands here too and gives a leaf without value text. The vector copies the
        // atoms, as argv may point into an atomarray.
        parent->addSubItem(new LeafItem(key, std::vector<t_atom>(argv, argv + argc)));
        return;
    }
    auto *b = new BranchItem(key + " (" + std::to_string(argc) + ")");
    parent->addSubItem(b);
    // Atoms of other types get no row but still count in the position and the total. A list "a" of
    // 7, a dictionary and foo gives the branch "a (3)" holding leaf "1: 7", branch "2" and leaf
    // "3: foo".
    for (t_atom_long i = 0; i < argc; ++i) {
        const std::string position = std::to_string(i + 1);
        const t_atom_long type = atom_gettype(argv + i);
        if (type == ATOM_LONG || type == ATOM_FLOAT || type == ATOM_SYM)
            b->addSubItem(new LeafItem(position, {argv[i]}));
        else if (type == ATOM_OBJ)
            dictview_addobject(b, position, static_cast<t_object *>(atom_getobj(argv + i)));
    }
}

// A string entry is shown by its text: reading it as an atom would turn it into a symbol.
void dictview_addvalue(juce::TreeViewItem *parent, t_dictionary *d, t_symbol *key) {
    const std::string name = key->s_name;
    if (dictionary_entryisstring(d, key)) {
        const char *text = nullptr;
        dictionary_getstring(d, key, &text);
        t_atom a;
        atom_setsym(&a, gensym(text ? text : ""));
        parent->addSubItem(new LeafItem(name, {a}));
        return;
    }
    t_atom a;
    if (dictionary_getatom(d, key, &a) != VEK_ERR_NONE) return;
    const t_atom_long type = atom_gettype(&a);
    if (type == ATOM_LONG || type == ATOM_FLOAT || type == ATOM_SYM) {
        parent->addSubItem(new LeafItem(name, {a}));
        return;
    }
    // An object of another class is reported and gets no row here, unlike inside a list, where
    // dictview_addobject shows its class name.
    t_object *o = type == ATOM_OBJ ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
    if (dictview_is(o, "dictionary") || dictview_is(o, "atomarray"))
        dictview_addobject(parent, name, o);
    else if (o)
        error("unknown dictionary element type %s", object_classname(o)->s_name);
}

} // namespace

void dictview_addentries(juce::TreeViewItem *parent, t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i)
        dictview_addvalue(parent, d, keys[i]);
    if (keys) dictionary_freekeys(d, n, keys);
}

void BranchItem::paintItem(juce::Graphics &g, int width, int height) {
    dictview_rowbackground(*this, g, width, height);
    g.setColour(juce::Colours::black);
    g.setFont(dictview_font(juce::Font::plain));
    g.drawText(juce::String::fromUTF8(name.c_str()), 5, 0, width - 5, height,
               juce::Justification::centredLeft, false);
}

void BranchItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                      juce::Colour, bool) {
    g.setColour(isSelected() ? kDictviewSelected : juce::Colours::white);
    g.fillRect(area);
    // Open points down, closed points right. In a 20 by 20 area s is 7, so the open triangle is 14
    // wide and 7 high.
    const float s = std::min(area.getWidth(), area.getHeight()) * 0.35f;
    const juce::Point<float> c = area.getCentre();
    juce::Path p;
    if (isOpen())
        p.addTriangle(c.x - s, c.y - s / 2, c.x + s, c.y - s / 2, c.x, c.y + s / 2);
    else
        p.addTriangle(c.x - s / 2, c.y - s, c.x - s / 2, c.y + s, c.x + s / 2, c.y);
    g.setColour(kDictviewTriangle);
    g.fillPath(p);
}

std::string LeafItem::valueText() const {
    std::string s;
    for (const t_atom &a : content)
        s += (s.empty() ? "" : " ") + dictview_atomtext(a);
    // The limit holds for a lone atom; a list of several atoms keeps its full text.
    if (content.size() == 1 && s.size() > kDictviewMaxValue) s.resize(kDictviewMaxValue);
    return s;
}

void LeafItem::paintItem(juce::Graphics &g, int w, int h) {
    dictview_rowbackground(*this, g, w, h);
    g.setColour(juce::Colours::black);
    const juce::String key = juce::String::fromUTF8((name + ": ").c_str());
    const juce::Font plain = dictview_font(juce::Font::plain);
    const juce::Font bold = dictview_font(juce::Font::bold);
    const int keywidth = plain.getStringWidth(key);
    g.setFont(plain);
    g.drawText(key, 5, 0, keywidth, h, juce::Justification::centredLeft, false);
    const juce::String value = juce::String::fromUTF8(valueText().c_str());
    const int valuewidth = bold.getStringWidth(value);
    g.setFont(bold);
    g.drawText(value, 5 + keywidth + 5, 0, valuewidth, h, juce::Justification::centredLeft, false);
    // This is the right edge of the value as drawn above, and getItemWidth returns it from now on.
    // Before the first paint width is -1, which JUCE takes as the full width of the tree.
    width = valuewidth + keywidth + 10;
}

DictionaryViewComponent::DictionaryViewComponent() {
    setName("dict.view");
    tree.setIndentSize(kDictviewIndent);
    tree.setDefaultOpenness(false);
    tree.setRootItem(&root);
    tree.setRootItemVisible(false);
    // Items are closed by default and the root row is hidden, so without this the tree would show
    // nothing.
    root.setOpen(true);
    addAndMakeVisible(tree);
}

DictionaryViewComponent::~DictionaryViewComponent() {
    // The tree does not own its root item and must let go of it before the members are destroyed.
    tree.setRootItem(nullptr);
}

// clearSubItems deletes the old items, so pointers to branches or leaves do not survive a rebuild.
void DictionaryViewComponent::rebuild(t_dictionary *d) {
    root.clearSubItems();
    if (d) dictview_addentries(&root, d);
    root.treeHasChanged();
    tree.getViewport()->setViewPosition(0, 0);
}
