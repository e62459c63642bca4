// data tree components: the tree view of a data tree and its items, painted as the client's
// callbacks say and reporting openings, clicks and selections to them.
#include "ui/datatree/jdatatree.h"

#include "runtime/host/nativecall.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kItemHeight = 20;
constexpr float kFontHeight = 14.0f;
const juce::Colour kOddRow = juce::Colour(240, 255, 240).withAlpha(0.5f);
const juce::Colour kSelected = juce::Colour(176, 224, 230).withAlpha(0.5f);

} // namespace

DataTreeComponent::DataTreeComponent(t_jdatatree &tree) : tree_(tree) {}

// The root item goes with the view, and every item with it.
DataTreeComponent::~DataTreeComponent() {
    juce::TreeViewItem *root = getRootItem();
    setRootItem(nullptr);
    delete root;
}

DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem *item)
    : item_(item), name_(item->name) {
    setLinesDrawnForSubItems(true);
}

DataTreeItemComponent::~DataTreeItemComponent() {
    post("deleting %s", name_->s_name);
    clearSubItems();
    object_method(item_, gensym("free_cb"));
}

const t_datatree_callbacks *DataTreeItemComponent::callbacks() const {
    auto *view = dynamic_cast<DataTreeComponent *>(getOwnerView());
    return view ? &view->callbacks() : nullptr;
}

t_object *DataTreeItemComponent::owner() const {
    auto *view = dynamic_cast<DataTreeComponent *>(getOwnerView());
    return view ? view->tree().owner : nullptr;
}

bool DataTreeItemComponent::mightContainSubItems() {
    const t_datatree_callbacks *c = callbacks();
    if (!c || !c->subitems) return getNumSubItems() > 0;
    char has = 0;
    c->subitems(owner(), item_, &has);
    return has != 0;
}

void DataTreeItemComponent::itemOpennessChanged(bool isNowOpen) {
    const t_datatree_callbacks *c = callbacks();
    if (c && c->openness) c->openness(owner(), item_, isNowOpen ? 1 : 0);
}

void DataTreeItemComponent::itemClicked(const juce::MouseEvent &e) {
    const t_datatree_callbacks *c = callbacks();
    if (c && c->click) c->click(owner(), item_, e.x, e.y);
}

void DataTreeItemComponent::itemDoubleClicked(const juce::MouseEvent &e) {
    const t_datatree_callbacks *c = callbacks();
    if (c && c->doubleclick) c->doubleclick(owner(), item_, e.x, e.y);
}

void DataTreeItemComponent::itemSelectionChanged(bool isNowSelected) {
    const t_datatree_callbacks *c = callbacks();
    if (c && c->selection) c->selection(owner(), item_, isNowSelected ? 1 : 0);
}

int DataTreeItemComponent::getItemHeight() const {
    return kItemHeight;
}

juce::String DataTreeItemComponent::getUniqueName() const {
    return juce::String::fromUTF8(name_->s_name);
}

// Black left-aligned name unless the callbacks say otherwise.
DataTreeItemComponent::Look DataTreeItemComponent::look() {
    Look out{juce::String::fromUTF8(name_->s_name), juce::Colours::black, 0,
             juce::Justification::left};
    const t_datatree_callbacks *c = callbacks();
    if (!c) return out;
    if (c->colour) {
        t_jrgba colour = {0, 0, 0, 1};
        c->colour(owner(), item_, &colour);
        out.colour = juce::Colour::fromFloatRGBA(
            static_cast<float>(colour.red), static_cast<float>(colour.green),
            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
    }
    if (c->style) c->style(owner(), item_, &out.style, &out.justification);
    if (c->text) {
        char *text = nullptr;
        int size = 0;
        c->text(owner(), item_, &text, &size);
        if (text) {
            out.text = juce::String::fromUTF8(text);
            sysmem_freeptr(text);
        }
    }
    return out;
}

void DataTreeItemComponent::paintItem(juce::Graphics &g, int width, int) {
    const t_datatree_callbacks *c = callbacks();
    if (c && c->custompaint) return;
    Look l = look();
    if (getRowNumberInTree() % 2) {
        g.setColour(kOddRow);
        g.fillRect(0, 0, width, kItemHeight);
    }
    if (isSelected()) {
        g.setColour(kSelected);
        g.fillRect(0, 0, width, kItemHeight);
    }
    g.setFont(juce::Font("Arial", kFontHeight, l.style));
    g.setColour(l.colour);
    g.drawText(l.text, 0, 0, width, kItemHeight, juce::Justification(l.justification), true);
}
