// the colour cell of a data view: a swatch of the cell's colour over a checkerboard, changed in
// the colour panel or by dropping a colour on it; every change is sent as four floats.
#include "patcher/jdrag.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kFrameInset = 4;
constexpr int kSquare = 10; // checkerboard squares
constexpr t_atom_long kColourAtoms = 4;
const juce::Colour kFill(216, 216, 216);
const juce::Colour kOpenTop(136, 136, 136);
const juce::Colour kOpenBottom(221, 221, 221);
const juce::Colour kFrame(128, 128, 128);
const juce::Colour kChecker(221, 221, 221);
const juce::Colour kDragFrame = juce::Colour(0, 0, 139).withAlpha(0.5f);

bool no_panel(ColorCustomComponent &, const t_jrgba &) {
    return false;
}
void no_show(ColorCustomComponent &, const t_jrgba &) {}
void no_close(ColorCustomComponent &) {}

const t_colorcell_panelhooks kNoPanel = {no_panel, no_show, no_close};
t_colorcell_panelhooks g_panel = kNoPanel;

t_jrgba rgba_of(juce::Colour c) {
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
}

// The drag the description names when it carries attributes or colours.
t_jdrag *colour_drag(const juce::var &description) {
    t_jdrag *drag = jdrag_fromstring(description.toString().toRawUTF8());
    if (!drag) return nullptr;
    bool wanted = jdrag_matchdragrole(drag, gensym("attribute"), 1) ||
                  jdrag_matchdragrole(drag, gensym("color"), 1);
    return wanted ? drag : nullptr;
}

} // namespace

void colorcell_setpanelhooks(const t_colorcell_panelhooks *hooks) {
    g_panel = hooks ? *hooks : kNoPanel;
}

ColorCustomComponent::ColorCustomComponent(DataViewComponent &owner, int options)
    : DataTableComponent(owner, kCellColor, options) {}

ColorCustomComponent::~ColorCustomComponent() {
    if (pickeropen_) g_panel.close(*this);
}

void ColorCustomComponent::refresh() {
    t_atom atoms[kColourAtoms];
    t_atom_long count = kColourAtoms;
    t_jrgba c;
    if (owner().getCellValue(section(), row(), columnId(), &count, atoms) < 0 ||
        atoms_to_jrgba(count, atoms, &c) != 0)
        return;
    colour_ = jrgba_to_colour(&c);
    if (pickeropen_) g_panel.show(*this, rgba_of(colour_));
    repaint();
}

void ColorCustomComponent::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    g.setGradientFill(juce::ColourGradient(pickeropen_ ? kOpenTop : kFill, 0, 1,
                                           pickeropen_ ? kOpenBottom : juce::Colours::white, 0,
                                           static_cast<float>(h), false));
    g.fillAll();
    g.setColour(kFrame);
    g.drawRect(kFrameInset, kFrameInset, w - 2 * kFrameInset, h - 2 * kFrameInset, 1);
    juce::Rectangle<int> swatch(kFrameInset + 1, kFrameInset + 1, w - 2 * kFrameInset - 2,
                                h - 2 * kFrameInset - 2);
    if (!swatch.isEmpty())
        g.fillCheckerBoard(swatch.toFloat(), kSquare, kSquare, kChecker.overlaidWith(colour_),
                           juce::Colours::white.overlaidWith(colour_));
    if (dragover_) {
        g.setColour(kDragFrame);
        g.drawRect(1, 1, w - 2, h - 2, 2);
    }
    DataTableComponent::paint(g);
}

void ColorCustomComponent::mouseDown(const juce::MouseEvent &) {
    if (owner().menuopen) {
        if (juce::Component *modal = juce::Component::getCurrentlyModalComponent())
            modal->inputAttemptWhenModal();
        return;
    }
    selectForClick();
    openpicker();
}

bool ColorCustomComponent::activate() {
    openpicker();
    return true;
}

void ColorCustomComponent::openpicker() {
    if (!g_panel.open(*this, rgba_of(colour_))) return;
    pickeropen_ = true;
    inchange_ = false;
    repaint();
}

void ColorCustomComponent::setcolour(const t_jrgba &c) {
    t_atom atoms[kColourAtoms];
    atom_setfloat(atoms, c.red);
    atom_setfloat(atoms + 1, c.green);
    atom_setfloat(atoms + 2, c.blue);
    atom_setfloat(atoms + 3, c.alpha);
    colour_ = jrgba_to_colour(&c);
    owner().setCellValue(section(), row(), columnId(), kColourAtoms, atoms);
    repaint();
}

void ColorCustomComponent::pickerChanged(int phase, const t_jrgba &c) {
    if (phase == kColorFirstChange || phase == kColorChange) {
        if (!inchange_) owner().beginValueChange(section(), row(), columnId());
        inchange_ = true;
        setcolour(c);
        return;
    }
    if (inchange_) owner().endValueChange(section(), row(), columnId());
    inchange_ = false;
    if (phase != kColorPanelGone) return;
    pickeropen_ = false;
    repaint();
}

bool ColorCustomComponent::isInterestedInDragSource(const SourceDetails &details) {
    t_jdrag *drag = colour_drag(details.description);
    if (drag) jdrag_clearactions(drag);
    return drag != nullptr;
}

void ColorCustomComponent::itemDragEnter(const SourceDetails &) {
    dragover_ = true;
    repaint();
}

void ColorCustomComponent::itemDragExit(const SourceDetails &) {
    dragover_ = false;
    repaint();
}

void ColorCustomComponent::itemDropped(const SourceDetails &details) {
    dragover_ = false;
    repaint();
    t_jdrag *drag = colour_drag(details.description);
    if (!drag || jdrag_matchdragrole(drag, gensym("attribute"), 1) ||
        !jdrag_matchdragrole(drag, gensym("color"), 1))
        return;
    t_object *item = jdrag_getobject(drag, 0);
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    t_jrgba colour;
    if (!item || object_attr_getvalueof(item, gensym("color"), &count, &atoms) != 0) return;
    bool read = atoms && atoms_to_jrgba(count, atoms, &colour) == 0;
    if (atoms) sysmem_freeptr(atoms);
    if (!read) return;
    owner().beginValueChange(section(), row(), columnId());
    setcolour(colour);
    owner().endValueChange(section(), row(), columnId());
}
