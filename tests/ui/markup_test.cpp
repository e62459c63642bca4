// markup tests: the box's texts ("set", "append", "prepend", "text"), the layout of markup into
// the runs and links of its hypertext, parsing errors, element definitions, the three forms of a
// link click with and without preservehref, "escapedtext", colour texts, which attribute changes
// lay the text out again, and a component whose view or box has gone.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/markup/markup.h"
#include "ui/markup/markupcomponent.h"
#include "vek.h"

namespace {

// Records what reaches it: messages as "selector atoms", and the two listener forms as
// "text: ..." and "atoms: ...".
struct Recorder {
    // The object header comes first, so a Recorder pointer and a pointer to its ob are the same
    // address; the outlet, the listener attribute and s_thing are all given &ob, and the methods
    // get it back as a Recorder.
    t_object ob;
    // Borrowed, not owned: object_alloc runs no C++ constructor, so the record holds a plain
    // pointer to a vector of the test. It must be set before the first message arrives, since the
    // methods use it unchecked.
    std::vector<std::string> *heard;
};

// Registered by the first recorder_new and kept for the rest of the run, so later tests allocate
// from the same class.
t_class *g_recorder = nullptr;

// Joins the atoms with single spaces, without quotes or types: the symbol next and the number 3
// give "next 3". A symbol that itself holds a space can't be told from two atoms here.
std::string atoms_text(t_atom_long argc, t_atom *argv) {
    std::string s;
    for (t_atom_long i = 0; i < argc; ++i) {
        // A null text and a zero size ask atom_gettext to allocate the buffer itself, which is why
        // it is freed below on each turn of the loop.
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(1, argv + i, &size, &text, 0);
        if (!s.empty()) s += " ";
        s += text ? text : "";
        if (text) sysmem_freeptr(text);
    }
    return s;
}

// Serves both "anything" and "list", so a list shows up with its selector: the atoms 1 and 2
// arrive as "list 1 2". Without arguments the selector is recorded alone, with no trailing space.
void *recorder_anything(Recorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string line = s->s_name;
    if (argc > 0) line += " " + atoms_text(argc, argv);
    x->heard->push_back(line);
    return nullptr;
}

// A single whole number has its own typed method, so the target "7" is recorded as "int 7" and not
// as a list.
void *recorder_int(Recorder *x, t_atom_long n) {
    x->heard->push_back("int " + std::to_string(n));
    return nullptr;
}

// Listener form used with preservehref: the target comes as one C string, which is copied into the
// record at once.
void *recorder_text(Recorder *x, const char *text) {
    x->heard->push_back(std::string("text: ") + text);
    return nullptr;
}

// Listener form used without preservehref: the target comes already parsed into atoms.
void *recorder_atoms(Recorder *x, t_atom_long argc, t_atom *argv) {
    x->heard->push_back("atoms: " + atoms_text(argc, argv));
    return nullptr;
}

// Registers the class on first use, then allocates. The returned recorder has no vector yet; the
// caller sets heard.
void *recorder_new() {
    if (!g_recorder) {
        t_class *c = class_new("markup_recorder", as_method(recorder_new), nullptr,
                               sizeof(Recorder), nullptr, 0);
        class_addmethod(c, as_method(recorder_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(recorder_anything), "list", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(recorder_int), "int", ATOM_LONG, 0);
        // ATOM_CCALL hands the arguments over as they are, without a typed atom list, so the
        // signatures of the two listener methods must match what the box passes when it calls
        // them.
        class_addmethod(c, as_method(recorder_text), "textclick", ATOM_CCALL, 0);
        class_addmethod(c, as_method(recorder_atoms), "atomclick", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_recorder = c;
    }
    return object_alloc(g_recorder);
}

// Gives each test a patcher holding one markup box, with a recorder on the box's outlet that
// writes into heard. The box starts without a view, so a test that looks at the layout calls
// show() first.
class MarkupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs again for each test of the fixture and in a plain test below, so it has to bear
        // repeated calls.
        markup_initclass();
        patcher = new_patcher();
        // The font size is fixed at 12 because words() leaves out a height of 12 as the plain
        // style; another size here would add "@n" to the expected texts.
        box = reinterpret_cast<t_markup *>(
            new_box(patcher, R"({"vekclass": "markup", "patching_rect": [0, 0, 400, 300],)"
                             R"( "fontname": "Arial", "fontsize": 12})"));
        ASSERT_NE(box, nullptr);
        recorder = static_cast<Recorder *>(recorder_new());
        recorder->heard = &heard;
        outlet_add(static_cast<struct outlet *>(box->outlet), &recorder->ob);
    }
    // The patcher goes first, so the recorder still exists while the patcher and the box connected
    // to it are taken down.
    void TearDown() override {
        object_free(patcher);
        object_free(recorder);
    }

    t_object *ob() { return &box->b.b_ob; }

    // The component a view would get, of the size.
    MarkupComponent *show() {
        // The box makes its component on this message, not when the box is created; before it,
        // markup_component gives null. The null return is passed on for the test to check.
        object_method(ob(), gensym("newpatcherview"), nullptr);
        MarkupComponent *c = markup_component(box);
        if (c) c->setSize(400, 300);
        return c;
    }

    // Sets the text as one symbol through the attribute, so the markup reaches the box unsplit,
    // whereas send() parses its arguments into atoms.
    void settext(const std::string &text) {
        object_attr_setsym(ob(), gensym("text"), gensym(text.c_str()));
    }

    // Parses args the way a typed message would be: quotes keep several words in one atom, and an
    // empty string sends the selector with no atoms. The array is allocated by the parser and
    // freed here.
    void send(const char *selector, const std::string &args) {
        t_atom_long argc = 0;
        t_atom *argv = nullptr;
        atom_setparse(&argc, &argv, args.c_str());
        object_method_typed(ob(), gensym(selector), argc, argv, nullptr);
        if (argv) sysmem_freeptr(argv);
    }

    std::string text() {
        t_atom_long length = -1;
        const char *t = nullptr;
        object_method(ob(), gensym("getattrtext"), gensym("text"), &length, &t);
        EXPECT_EQ(length, t ? static_cast<t_atom_long>(std::strlen(t)) : -1);
        return t ? t : "<none>";
    }

    t_jpatcher *patcher = nullptr;
    t_markup *box = nullptr;
    Recorder *recorder = nullptr;
    std::vector<std::string> heard;
};

std::string hex(juce::Colour c) {
    // With true the alpha is included, so the result has eight digits, as in "ff00ff00" for opaque
    // green.
    return c.toDisplayString(true).toLowerCase().toStdString();
}

// The words of the hypertext, each with its style where it is not the box's plain text: [b] [i]
// [u] bold, italic, underlined; @n its height when not 12; #aarrggbb its colour when not the
// opaque black of "textcolor". A line break is "|".
std::string words(const HypertextComponent &h) {
    std::string s;
    for (const HypertextComponent::Token &t : h.getTokens()) {
        // Spaces are dropped and one is put between the remaining tokens, so neighbours read as
        // separate words even when the markup has no space there: "<em2>word</em2>next" gives
        // "word... next".
        if (t.kind == HypertextComponent::Token::Space) continue;
        if (!s.empty()) s += " ";
        if (t.kind == HypertextComponent::Token::LineBreak) {
            s += "|";
            continue;
        }
        s += t.text.toStdString();
        if (t.font.isBold()) s += "[b]";
        if (t.font.isItalic()) s += "[i]";
        if (t.font.isUnderlined()) s += "[u]";
        // An exact comparison is enough, as an unstyled run carries the box's own size of 12
        // unchanged.
        if (t.font.getHeight() != 12.0f)
            s += "@" + std::to_string(juce::roundToInt(t.font.getHeight()));
        if (t.colour != juce::Colours::black) s += "#" + hex(t.colour);
    }
    return s;
}

// The links: "text -> target (tooltip)".
std::string links(const HypertextComponent &h) {
    // Both token indexes are inclusive and space tokens lie inside the range, so a label of
    // several words keeps its spaces here, unlike in words().
    std::string s;
    for (const auto &link : h.getLinks()) {
        if (!s.empty()) s += "; ";
        std::string text;
        for (int i = link->firstToken; i <= link->lastToken; ++i)
            text += h.getTokens()[static_cast<size_t>(i)].text.toStdString();
        s += text + " -> " + link->target.toStdString();
        if (link->tooltip.isNotEmpty()) s += " (" + link->tooltip.toStdString() + ")";
    }
    return s;
}

} // namespace

TEST_F(MarkupTest, MarkupBecomesRunsAndLinks) {
    MarkupComponent *c = show();
    ASSERT_NE(c, nullptr);
    // The arguments are name, format, then four flags for link, bold, italic and underline, then
    // an optional colour. For a link element the content replaces %s in the format to make the
    // target: "<obj>file.txt</obj>" links to "open file.txt".
    send("define_element", "obj \"open %s\" 1 0 0 0");
    send("define_element", "em2 x 0 1 0 0 #00ff00");
    // The object explorer's elements: an object name links to its reference, a message name is
    // shown in italics.
    send("define_element", "o \"object %s\" 1 0 0 1");
    send("define_element", "m \"message %s\" 0 0 1 0");
    // Rules the cases pin down: tag and attribute names ignore case; an inner font keeps what it
    // doesn't set, so "g" is green at size 20; runs of white space count as one space; an "a"
    // without href takes the target of the one before; a link element's attributes become name and
    // value pairs, with quotes around a value that holds a space and a space after each pair; an
    // unknown element leaves its text plain. words() shows no font face, so the Courier case gives
    // just "c".
    struct Case {
        const char *markup, *words, *links;
    } cases[] = {
        {"one <b>two</b> three", "one two[b] three", ""},
        {"one <B>two</B> three", "one two[b] three", ""},
        {"<i>it</i> <u>un</u> <b><i>both</i></b>", "it[i] un[u] both[b][i]", ""},
        {"a <font size=\"20\" color=\"#ff0000\">big</font> b", "a big@20#ffff0000 b", ""},
        {"<font size=\"20\"><font color=\"00ff00\">g</font> h</font> i", "g@20#ff00ff00 h@20 i",
         ""},
        {"<font face=\"Courier\">c</font>", "c", ""},
        {"x<br/>y", "x | y", ""},
        {"a  \n\n   b", "a b", ""},
        {"&lt;t&gt; &amp; &#0038;", "<t> & &", ""},
        {"<a href=\"next\" title=\"go on\">more</a> text", "more[u]#ff0000ff text",
         "more -> next (go on)"},
        {"<A HREF=\"up\">x</A>", "x[u]#ff0000ff", "x -> up"},
        {"<a href=\"one\">a</a> <a>b</a>", "a[u]#ff0000ff b[u]#ff0000ff", "a -> one; b -> one"},
        {"<link patch=\"a b\" n=\"3\">go</link>", "go[u]#ff0000ff",
         "go -> link patch \"a b\" n 3 "},
        {"<obj>file.txt</obj>", "file.txt", "file.txt -> open file.txt"},
        {"<em2>word</em2>next", "word[b]#ff00ff00 next", ""},
        {"<zz>plain</zz>", "plain", ""},
        {"<o>metro</o> takes <m>bang</m>", "metro[u] takes bang[i]", "metro -> object metro"},
    };
    // One view serves all the cases, so each new text has to replace the former layout completely.
    // The empty console shows that an unknown element isn't reported either.
    for (const Case &k : cases) {
        ConsoleCapture console;
        settext(k.markup);
        EXPECT_EQ(words(c->getHypertext()), k.words) << k.markup;
        EXPECT_EQ(links(c->getHypertext()), k.links) << k.markup;
        EXPECT_TRUE(console.lines().empty()) << k.markup;
    }
}

TEST_F(MarkupTest, LinksTakeTheLinkStyle) {
    MarkupComponent *c = show();
    // Bold and underline are set before the text and the colour after it, so both orders are
    // covered: an attribute already in place, and one that restyles links already laid out. The
    // "b" outside the link keeps the text colour.
    object_attr_setlong(ob(), gensym("linkbold"), 1);
    object_attr_setlong(ob(), gensym("linkunderline"), 0);
    settext("<a href=\"x\">bold</a> <b>b</b>");
    EXPECT_EQ(words(c->getHypertext()), "bold[b]#ff0000ff b[b]");
    const t_jrgba red = {1, 0, 0, 1};
    object_attr_setjrgba(ob(), gensym("linkcolor"), &red);
    EXPECT_EQ(words(c->getHypertext()), "bold[b]#ffff0000 b[b]");
}

TEST_F(MarkupTest, MalformedMarkupIsReportedAndKeepsWhatCameBefore) {
    MarkupComponent *c = show();
    struct Case {
        const char *markup, *error, *words;
    } cases[] = {
        {"a<br>b", "parsing error at line 1: mismatched tag", "a b"},
        {"one & two", "parsing error at line 1: not well-formed (invalid token)", "one"},
        {"x\n<b>y", "parsing error at line 2: mismatched tag", "x y[b]"},
        {"<b", "parsing error at line 1: not well-formed (invalid token)", ""},
        {"a</b>", "parsing error at line 1: mismatched tag", "a"},
        {"&bogus;", "parsing error at line 1: undefined entity", ""},
    };
    for (const Case &k : cases) {
        ConsoleCapture console;
        settext(k.markup);
        // The whole list is compared, so parsing has to stop after a single message. Text laid out
        // before the error stays visible, with its style: in the third case "y" is still bold.
        EXPECT_EQ(console.texts(), std::vector<std::string>{k.error}) << k.markup;
        EXPECT_EQ(words(c->getHypertext()), k.words) << k.markup;
    }
}

TEST_F(MarkupTest, DeepNestingAndLongLinksAreLaidOut) {
    MarkupComponent *c = show();
    // Two elements per turn make 40000 open at once, so parsing and layout mustn't depend on a
    // small fixed depth. The "y" after the last closing tag is back in the plain style, which
    // shows that all the levels were undone.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<font size=\"14\"><b>";
    deep += "x";
    for (int i = 0; i < 20000; ++i)
        deep += "</b></font>";
    ConsoleCapture console;
    object_method(ob(), gensym("prepend2"), (deep + " y").c_str()); // no text yet: this is all
    EXPECT_EQ(console.texts(), std::vector<std::string>{});
    EXPECT_EQ(words(c->getHypertext()), "x[b]@14 y");
    // A link's text and target hold 2047 bytes, cut at a whole character.
    const std::string target(3000, 'h');
    // Each character is two bytes in UTF-8, so the label has 3000 bytes. The limit of 2047 falls
    // in the middle of a character, which leaves 1023 whole ones, or 2046 bytes.
    std::string label;
    for (int i = 0; i < 1500; ++i)
        label += "\xc3\xa9";
    // Empties the text first; otherwise the deeply nested markup would still follow the prepended
    // link.
    send("set", "");
    object_method(ob(), gensym("prepend2"),
                  ("<a href=\"" + target + "\">" + label + "</a>").c_str());
    ASSERT_EQ(c->getHypertext().getLinks().size(), 1u);
    EXPECT_EQ(c->getHypertext().getLinks()[0]->target.length(), 2047);
    EXPECT_EQ(c->getHypertext().getTokens()[0].text.toStdString().size(), 2046u);
    // A giant font size is held to 512 pixels.
    settext("<font size=\"999999999999\">big</font>");
    EXPECT_EQ(words(c->getHypertext()), "big@512");
}

TEST_F(MarkupTest, SetAppendAndPrependBuildTheText) {
    // The steps run on the same box and build on one another. After "set" with nothing, "append
    // foo" still writes its joining space and gives " foo"; "prepend bar 2" then adds another,
    // hence the two spaces in "bar 2  foo". Quotes that group words are dropped, while escaped
    // ones stay in the text.
    struct Step {
        const char *selector, *args, *text;
    } steps[] = {
        {"set", "", ""},
        {"append", "foo", " foo"},
        {"prepend", "bar 2", "bar 2  foo"},
        {"set", "<b>hello</b> 1.5", "<b>hello</b> 1.5"},
        {"append", "\"two words\"", "<b>hello</b> 1.5 two words"},
        {"set", "\"a \\\"quoted\\\" word\"", "a \"quoted\" word"},
    };
    for (const Step &s : steps) {
        send(s.selector, s.args);
        EXPECT_EQ(text(), s.text) << s.selector << " " << s.args;
    }
    t_markup *fresh = reinterpret_cast<t_markup *>(new_box(patcher, R"({"vekclass": "markup"})"));
    // Asks a box that has never had a text, with null for both results, which the method has to
    // accept.
    object_method(&fresh->b.b_ob, gensym("getattrtext"), gensym("text"), nullptr, nullptr);
    // With no text at all nothing is joined on, so the result is "first" with length 5 and no
    // space. The second call does find a text and puts one space between: "then first".
    object_method(&fresh->b.b_ob, gensym("prepend2"), "first");
    t_atom_long length = 0;
    const char *t = nullptr;
    object_method(&fresh->b.b_ob, gensym("getattrtext"), gensym("text"), &length, &t);
    EXPECT_STREQ(t, "first");
    EXPECT_EQ(length, 5);
    object_method(&fresh->b.b_ob, gensym("prepend2"), "then");
    object_method(&fresh->b.b_ob, gensym("getattrtext"), gensym("text"), &length, &t);
    EXPECT_STREQ(t, "then first");
    // For an attribute other than "text" the method must leave the results alone, so the marker
    // put here survives.
    t = "unchanged";
    object_method(&fresh->b.b_ob, gensym("getattrtext"), gensym("fontname"), &length, &t);
    EXPECT_STREQ(t, "unchanged");
}

TEST_F(MarkupTest, TheTextAttributeIsAStringObject) {
    settext("<b>x</b>");
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The value comes back as one atom that holds a string object, not a symbol. The array belongs
    // to the caller and is freed below, after it has been used to write the value back.
    ASSERT_EQ(object_attr_getvalueof(ob(), gensym("text"), &argc, &argv), VEK_ERR_NONE);
    ASSERT_EQ(argc, 1);
    ASSERT_EQ(argv[0].a_type, ATOM_OBJ);
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(argv[0].a_value.w_obj)), "<b>x</b>");
    // Written back as a string object, as one symbol, or as atoms.
    object_attr_setvalueof(ob(), gensym("text"), argc, argv);
    EXPECT_EQ(text(), "<b>x</b>");
    sysmem_freeptr(argv);
    // Several atoms are joined into one text with a space: the symbol a and the number 3 become "a
    // 3", and the box is saved with that as a plain string.
    t_atom atoms[2];
    atom_setsym(atoms, gensym("a"));
    atom_setlong(atoms + 1, 3);
    object_attr_setvalueof(ob(), gensym("text"), 2, atoms);
    EXPECT_EQ(text(), "a 3");
    const std::string saved = box_tojson(&box->b);
    EXPECT_NE(saved.find("\"text\" : \"a 3\""), std::string::npos) << saved;
}

TEST_F(MarkupTest, ALinkClickGoesOutInItsForm) {
    Recorder *bound = static_cast<Recorder *>(recorder_new());
    std::vector<std::string> boundheard;
    bound->heard = &boundheard;
    t_symbol *name = gensym("markup_test_receiver");
    // Binding the object to the symbol makes it the receiver for targets of the form "; name
    // message".
    name->s_thing = &bound->ob;
    // A target that starts with a semicolon goes to the named receiver and to neither the outlet
    // nor the listener, even when one is set. An unbound name, a name without a message and an
    // empty target send nothing. Otherwise a listener replaces the outlet, and preservehref picks
    // between the raw text and the atoms.
    struct Case {
        const char *target;
        bool preservehref, listener;
        std::vector<std::string> heard, bound;
    } cases[] = {
        {"next 3", false, false, {"next 3"}, {}},
        {"next 3", true, false, {"next 3"}, {}},
        {"7", false, false, {"int 7"}, {}},
        {"1 2", false, false, {"list 1 2"}, {}},
        {"next 3", false, true, {"atoms: next 3"}, {}},
        {"next 3", true, true, {"text: next 3"}, {}},
        {"; markup_test_receiver hello 5", false, false, {}, {"hello 5"}},
        {"; markup_test_receiver hello 5", false, true, {}, {"hello 5"}},
        {"; markup_test_nobody hello", false, false, {}, {}},
        {"; markup_test_receiver", false, false, {}, {}},
        {"", false, false, {}, {}},
    };
    for (const Case &k : cases) {
        // Both records are emptied for each case, so a message that went to the wrong place shows
        // up as an extra entry in the other one.
        heard.clear();
        boundheard.clear();
        object_attr_setlong(ob(), gensym("preservehref"), k.preservehref);
        // A null object takes the listener away again, which sends the following clicks back to
        // the outlet.
        object_attr_setobj(ob(), gensym("listener"), k.listener ? &recorder->ob : nullptr);
        object_attr_setsym(ob(), gensym("listenermessage"),
                           gensym(k.preservehref ? "textclick" : "atomclick"));
        object_method(ob(), gensym("action"), k.target);
        EXPECT_EQ(heard, k.heard) << k.target << " " << k.preservehref << k.listener;
        EXPECT_EQ(boundheard, k.bound) << k.target << " " << k.preservehref << k.listener;
    }
    // preservehref: the whole target is the selector.
    heard.clear();
    object_attr_setobj(ob(), gensym("listener"), nullptr);
    object_attr_setlong(ob(), gensym("preservehref"), 1);
    object_method(ob(), gensym("action"), "next 3");
    std::vector<std::string> oneword = {"next 3"};
    EXPECT_EQ(heard, oneword);
    // The symbol outlives the test, so it has to be unbound before the receiver is freed;
    // otherwise it would keep a pointer to a freed object.
    name->s_thing = nullptr;
    object_free(bound);
}

TEST_F(MarkupTest, AClickOnALinkReachesTheOutlet) {
    MarkupComponent *c = show();
    settext("see <a href=\"next 3\">more</a>");
    HypertextComponent &h = c->getHypertext();
    ASSERT_EQ(h.getLinks().size(), 1u);
    const int token = h.getLinks()[0]->firstToken;
    // Token bounds are measured from inside the border, so the border is added to get a point in
    // the component's own coordinates.
    const juce::Point<float> at = h.getTokens()[static_cast<size_t>(token)].bounds.getCentre() +
                                  juce::Point<int>(h.horizontalBorder, h.verticalBorder).toFloat();
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, {}, {}, {},
                             {}, {}, &h, &h, {}, at, {}, 1, false);
    // Press and release happen at the same point, with one click and no drag, as for a real click
    // on the link.
    h.mouseDown(e);
    h.mouseUp(e);
    EXPECT_EQ(heard, std::vector<std::string>{"next 3"});
}

TEST_F(MarkupTest, DefineElementNeedsSixArguments) {
    // Six arguments are the least: "obj x 1 0 0" has five and is refused. A seventh is the colour,
    // and one that isn't a colour text, such as the number 7, doesn't stop the definition.
    struct Case {
        const char *args;
        bool stored;
    } cases[] = {
        {"", false},
        {"obj x 1 0 0", false},
        {"obj \"open %s\" 1 0 0 0", true},
        {"obj \"open %s\" 1 0 0 0 #ff0000", true},
        {"obj \"open %s\" 1 0 0 0 7", true},
    };
    for (const Case &k : cases) {
        ConsoleCapture console;
        // Clears the name left by the case before, so the table holds one entry or none after the
        // message. In the first turn the name isn't there yet, which has to be harmless.
        object_method(ob(), gensym("undefine_element"), gensym("obj"));
        send("define_element", k.args);
        EXPECT_EQ(hashtab_getsize(box->elements), k.stored ? 1 : 0) << k.args;
        const std::vector<std::string> error = {"not enough arguments for define_element"};
        EXPECT_EQ(console.texts(), k.stored ? std::vector<std::string>{} : error) << k.args;
        if (!k.stored) {
            ASSERT_EQ(console.lines().size(), 1u);
            EXPECT_EQ(console.lines()[0].kind, 1);
            EXPECT_EQ(console.lines()[0].object, ob());
        }
    }
    // A second definition of a name replaces the first; a number for a name is the empty name.
    send("define_element", "obj y 0 1 0 0 ff0000");
    t_object *value = nullptr;
    // The last case of the loop left an obj in the table, so this lookup shows that the new
    // definition took its place. The colour was given without the "#" and is still read as red.
    ASSERT_EQ(hashtab_lookup(box->elements, gensym("obj"), &value), VEK_ERR_NONE);
    auto *def = reinterpret_cast<t_markup_elementdef *>(value);
    EXPECT_EQ(def->format, gensym("y"));
    EXPECT_EQ(def->link, 0);
    EXPECT_EQ(def->bold, 1);
    EXPECT_TRUE(def->hascolor);
    EXPECT_EQ(def->color.red, 1.0);
    send("define_element", "5 y 0 0 0 0");
    EXPECT_EQ(hashtab_lookup(box->elements, gensym(""), &value), VEK_ERR_NONE);
    // The two entries are obj and the one with the empty name. Removing obj and then a name that
    // was never defined leaves one.
    EXPECT_EQ(hashtab_getsize(box->elements), 2);
    object_method(ob(), gensym("undefine_element"), gensym("obj"));
    object_method(ob(), gensym("undefine_element"), gensym("never"));
    EXPECT_EQ(hashtab_getsize(box->elements), 1);
}

TEST(Markup, EscapedTextWritesReferencesForTheThreeCharacters) {
    markup_initclass();
    // The references are decimal character codes padded to four digits: 60, 62 and 38 for "<", ">"
    // and "&". Quotes are left as they are.
    struct Case {
        const char *text, *escaped;
    } cases[] = {
        {"plain text", "plain text"},           {"", ""},
        {"a<b>&c", "a&#0060;b&#0062;&#0038;c"}, {"&&", "&#0038;&#0038;"},
        {"\"quotes\" stay", "\"quotes\" stay"},
    };
    for (const Case &k : cases)
        EXPECT_STREQ(markup_escapedtext(k.text), k.escaped) << k.text;
    // The text with none of them is handed back itself.
    const char *plain = "nothing to escape";
    // EXPECT_EQ on two char pointers compares the addresses and not the characters, so a copy with
    // equal text would fail.
    EXPECT_EQ(markup_escapedtext(plain), plain);
}

TEST(Markup, ColourTexts) {
    // A colour text is six hex digits after at most one "#". Another length gives opaque black, as
    // for "#fff" and "#1234567". A pair that isn't hex counts as zero: "#ff00zz" is read as ff, 00
    // and 0, which is red.
    struct Case {
        const char *text;
        t_jrgba colour;
    } cases[] = {
        {"#ff0000", {1, 0, 0, 1}}, {"00FF00", {0, 1, 0, 1}},   {"#0000ff", {0, 0, 1, 1}},
        {"#fff", {0, 0, 0, 1}},    {"", {0, 0, 0, 1}},         {"##ff0000", {0, 0, 0, 1}},
        {"#ff00zz", {1, 0, 0, 1}}, {"#1234567", {0, 0, 0, 1}},
    };
    for (const Case &k : cases) {
        const t_jrgba c = markup_colortext(k.text);
        // Exact comparison works because the expected parts are just 0 and 1.
        EXPECT_EQ(c.red, k.colour.red) << k.text;
        EXPECT_EQ(c.green, k.colour.green) << k.text;
        EXPECT_EQ(c.blue, k.colour.blue) << k.text;
        EXPECT_EQ(c.alpha, k.colour.alpha) << k.text;
    }
}

TEST_F(MarkupTest, PaintedAttributesLayTheTextOutAgain) {
    MarkupComponent *c = show();
    settext("<a href=\"x\">y</a>");
    // The count is taken after the text is set, so the checks below measure just the attribute
    // changes: none for the two listener attributes, exactly one for the link colour.
    const int before = c->getLayoutCount();
    object_attr_setobj(ob(), gensym("listener"), &recorder->ob);
    object_attr_setsym(ob(), gensym("listenermessage"), gensym("atomclick"));
    EXPECT_EQ(c->getLayoutCount(), before);
    const t_jrgba green = {0, 1, 0, 1};
    object_attr_setjrgba(ob(), gensym("linkcolor"), &green);
    EXPECT_EQ(c->getLayoutCount(), before + 1);
    EXPECT_EQ(words(c->getHypertext()), "y[u]#ff00ff00");
    const t_jrgba bg = {1, 1, 0, 0.5};
    object_attr_setjrgba(ob(), gensym("bgcolor"), &bg);
    EXPECT_EQ(c->getBackgroundColour(), juce::Colour::fromFloatRGBA(1, 1, 0, 0.5f));
    // One attribute drives both the horizontal and the vertical border of the hypertext.
    object_attr_setlong(ob(), gensym("border"), 7);
    EXPECT_EQ(c->getBorder(), 7);
    EXPECT_EQ(c->getHypertext().horizontalBorder, 7);
    EXPECT_EQ(c->getHypertext().verticalBorder, 7);
    const juce::Justification expected[] = {juce::Justification::left, juce::Justification::centred,
                                            juce::Justification::right, juce::Justification::left};
    // Runs one past the known values: 0, 1 and 2 are left, centred and right, and 3 falls back to
    // left.
    for (int j = 0; j < 4; ++j) {
        object_attr_setlong(ob(), gensym("justification"), j);
        EXPECT_EQ(c->getHypertext().justification, expected[j]) << j;
    }
}

TEST_F(MarkupTest, AttributesStartAtTheirDefaults) {
    EXPECT_EQ(object_attr_getlong(ob(), gensym("border")), 0);
    EXPECT_EQ(object_attr_getlong(ob(), gensym("linkunderline")), 1);
    EXPECT_EQ(object_attr_getlong(ob(), gensym("linkbold")), 0);
    EXPECT_EQ(object_attr_getlong(ob(), gensym("preservehref")), 0);
    EXPECT_EQ(object_attr_getlong(ob(), gensym("justification")), 0);
    // The box is created without these attributes, so the values come from the class. The
    // background has alpha 0 and is therefore transparent.
    const std::pair<const char *, t_jrgba> colours[] = {
        {"bgcolor", {0, 0, 0, 0}}, {"textcolor", {0, 0, 0, 1}}, {"linkcolor", {0, 0, 1, 1}}};
    for (const auto &[name, colour] : colours) {
        t_jrgba c{};
        object_attr_getjrgba(ob(), gensym(name), &c);
        EXPECT_EQ(jrgba_compare(&c, &colour), 1) << name;
    }
    struct Label {
        const char *attr, *label, *category;
    } labels[] = {{"border", "Border Size", "Appearance"},
                  {"text", "Source Text", "Text"},
                  {"bgcolor", "Background Color", "Color"},
                  {"linkunderline", "Underline Links", "Text"},
                  {"linkbold", "Links in Boldface", "Text"},
                  {"preservehref", "Output HREFs as Symbols", "Text"},
                  {"justification", "Justification", "Text"}};
    for (const Label &l : labels) {
        // object_attr_get returns the attribute itself as an object, and label and category are
        // read as attributes of that object.
        t_object *attr = object_attr_get(ob(), gensym(l.attr));
        ASSERT_NE(attr, nullptr) << l.attr;
        EXPECT_EQ(object_attr_getsym(attr, gensym("label")), gensym(l.label)) << l.attr;
        EXPECT_EQ(object_attr_getsym(attr, gensym("category")), gensym(l.category)) << l.attr;
    }
    char text[512] = "";
    // The fourth argument chooses the side: 1 asks for the inlet's text and 2 for the outlet's.
    // The text is written into the caller's buffer.
    object_method(ob(), gensym("assist"), ob(), 1, 0, text);
    EXPECT_STREQ(text, "Messages to Set or Modify Text");
    object_method(ob(), gensym("assist"), ob(), 2, 0, text);
    EXPECT_STREQ(text, "Output When Link Clicked");
}

TEST_F(MarkupTest, NoViewNoTextNoLayout) {
    settext("<b>nothing shown</b>");
    // Setting a text creates no component; the text is kept and laid out once a view is opened.
    EXPECT_EQ(markup_component(box), nullptr);
    // Set before show() in both halves, because the view is opened anew to see the change: with 1
    // there is no viewport, with 0 the hypertext sits inside one.
    object_attr_setlong(ob(), gensym("noviewport"), 1);
    MarkupComponent *c = show();
    EXPECT_EQ(c->getViewport(), nullptr);
    EXPECT_EQ(words(c->getHypertext()), "nothing[b] shown[b]");
    object_attr_setlong(ob(), gensym("noviewport"), 0);
    c = show();
    ASSERT_NE(c->getViewport(), nullptr);
    EXPECT_EQ(c->getViewport()->getViewedComponent(), &c->getHypertext());
}

TEST_F(MarkupTest, TheTestMessageShowsThreeRuns) {
    MarkupComponent *c = show();
    // The message supplies its own text at size 13 instead of the box's 12, with just the middle
    // word bold.
    object_method(ob(), gensym("__test"));
    EXPECT_EQ(words(c->getHypertext()), "foo@13 bar[b]@13 bas@13");
}

// A view that closes deletes its component; the box then lays nothing out, and a component whose
// box went hands its clicks to no one.
TEST_F(MarkupTest, AComponentOutlivesNeitherItsViewNorItsBox) {
    auto holder = std::make_unique<juce::Component>();
    MarkupComponent *c = show();
    holder->addChildComponent(c);
    // Stands for the view closing. The component has to clear the box's pointer to it as it goes,
    // since the next text would otherwise be laid out in a deleted component.
    delete c;
    EXPECT_EQ(markup_component(box), nullptr);
    settext("<b>after</b>");
    c = show();
    holder->addChildComponent(c);
    settext("<a href=\"x\">y</a>");
    // The fixture's box is replaced before the old one is freed, so box never points at a freed
    // object.
    t_markup *other = box;
    box = reinterpret_cast<t_markup *>(new_box(patcher, R"({"vekclass": "markup"})"));
    object_free(other);
    // The box clears the component's back pointer when it is freed. The hypertext and its tokens
    // stay, so the link can still be clicked, but there is no owner left to send the target.
    EXPECT_EQ(c->getOwner(), nullptr);
    HypertextComponent &h = c->getHypertext();
    const juce::Point<float> at = h.getTokens()[0].bounds.getCentre().translated(2, 2);
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, {}, {}, {},
                             {}, {}, &h, &h, {}, at, {}, 1, false);
    h.mouseDown(e);
    h.mouseUp(e);
    EXPECT_TRUE(heard.empty());
    // A juce parent doesn't own its children, so neither holder nor the freed box would delete the
    // component.
    delete c; // as its view would
}
