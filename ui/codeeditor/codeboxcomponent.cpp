// codebox component: the frame, label and compile button of a code box in one view, and the
// layout of its text editor inside the frame.
#include "ui/codeeditor/codeboxcomponent.h"

#include <cmath>
#include <cstdio>

#include "graphics/drawable_file.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"

namespace {

constexpr double codeboxcomp_band = 16.0;      // the header and footer bands' height at zoom 1
constexpr double codeboxcomp_corner = 10.0;    // the radius of the rounded top corners
constexpr double codeboxcomp_labelsize = 12.5; // the label's font height
constexpr double codeboxcomp_labelgap = 5.0;   // between the label and the right edge
constexpr float codeboxcomp_outlinealpha = 0.7f;
const juce::Colour codeboxcomp_frame(211, 211, 211);
const juce::Colour codeboxcomp_outline(85, 85, 85);

std::unique_ptr<juce::Drawable> &codeboxcomp_icon() {
    static std::unique_ptr<juce::Drawable> icon; // loaded once, kept for the run
    return icon;
}

std::unique_ptr<juce::Drawable> codeboxcomp_loadicon() {
    char file[MAX_PATH_CHARS] = "compile.svg";
    char full[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0 ||
        path_topathname(path, file, full) != 0)
        return nullptr;
    return drawable_fromsvgfile(full);
}

// The frame's outline from (0, bottom) up the left side, round the two top corners of radius r
// and down the right side to (w, bottom), closed.
juce::Path codeboxcomp_roundedtop(float w, float r, float bottom) {
    juce::Path p;
    p.startNewSubPath(0, bottom);
    p.lineTo(0, r);
    p.quadraticTo(0, 0, r, 0);
    p.lineTo(w - r, 0);
    p.quadraticTo(w, 0, w, r);
    p.lineTo(w, bottom);
    p.closeSubPath();
    return p;
}

// The header band with its rounded corners, the side bands of width m and the footer band, then
// the outline round all but the bottom edge.
void codeboxcomp_paintframe(juce::Graphics &g, float w, float h, float z, float m) {
    const float d = static_cast<float>(codeboxcomp_band) * z + 1.0f;
    const float r = static_cast<float>(codeboxcomp_corner) * z;
    g.setColour(codeboxcomp_frame);
    g.fillPath(codeboxcomp_roundedtop(w, r, d));
    g.fillRect(0.0f, d - z, m, h - 2 * d + 2 * z);
    g.fillRect(w - m, d - z, m, h - 2 * d + 2 * z);
    g.fillRect(0.0f, h - m, w, m);
    g.setColour(codeboxcomp_outline.withAlpha(codeboxcomp_outlinealpha));
    g.strokePath(codeboxcomp_roundedtop(w, r, h), juce::PathStrokeType(z));
}

// The translated "CodeBox" in bold, centred on y = 8 z, ending 5 z before the right edge.
void codeboxcomp_paintlabel(juce::Graphics &g, float w, float h, float z) {
    const juce::String label = translation_hooks().gensym_tr("CodeBox")->s_name;
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(),
                          static_cast<float>(codeboxcomp_labelsize) * z, juce::Font::bold);
    const float textwidth = font.getStringWidthFloat(label);
    const float right = w - static_cast<float>(codeboxcomp_labelgap) * z;
    g.setColour(codeboxcomp_outline.withAlpha(codeboxcomp_outlinealpha));
    g.setFont(font);
    g.drawText(label, juce::Rectangle<float>(right - textwidth, 8.0f * z - h / 2, textwidth, h),
               juce::Justification::centredLeft, false);
}

int codeboxcomp_atleastzero(int v) {
    return v < 1 ? 0 : v;
}

} // namespace

CodeBoxComponent::CodeBoxComponent(t_object *owner, t_symbol *syntax)
    : textEditor(owner, syntax), box(owner) {
    baseFontHeight = textEditor.editor->getFont().getHeight();
    addAndMakeVisible(*textEditor.area);
    compileIcon();
    textEditor.editor->addJedListener(this);
}

CodeBoxComponent::~CodeBoxComponent() {
    textEditor.editor->removeJedListener(this);
}

juce::Drawable *CodeBoxComponent::compileIcon() {
    if (!codeboxcomp_icon()) codeboxcomp_icon() = codeboxcomp_loadicon();
    return codeboxcomp_icon().get();
}

void CodeBoxComponent::setZoom(double z) {
    zoom = z > 0 ? z : 1.0;
    textEditor.editor->setFont(
        textEditor.editor->getFont().withHeight(static_cast<float>(baseFontHeight * zoom)));
    resized();
    textEditor.area->resized(); // the gutter follows the font's width
    repaint();
}

void CodeBoxComponent::setMargin(int m) {
    margin = m;
    resized();
}

void CodeBoxComponent::setLocked(bool locked) {
    textEditor.editor->setInterceptsMouseClicks(!locked, !locked);
}

void CodeBoxComponent::resized() {
    if (view && object_valid(view)) {
        const double z = object_attr_getfloat(view, gensym("zoomfactor"));
        if (z > 0 && z != zoom) {
            setZoom(z); // lays the component out again
            return;
        }
    }
    const int side = static_cast<int>(std::round(margin * zoom));
    const int band = static_cast<int>(std::round(codeboxcomp_band * zoom));
    textEditor.area->setBounds(side, band, codeboxcomp_atleastzero(getWidth() - 2 * side),
                               codeboxcomp_atleastzero(getHeight() - 2 * band));
}

void CodeBoxComponent::paint(juce::Graphics &g) {
    const float z = static_cast<float>(zoom);
    const float d = static_cast<float>(codeboxcomp_band) * z + 1.0f;
    const float r = static_cast<float>(codeboxcomp_corner) * z;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    codeboxcomp_paintframe(g, w, h, z, static_cast<float>(margin) * z + 1.0f);
    codeboxcomp_paintlabel(g, w, h, z);
    if (hover) {
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        g.fillRoundedRectangle(r - 2, h - 0.8f * d - 2, 0.6f * d + 4, 0.6f * d + 4, 6.0f);
    }
    const juce::Rectangle<float> icon(r, h - 0.8f * d, 0.6f * d, 0.6f * d);
    if (juce::Drawable *drawable = compileIcon())
        drawable->drawWithin(g, icon, juce::RectanglePlacement::centred, 1.0f);
    if (hover && pressed) {
        g.setColour(juce::Colours::black.withAlpha(0.2f));
        g.fillRoundedRectangle(icon, 0.6f);
    }
}

bool CodeBoxComponent::isOnCompileButton(juce::Point<float> p) const {
    const float z = static_cast<float>(zoom);
    const float d = static_cast<float>(codeboxcomp_band) * z + 1.0f;
    const float r = static_cast<float>(codeboxcomp_corner) * z;
    const float h = static_cast<float>(getHeight());
    return p.x >= r && p.x < r + 0.8f * d && p.y >= h - 0.8f * d && p.y < h;
}

void CodeBoxComponent::setHover(bool on) {
    if (hover == on) return;
    hover = on;
    repaint();
}

void CodeBoxComponent::mouseMove(const juce::MouseEvent &e) {
    setHover(isOnCompileButton(e.position));
}

void CodeBoxComponent::mouseDown(const juce::MouseEvent &e) {
    if (!isOnCompileButton(e.position)) return;
    pressed = true;
    repaint();
}

void CodeBoxComponent::mouseUp(const juce::MouseEvent &e) {
    const bool inside = isOnCompileButton(e.position);
    const bool send = inside && pressed;
    if (!inside) hover = false;
    pressed = false;
    repaint();
    if (send) sendCompile();
}

void CodeBoxComponent::mouseExit(const juce::MouseEvent &) {
    setHover(false);
}

void CodeBoxComponent::commandReturnPressed() {
    sendCompile();
}

void CodeBoxComponent::sendCompile() {
    if (box && object_valid(box)) object_method(box, gensym("compile"));
}
