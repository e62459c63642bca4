// ui box stand-ins: the box classes "comment", "textbutton", "searchentry" and "rova.line", which
// plug-in object files provide and the object explorer's window is built of. No plug-in brings
// them here, so these do the least the explorer relies on: their attributes, "set" on a comment,
// a button's "mousedown" and "mouseup" and a search field's "searchtext" notifications, and their
// painting. A class of one of the names that is registered (or loads) first is kept.
#include "standins/ui_boxes.h"
#include "graphics/framepump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/jgraphics_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

class SearchField;

// One record for the four classes; each class declares only the attributes it has.
struct t_uibox {
    t_jbox b;
    t_symbol *text;
    t_symbol *texton;
    t_atom_long mode;
    t_atom_long border;
    t_atom_long state;
    t_jrgba textcolor;
    t_atom_long deboss;
    t_atom_long indent;
    t_symbol *emptytext;
    char pressed;                                                   // a button held down
    std::vector<juce::Component::SafePointer<SearchField>> *fields; // a search field's, per view
};

constexpr t_atom_long kBoxFlags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH;
constexpr double kDefaultFontSize = 12;
constexpr t_jrgba kOnColor = {0.72, 0.74, 0.78, 1};
constexpr t_jrgba kPressedColor = {0.8, 0.8, 0.8, 1};
constexpr t_jrgba kBorderColor = {0.5, 0.5, 0.5, 1};
constexpr t_jrgba kLineColor = {0.6, 0.6, 0.6, 1};
const juce::Colour kEmptyTextColour = juce::Colour::greyLevel(0.6f);

t_symbol *S(const char *s) {
    return gensym(s);
}

t_uibox *uibox_alloc(t_class *c, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_uibox *>(object_alloc(c));
    if (!x) return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->text = x->texton = x->emptytext = S("");
    x->textcolor = {0, 0, 0, 1};
    x->fields = nullptr;
    return x;
}

// The box dictionary's attributes, then the box is ready.
void *uibox_ready(t_uibox *x, t_atom_long argc, t_atom *argv) {
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

t_symbol *text_of(t_atom_long ac, t_atom *av) {
    if (ac <= 0 || !av) return S("");
    if (ac == 1 && av->a_type == ATOM_SYM) return atom_getsym(av);
    char *text = nullptr;
    t_atom_long size = 0;
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_SYM_RAW) != VEK_ERR_NONE || !text)
        return S("");
    t_symbol *s = S(text);
    sysmem_freeptr(text);
    return s;
}

// A text attribute given several atoms (an unquoted text of words) keeps them all. The setters
// redraw the box themselves: a comment is not attached to itself (the patcher does not register
// comments), so it hears no change of its attributes.
template <t_symbol *t_uibox::*Field>
void *settext_attr(t_uibox *x, void *, t_atom_long ac, t_atom *av) {
    x->*Field = text_of(ac, av);
    jbox_redraw(&x->b);
    return nullptr;
}

void *settextcolor_attr(t_uibox *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return nullptr;
    x->textcolor = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                    ac > 3 ? atom_getfloat(av + 3) : 1.0};
    jbox_redraw(&x->b);
    return nullptr;
}

// The attribute stored at the offset, saved with the box and repainting it when it changes.
void add_attr(t_class *c, const char *name, const char *type, std::size_t offset,
              method set = nullptr, t_atom_long size = 0) {
    t_object *attr =
        size ? attr_offset_array_new(name, S(type), size, 0, nullptr, set, 0,
                                     static_cast<t_ptr_int>(offset))
             : attr_offset_new(name, S(type), 0, nullptr, set, static_cast<t_ptr_int>(offset));
    class_addattr(c, attr);
    class_attr_addattr_parse(c, name, "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", S("long"), 0, "1");
}

// Painting.

// The box's font family, else the system font's.
const char *family_of(const t_uibox *x) {
    t_symbol *family = x->b.b_fontname;
    if (!family || !*family->s_name) family = preferences_getsym("system_fontname");
    return family && *family->s_name ? family->s_name : "Arial";
}

double size_of(const t_uibox *x) {
    return x->b.b_fontsize > 0 ? x->b.b_fontsize : kDefaultFontSize;
}

t_jfont *font_of(const t_uibox *x) {
    const char face = x->b.b_fontface;
    return jfont_create(
        family_of(x), (face & 2) ? JGRAPHICS_FONT_SLANT_ITALIC : JGRAPHICS_FONT_SLANT_NORMAL,
        (face & 1) ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL, size_of(x));
}

// Trailing white space (a tab label padded with tabs) is not drawn.
std::string trimmed(t_symbol *s) {
    std::string text = s ? s->s_name : "";
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void draw_text(t_jgraphics *g, const t_uibox *x, const std::string &text, const t_rect &r,
               t_atom_long justification) {
    if (text.empty()) return;
    t_jfont *f = font_of(x);
    if (!f) return;
    t_jtextlayout *tl = jtextlayout_create();
    jtextlayout_set(tl, text.c_str(), f, r.x, r.y, r.width, r.height, justification, 0);
    jtextlayout_settextcolor(tl, &x->textcolor);
    jtextlayout_draw(tl, g);
    jtextlayout_destroy(tl);
    jfont_destroy(f);
}

// The graphics and the box's size in the view; false when the view draws nothing.
bool begin_paint(t_uibox *x, t_object *view, t_jgraphics **g, t_rect *r) {
    *g = patcherview_get_jgraphics(view);
    return *g && jbox_get_rect_for_view(&x->b.b_ob, view, r) == VEK_ERR_NONE;
}

void fill(t_jgraphics *g, const t_jrgba &color, double x, double y, double w, double h) {
    jgraphics_set_source_jrgba(g, &color);
    jgraphics_rectangle(g, x, y, w, h);
    jgraphics_fill(g);
}

// "comment": its text from the top left, wrapped at the box's width.
void *comment_paint(t_uibox *x, t_object *view) {
    t_jgraphics *g = nullptr;
    t_rect r{};
    if (!begin_paint(x, view, &g, &r)) return nullptr;
    draw_text(g, x, trimmed(x->text), {2, 1, r.width - 4, r.height - 1},
              JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_TOP);
    return nullptr;
}

void *comment_set(t_uibox *x, t_symbol *, t_atom_long ac, t_atom *av) {
    t_atom a;
    atom_setsym(&a, text_of(ac, av));
    object_attr_setvalueof(&x->b.b_ob, S("text"), 1, &a);
    return nullptr;
}

// "textbutton": its text centred; shaded while held down or while its state is on, when it
// shows "texton" (its text when that is empty); outlined "border" pixels wide.
void *textbutton_paint(t_uibox *x, t_object *view) {
    t_jgraphics *g = nullptr;
    t_rect r{};
    if (!begin_paint(x, view, &g, &r)) return nullptr;
    const bool on = x->state != 0;
    if (on || x->pressed) fill(g, on ? kOnColor : kPressedColor, 0, 0, r.width, r.height);
    if (x->border > 0) {
        const double w = static_cast<double>(x->border);
        jgraphics_set_source_jrgba(g, &kBorderColor);
        jgraphics_set_line_width(g, w);
        jgraphics_rectangle(g, w / 2, w / 2, r.width - w, r.height - w);
        jgraphics_stroke(g);
    }
    const std::string label = on && *x->texton->s_name ? trimmed(x->texton) : trimmed(x->text);
    draw_text(g, x, label, {0, 0, r.width, r.height}, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED);
    return nullptr;
}

// The owner of a button decides its state: a click only tells the clients.
void textbutton_press(t_uibox *x, bool down) {
    x->pressed = down ? 1 : 0;
    jbox_redraw(&x->b);
    object_notify(x, S(down ? "mousedown" : "mouseup"), nullptr);
}

void *textbutton_mousedown(t_uibox *x, t_object *, t_pt, t_atom_long) {
    textbutton_press(x, true);
    return nullptr;
}

void *textbutton_mouseup(t_uibox *x, t_object *, t_pt, t_atom_long) {
    textbutton_press(x, false);
    return nullptr;
}

// "rova.line": a line one pixel thick along the box's longer side, through its middle.
void *line_paint(t_uibox *x, t_object *view) {
    t_jgraphics *g = nullptr;
    t_rect r{};
    if (!begin_paint(x, view, &g, &r)) return nullptr;
    if (r.width >= r.height)
        fill(g, kLineColor, 0, std::floor((r.height - 1) / 2), r.width, 1);
    else
        fill(g, kLineColor, std::floor((r.width - 1) / 2), 0, 1, r.height);
    return nullptr;
}

// "searchentry": a one-line text field in each view of the box. Each change of its text tells
// the box's clients "searchtext" with the text, and shows it in the box's other views.
class SearchField : public juce::Component, private juce::TextEditor::Listener {
  public:
    SearchField(t_uibox *box, t_object *view) : box_(box), view_(view) {
        editor_.setMultiLine(false);
        editor_.setReturnKeyStartsNewLine(false);
        editor_.addListener(this);
        framepump_quieteditor(editor_);
        addAndMakeVisible(editor_);
        restyle();
        editor_.setText(juce::String::fromUTF8(box->text->s_name), juce::dontSendNotification);
    }
    ~SearchField() override { editor_.removeListener(this); }

    t_object *view() const { return view_; }
    void forgetbox() { box_ = nullptr; }
    void show(const juce::String &text) {
        if (editor_.getText() != text) editor_.setText(text, juce::dontSendNotification);
    }
    // The box's font, "indent", "deboss" (a darker, inset edge) and "emptytext".
    void restyle() {
        if (!box_) return;
        // Through the system's font matching: a family it does not have gets a matched one
        // with its real height and descent (the toolkit's own lookup gives it no descent).
        const char face = box_->b.b_fontface;
        const juce::Font font = jfont_make(family_of(box_), (face & 2) != 0, (face & 1) != 0,
                                           static_cast<float>(size_of(box_)));
        editor_.setFont(font);
        editor_.applyFontToAllText(font);
        indent_ = static_cast<int>(box_->indent);
        fontheight_ = font.getHeight();
        place();
        editor_.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
        editor_.setColour(juce::TextEditor::textColourId, juce::Colours::black);
        editor_.setColour(juce::TextEditor::outlineColourId,
                          juce::Colour::greyLevel(box_->deboss ? 0.45f : 0.75f));
        editor_.setTextToShowWhenEmpty(juce::String::fromUTF8(box_->emptytext->s_name),
                                       kEmptyTextColour);
        repaint();
    }
    void resized() override {
        editor_.setBounds(getLocalBounds());
        place();
    }
    void paintOverChildren(juce::Graphics &g) override {
        if (!box_ || !box_->deboss) return;
        g.setColour(juce::Colours::black.withAlpha(0.25f));
        g.fillRect(1, 1, getWidth() - 2, 1);
    }

  private:
    void textEditorTextChanged(juce::TextEditor &) override;
    // The line in the middle of the field's height, "indent" pixels from its left edge.
    void place() {
        const int top =
            std::max(0, juce::roundToInt((static_cast<float>(getHeight()) - fontheight_) / 2) - 1);
        editor_.setIndents(indent_, top);
    }

    t_uibox *box_;
    t_object *view_;
    int indent_ = 0;
    float fontheight_ = 0;
    juce::TextEditor editor_;
};

// A change told late, after a later one, is the text already told.
void searchentry_changed(t_uibox *x, const juce::String &text) {
    t_symbol *now = S(text.toRawUTF8());
    if (now == x->text) return;
    x->text = now;
    for (auto &field : *x->fields)
        if (field) field->show(text);
    object_notify(x, S("searchtext"), x->text);
}

// The text cursor of the fields, held for the program's life: the toolkit frees a standard
// cursor with the last field that shows it and loads it again from the cursor theme's files for
// the next, twice over for each field made.
void keep_text_cursor() {
    static const juce::MouseCursor *const kept =
        new juce::MouseCursor(juce::MouseCursor::IBeamCursor);
    (void)kept;
}

void *searchentry_newpatcherview(t_uibox *x, t_object *view) {
    keep_text_cursor();
    auto *field = new SearchField(x, view);
    field->setVisible(true);
    x->fields->emplace_back(field);
    if (view && zgetfn(view, S("setcontainedcomponent")))
        object_method(view, S("setcontainedcomponent"), x, static_cast<juce::Component *>(field));
    else
        delete field;
    return nullptr;
}

// The view's box component is going: its field goes with it.
void *searchentry_freepatcherview(t_uibox *x, t_object *view) {
    for (auto &field : *x->fields)
        if (field && field->view() == view) delete field.getComponent();
    std::erase_if(*x->fields, [](const auto &field) { return !field; });
    return nullptr;
}

void *nothing(t_uibox *, t_object *) {
    return nullptr;
}

void *searchentry_notify(t_uibox *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    if (sender == x && msg == S("attr_modified"))
        for (auto &field : *x->fields)
            if (field) field->restyle();
    jbox_notify(&x->b, s, msg, sender, data);
    return nullptr;
}

void *uibox_free(t_uibox *x) {
    if (x->fields) {
        for (auto &field : *x->fields) {
            if (SearchField *c = field.getComponent()) {
                c->forgetbox();
                if (!c->getParentComponent()) delete c;
            }
        }
        delete x->fields;
        x->fields = nullptr;
    }
    jbox_free(&x->b);
    return nullptr;
}

enum Kind { kComment, kTextButton, kSearchEntry, kLine, kKinds };
constexpr const char *kNames[kKinds] = {"comment", "textbutton", "searchentry", "rova.line"};
std::array<t_class *, kKinds> g_classes{};

template <Kind K> void *uibox_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    t_uibox *x = uibox_alloc(g_classes[K], argc, argv);
    if (!x) return nullptr;
    if (K == kSearchEntry) {
        x->deboss = 1;
        x->fields = new std::vector<juce::Component::SafePointer<SearchField>>;
    }
    return uibox_ready(x, argc, argv);
}

t_class *box_class(Kind kind, method mnew, t_atom_long flags) {
    t_class *c = class_new(kNames[kind], mnew, as_method(uibox_free), sizeof(t_uibox), nullptr,
                           ATOM_LISTARGS, 0);
    if (!c) return nullptr;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    c->c_noinlet = kind != kComment;
    jbox_initclass(c, flags);
    // A separator is one pixel thick; the explorer makes every box 1 x 1 before it lays out.
    class_attr_addattr_parse(c, "patching_size", "min", S("float64"), 0, "1. 1.");
    return c;
}

void make_classes() {
    g_classes[kComment] = box_class(kComment, as_method(uibox_new<kComment>), JBOX_CLASS_FONTATTR);
    g_classes[kTextButton] =
        box_class(kTextButton, as_method(uibox_new<kTextButton>), JBOX_CLASS_FONTATTR);
    g_classes[kSearchEntry] =
        box_class(kSearchEntry, as_method(uibox_new<kSearchEntry>), JBOX_CLASS_FONTATTR);
    g_classes[kLine] = box_class(kLine, as_method(uibox_new<kLine>), 0);
    for (t_class *c : g_classes)
        if (!c) return;

    for (Kind k : {kComment, kTextButton}) {
        t_class *c = g_classes[k];
        add_attr(c, "text", "symbol", offsetof(t_uibox, text),
                 as_method(settext_attr<&t_uibox::text>));
        add_attr(c, "textcolor", "float64", offsetof(t_uibox, textcolor),
                 as_method(settextcolor_attr), 4);
    }
    t_class *comment = g_classes[kComment];
    class_addmethod(comment, as_method(comment_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(comment, as_method(comment_set), "set", ATOM_LISTARGS, 0);

    t_class *button = g_classes[kTextButton];
    add_attr(button, "texton", "symbol", offsetof(t_uibox, texton),
             as_method(settext_attr<&t_uibox::texton>));
    add_attr(button, "mode", "long", offsetof(t_uibox, mode));
    add_attr(button, "border", "long", offsetof(t_uibox, border));
    add_attr(button, "state", "long", offsetof(t_uibox, state));
    class_addmethod(button, as_method(textbutton_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(button, as_method(textbutton_mousedown), "mousedown", ATOM_CCALL, 0);
    class_addmethod(button, as_method(textbutton_mouseup), "mouseup", ATOM_CCALL, 0);

    t_class *search = g_classes[kSearchEntry];
    add_attr(search, "deboss", "long", offsetof(t_uibox, deboss));
    add_attr(search, "indent", "long", offsetof(t_uibox, indent));
    add_attr(search, "emptytext", "symbol", offsetof(t_uibox, emptytext),
             as_method(settext_attr<&t_uibox::emptytext>));
    class_addmethod(search, as_method(searchentry_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(search, as_method(searchentry_freepatcherview), "freepatcherview", ATOM_CCALL,
                    0);
    for (const char *s : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(search, as_method(nothing), s, ATOM_CCALL, 0);
    class_addmethod(search, as_method(searchentry_notify), "notify", ATOM_CCALL, 0);

    class_addmethod(g_classes[kLine], as_method(line_paint), "paint", ATOM_CCALL, 0);
}

const std::array<t_class *, kKinds> &classes() {
    static std::once_flag once;
    std::call_once(once, make_classes);
    return g_classes;
}

void SearchField::textEditorTextChanged(juce::TextEditor &) {
    if (box_) searchentry_changed(box_, editor_.getText());
}

} // namespace

void uiboxes_register(t_symbol *ns) {
    const bool box = ns == S("box");
    for (t_class *c : classes()) {
        if (!c) continue;
        // In "box" a plug-in of the name gets its chance to load first.
        t_class *found =
            box ? class_findbyname(ns, c->c_sym) : class_findregistered(ns, c->c_sym, false);
        if (!found) class_register(ns, c);
    }
}

bool uiboxes_isstandin(t_symbol *name) {
    t_class *c = class_findregistered(S("box"), name, false);
    for (t_class *standin : classes())
        if (c && c == standin) return true;
    return false;
}

void uiboxes_initclass() {
    uiboxes_register(S("box"));
}
