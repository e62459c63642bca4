// rolodex: the box of alphabetical index tabs and the strip it shows in each patcher view.
#include "ui/rolodex/rolodex.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Draws a row of letter tabs for each patcher view and turns clicks, drags and incoming ints into
// one selected tab number. The box owns the strips, while a second pointer marks the newest,
// through which ints are routed. Mouse positions become tab indexes using the width computed on
// the last resize, and a changed index is written to the box's attribute before the strip
// repaints.
t_class *g_class = nullptr;

const juce::Colour kTabOutline = juce::Colour::greyLevel(163 / 255.f);
const juce::Colour kTabTop = juce::Colour::greyLevel(239 / 255.f);
const juce::Colour kSelectedLetter = juce::Colour::greyLevel(30 / 255.f);
const juce::Colour kLetter = juce::Colour::greyLevel(180 / 255.f);
constexpr float kCorner = 3;

void *rolodex_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_rolodex *>(object_alloc(g_class));
    if (!x) return nullptr;
    jbox_new(&x->b, 0x43, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->component = nullptr;
    x->strips = new std::vector<std::unique_ptr<RolodexComponent>>;
    jbox_ready(&x->b);
    return x;
}

// The component pointer only borrows from strips, so both are cleared together once the vector has
// destroyed the components it owns.
void *rolodex_free(t_rolodex *x) {
    jbox_free(&x->b);
    delete x->strips;
    x->strips = nullptr;
    x->component = nullptr;
    return nullptr;
}

void *rolodex_newpatcherview(t_rolodex *x, t_object *view) {
    // Each strip is a separate heap allocation, so the raw pointers given out below stay valid
    // when the vector grows.
    x->strips->push_back(std::make_unique<RolodexComponent>(x));
    x->component = x->strips->back().get();
    x->component->setVisible(true);
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x,
                      static_cast<juce::Component *>(x->component));
    return nullptr;
}

void *rolodex_nothing(t_rolodex *, t_object *) {
    return nullptr;
}

// Without a strip the attribute alone is set, and only when it changes.
void *rolodex_int(t_rolodex *x, t_atom_long n) {
    if (x->component) {
        x->component->select(static_cast<int>(n));
    } else if (n != x->selectedtab) {
        object_attr_setlong(&x->b.b_ob, gensym("selectedtab"), n);
    }
    return nullptr;
}

} // namespace

void RolodexComponent::select(int n) {
    // A drag sends many positions within the same tab; this test keeps them from setting the
    // attribute and repainting again.
    if (n == selected_) return;
    selected_ = n;
    object_attr_setlong(&box_->b.b_ob, gensym("selectedtab"), n);
    repaint();
}

void RolodexComponent::selectat(int x) {
    // Before the first layout, or at zero width, the tab width is 0 and the division below has no
    // usable result.
    if (tabwidth_ <= 0) return;
    // With 10-pixel tabs, x = 57 gives index 5, the letter E. A drag can leave the strip: x = -3
    // gives -1, clamped to 0, and x = 300 gives 30, clamped to 27.
    select(std::clamp(static_cast<int>(std::floor(x / tabwidth_)), 0, kTabs - 1));
}

void RolodexComponent::sethover(bool hover) {
    hover_ = hover;
    repaint();
}

void RolodexComponent::resized() {
    // The fraction is kept so the tabs fill the strip: 300 pixels give about 10.71 each, where
    // whole pixels would leave 20 unused.
    tabwidth_ = getWidth() > 0 ? getWidth() / static_cast<double>(kTabs) : 0;
}

void RolodexComponent::paint(juce::Graphics &g) {
    g.setFont(font_);
    for (int i = 0; i < kTabs; ++i) {
        juce::Rectangle<float> tab(static_cast<float>(i * tabwidth_), 2.f,
                                   static_cast<float>(tabwidth_),
                                   static_cast<float>(getHeight() - 2));
        if (i == selected_) {
            g.setGradientFill(
                juce::ColourGradient::vertical(kTabTop, tab.getY(), kTabOutline, tab.getBottom()));
            g.fillRoundedRectangle(tab, kCorner);
            // Replaces the gradient as the current fill, so the outline is drawn in a flat colour.
            g.setColour(kTabOutline);
            g.drawRoundedRectangle(tab, kCorner, 1.f);
            g.setColour(kSelectedLetter);
        } else {
            g.setColour(hover_ ? juce::Colours::white : kLetter);
        }
        g.drawText(juce::String::charToString(static_cast<juce::juce_wchar>(kLetters[i])),
                   tab.toNearestInt(), juce::Justification::centred, false);
    }
}

void rolodex_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("rolodex", as_method(rolodex_new), as_method(rolodex_free),
                               sizeof(t_rolodex), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(rolodex_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
        for (const char *s : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
            class_addmethod(c, as_method(rolodex_nothing), s, ATOM_CCALL, 0);
        class_addmethod(c, as_method(rolodex_int), "int", ATOM_LONG, 0);
        class_addattr(c, attr_offset_new("selectedtab", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_rolodex, selectedtab)));
        class_addattr(c, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_rolodex, fontname)));
        class_register(gensym("box"), c);
        // rolodex_new allocates from this pointer, so it is set here, once the class is complete.
        g_class = c;
    });
}
