// details: the details box's class and attributes, its messages, and the component each view
// shows: the title line, the description and the link buttons, laid out and drawn.
#include "ui/details/details.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Shows one item's title line, text and link buttons in a box, or the box's default content when
// no item is named. The box struct holds the attributes, and a slot with a weak pointer to the
// latest component, so a message such as "show" does nothing once that component is gone. The
// component reads the attributes back through its owner pointer. A new item passes through show,
// rebuild, makeButtons, resized and paint, while a click goes the other way, out through
// object_notify.
t_class *g_details_class = nullptr;

constexpr t_atom_long kDetailsBoxFlags = 67;
constexpr int kDetailsJustification = 9; // top-left
constexpr int kDetailsButtonHeight = 20;
// Measured from the component's bottom edge to the top of the button row. In a box 100 high the
// buttons span 75 to 95, which leaves 5 below them; the description also ends at 75.
constexpr int kDetailsButtonsFromBottom = 25;
constexpr int kDetailsMaxLines = 200;
constexpr juce::uint32 kDetailsLinkColourId = 0x1001f00;

juce::Colour details_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

juce::Font details_font(float height, int styles) {
    return juce::Font("Arial", height, styles);
}

// The index must be 0 to 2, as it is not checked. The answer points into the box itself, not into
// the local table, so it stays good for as long as the box does.
t_atom *details_buttonattr(t_details *x, int n, t_atom_long *count) {
    t_atom *atoms[] = {x->button1, x->button2, x->button3};
    const t_atom_long counts[] = {x->button1count, x->button2count, x->button3count};
    *count = counts[n];
    return atoms[n];
}

// Answers null before allocating anything when the arguments hold no dictionary. The slot and the
// empty symbols are set before attr_dictionary_process, so values in the dictionary replace them
// and not the other way round.
void *details_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    auto *x = static_cast<t_details *>(object_alloc(g_details_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kDetailsBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->component = new juce::Component::SafePointer<DetailsComponent>();
    // rebuild reads s_name from these without a null test, so they must point at a symbol even
    // when the dictionary sets none.
    x->deftitle = x->defdigest = x->defdesc = gensym("");
    for (t_atom *a : {x->button1, x->button2, x->button3})
        atom_setsym(a, gensym(""));
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// A component that sits in a parent is not deleted here and only loses its owner, after which its
// paint and clicks do nothing. One without a parent is deleted here.
void details_free(t_details *x) {
    if (DetailsComponent *c = details_component(x)) {
        c->forgetOwner();
        if (!c->getParentComponent()) delete c;
    }
    delete x->component;
    x->component = nullptr;
    jbox_free(&x->b);
}

// No argument, or a first argument that is not a symbol, becomes the empty symbol and so brings
// back the default content.
void *details_show(t_details *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    DetailsComponent *c = details_component(x);
    if (!c) return nullptr;
    c->show(argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : gensym(""));
    return nullptr;
}

// Writes null when there is no component, and the empty symbol while the default content shows.
void *details_getname(t_details *x, t_symbol **answer) {
    DetailsComponent *c = details_component(x);
    if (answer) *answer = c ? c->getTitle() : nullptr;
    return nullptr;
}

// A box in no view keeps only its latest component: the one made before goes when no view took
// it.
void *details_newpatcherview(t_details *x, t_object *view) {
    DetailsComponent *last = details_component(x);
    if (last && !last->getParentComponent()) delete last;
    auto *c = new DetailsComponent(x);
    c->setVisible(true);
    *x->component = c;
    // A view without this method never takes the component; it then stays without a parent, and
    // the next view or details_free deletes it.
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    return nullptr;
}

void *details_nothing(t_details *, t_object *) {
    return nullptr;
}

// A repaint is enough for the colours that paint reads afresh. The title and description are built
// in rebuild, so a change to their attributes shows at the next "show". The message goes on to
// jbox_notify in either case.
void *details_notify(t_details *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    if (sender == x && msg == gensym("attr_modified"))
        if (DetailsComponent *c = details_component(x)) c->repaint();
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

// Each attribute is tied to a field by its byte offset, so a field can move within t_details but
// has to keep the type named here.
void details_addattrs(t_class *c) {
    for (auto [name, offset] : {std::pair{"fontname", offsetof(t_details, fontname)},
                                std::pair{"deftitle", offsetof(t_details, deftitle)},
                                std::pair{"defdigest", offsetof(t_details, defdigest)},
                                std::pair{"defdesc", offsetof(t_details, defdesc)}}) {
        class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, offset));
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    }
    for (auto [name, offset, count] :
         {std::tuple{"button1", offsetof(t_details, button1), offsetof(t_details, button1count)},
          std::tuple{"button2", offsetof(t_details, button2), offsetof(t_details, button2count)},
          std::tuple{"button3", offsetof(t_details, button3), offsetof(t_details, button3count)}}) {
        // The count field records how many of the two atoms are set; makeButtons accepts a button
        // only when it is exactly 2.
        class_addattr(
            c, attr_offset_array_new(name, gensym("atom"), 2, 0, nullptr, nullptr, count, offset));
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    }
    for (auto [name, offset] :
         {std::pair{"bgcolor", offsetof(t_details, bgcolor)},
          std::pair{"defaultbgcolor", offsetof(t_details, defaultbgcolor)},
          std::pair{"titlecolor", offsetof(t_details, titlecolor)},
          std::pair{"defaulttitlecolor", offsetof(t_details, defaulttitlecolor)},
          std::pair{"textcolor", offsetof(t_details, textcolor)},
          std::pair{"linkcolor", offsetof(t_details, linkcolor)}}) {
        // The four float64 values lie over one t_jrgba. The 0 stands where the buttons pass the
        // offset of their count, which a colour does not have.
        class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                               as_method(jgraphics_attr_setrgba), 0, offset));
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
        class_attr_addattr_format(c, name, "style", gensym("symbol"), 0, "s", gensym("rgba"));
    }
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0 0 100 100");
}

} // namespace

// The weak pointer turns null when the component is deleted, whoever deletes it, so callers ask
// again each time and test the answer.
DetailsComponent *details_component(t_details *x) {
    return x && x->component ? x->component->getComponent() : nullptr;
}

DetailsComponent::DetailsComponent(t_details *owner_)
    : owner(owner_), title(gensym("")), linkfont(details_font(13, juce::Font::underlined)) {
    setName("details");
}

DetailsComponent::~DetailsComponent() = default;

void DetailsComponent::show(t_symbol *item) {
    title = item ? item : gensym("");
    rebuild();
    // JUCE calls resized only when the size changes, and new text does not change it. Without this
    // call the layout would keep the old title and new buttons would have no bounds.
    resized();
    repaint();
    linkfont = details_font(13, juce::Font::underlined);
}

// An empty title selects the defaults. With deftitle "Filter" and defdigest "cuts highs" the line
// reads "Filter - cuts highs", the first word bold and the rest plain.
void DetailsComponent::rebuild() {
    // Starts from an empty string because append adds to what is there; otherwise each title would
    // follow the one before.
    titleline = juce::AttributedString();
    showingdefaults = !title->s_name[0];
    const juce::Font bold = details_font(14, juce::Font::bold);
    if (showingdefaults && owner) {
        titleline.append(juce::String::fromUTF8(owner->deftitle->s_name), bold);
        titleline.append(" - " + juce::String::fromUTF8(owner->defdigest->s_name),
                         details_font(14, juce::Font::plain));
        description = juce::String::fromUTF8(owner->defdesc->s_name);
    } else {
        titleline.append(juce::String::fromUTF8(title->s_name), bold);
        description = {};
    }
    makeButtons();
}

// A button is made once, from an attribute of two atoms whose first is a non-empty symbol.
void DetailsComponent::makeButtons() {
    if (!owner) return;
    for (int i = 0; i < 3; ++i) {
        const auto n = static_cast<size_t>(i);
        t_atom_long count = 0;
        t_atom *a = details_buttonattr(owner, i, &count);
        // The tests run left to right: the atom's type is checked before its symbol is read.
        if (buttons[n] || count != 2 || atom_gettype(a) != ATOM_SYM || !atom_getsym(a)->s_name[0])
            continue;
        char *label = nullptr;
        t_atom_long size = 0;
        // Turns the second atom into text, so a number can be a label too. The buffer is allocated
        // by the call and freed below, once the button has its own String.
        atom_gettext(1, a + 1, &size, &label, ATOM_GETTEXT_SYM_RAW);
        // With an empty URL a click opens no page and only reaches the listener.
        buttons[n] = std::make_unique<juce::HyperlinkButton>(
            juce::String::fromUTF8(label ? label : ""), juce::URL());
        if (label) sysmem_freeptr(label);
        // The false stops the button from scaling the font to its height, so the width that
        // resized measures with linkfont fits the drawn text.
        buttons[n]->setFont(linkfont, false, juce::Justification(kDetailsJustification));
        buttons[n]->setColour(static_cast<int>(kDetailsLinkColourId),
                              details_colour(owner->linkcolor));
        buttons[n]->addListener(this);
        addAndMakeVisible(*buttons[n]);
        // Kept under the button's own index, which is how buttonClicked finds the message.
        messages[n] = atom_getsym(a);
    }
}

void DetailsComponent::resized() {
    layout = std::make_unique<juce::TextLayout>();
    titleline.setJustification(juce::Justification(kDetailsJustification));
    // The 10 is a margin of 5 on each side; the max keeps a very narrow box from giving a negative
    // width.
    layout->createLayout(titleline, static_cast<float>(std::max(0, getWidth() - 10)));
    int x = 5;
    for (auto &b : buttons) {
        if (!b) continue;
        b->setVisible(!showingdefaults);
        if (showingdefaults) continue;
        const int label = linkfont.getStringWidth(b->getButtonText());
        // Labels 40 and 60 wide give the first button x 5 and width 45, the second x 60 and width
        // 65, so 10 lies between them. An empty slot takes no room, as x moves only for a placed
        // button.
        b->setBounds(x, getHeight() - kDetailsButtonsFromBottom, label + 5, kDetailsButtonHeight);
        x += label + 15;
    }
}

void DetailsComponent::paint(juce::Graphics &g) {
    if (!owner) return;
    g.fillAll(details_colour(showingdefaults ? owner->defaultbgcolor : owner->bgcolor));
    g.setColour(details_colour(owner->textcolor));
    g.drawLine(0, 0.5f, static_cast<float>(getWidth()), 0.5f); // the top row of pixels
    if (!layout) return;
    const juce::Colour titlecolour =
        details_colour(showingdefaults ? owner->defaulttitlecolor : owner->titlecolor);
    // The colour goes on a copy at each paint, so a changed colour attribute shows without a
    // rebuild.
    juce::AttributedString coloured = titleline;
    coloured.setColour(titlecolour);
    juce::TextLayout tinted;
    tinted.createLayout(coloured, static_cast<float>(std::max(0, getWidth() - 10)));
    tinted.draw(g, {5, 10, tinted.getWidth(), tinted.getHeight()});
    // The title is drawn from y 10, and 10 more separate it from the description. A layout 17 high
    // gives a top of 37, and in a box 100 high the description gets 100 - 37 - 25 = 38.
    const int top = static_cast<int>(layout->getHeight()) + 20;
    const juce::Rectangle<int> area(5, top, getWidth() - 10,
                                    getHeight() - top - kDetailsButtonsFromBottom);
    // In a low box the height comes out zero or negative, and the description is left out.
    if (area.isEmpty()) return;
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(area);
    g.setColour(details_colour(owner->textcolor));
    g.setFont(details_font(12, juce::Font::plain));
    // The scale of 1.0 keeps long lines from being squeezed; what does not fit is cut by the clip
    // region set above.
    g.drawFittedText(description, area, juce::Justification(kDetailsJustification),
                     kDetailsMaxLines, 1.0f);
}

void DetailsComponent::buttonClicked(juce::Button *b) {
    // Buttons are matched by address. An empty slot holds null and so matches no clicked button.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (owner && buttons[i].get() == b) object_notify(owner, gensym("action"), messages[i]);
}

void details_initclass() {
    static std::once_flag once;
    // Later calls do nothing, and a call from another thread waits until the class pointer is set.
    std::call_once(once, [] {
        t_class *c = class_new("details", as_method(details_new), as_method(details_free),
                               sizeof(t_details), nullptr, ATOM_LISTARGS, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(details_show), "show", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(details_getname), "getname", ATOM_CCALL, 0);
        class_addmethod(c, as_method(details_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
        for (const char *s : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
            class_addmethod(c, as_method(details_nothing), s, ATOM_CCALL, 0);
        class_addmethod(c, as_method(details_notify), "notify", ATOM_CCALL, 0);
        details_addattrs(c);
        class_register(gensym("box"), c);
        g_details_class = c;
    });
}
