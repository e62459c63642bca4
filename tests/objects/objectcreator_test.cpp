// object-creator tests: the table of "#N" (its order, its aliases, the names it hands to the class
// loader), the creation of built-in objects by name and the lazy set-up of old-style classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_loading.h"
#include "vek_method_object.h"
#include "vek_path.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_class *creator_class() {
    t_object *creator = gensym("#N")->s_thing;
    return creator ? object_class(creator) : nullptr;
}

t_messlist *entry_of(const char *name) {
    t_class *c = creator_class();
    if (!c) return nullptr;
    for (t_messlist *e = c->c_messlist + 1; e->m_sym; ++e)
        if (e->m_sym == gensym(name)) return e;
    return nullptr;
}

// A plain object to stand for the box an object is made for.
t_object *box_standin() {
    static t_class *c = class_new("objtest_box", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    return static_cast<t_object *>(object_alloc(c));
}

} // namespace

// Classes named like an entry from "picture" on take that entry as their constructor, so the
// order is part of the contract.
TEST(ObjectCreator, TableHoldsTheFallbackAndTheBuiltInNamesInOrder) {
    const char *expected[] = {
        "anything", "vpatcher", "vpreset",     "picture",  "comlet",     "loadbang",  "closebang",
        "freebang", "active",   "print",       "i",        "int",        "f",         "float",
        "pack",     "unpack",   "swap",        "fswap",    "trigger",    "t",         "list",
        "change",   "+",        "-",           "*",        "/",          ">",         ">=",
        "<",        "<=",       "==",          "!=",       "&",          "|",         "&&",
        "||",       "%",        "<<",          ">>",       "gate",       "random",    "switch",
        "send",     "s",        "receive",     "r",        "value",      "v",         "abs",
        "bangbang", "b",        "select",      "sel",      "expr",       "pgmin",     "pgmout",
        "bendin",   "bendout",  "touchin",     "touchout", "ctlin",      "ctlout",    "notein",
        "noteout",  "midiout",  "midiin",      "sysexin",  "rtin",       "tcin",      "polyin",
        "polyout",  "vtable",   "key",         "keyup",    "midiformat", "midiparse", "accum",
        "seq",      "follow",   "stripnote",   "bag",      "setclock",   "if",        "opened",
        "grab",     "pcontrol", "thispatcher", "messfilt", "route",      "routepass", "error",
        "pvar"};
    t_class *c = creator_class();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_sym, gensym("#N"));
    std::vector<std::string> names;
    for (t_messlist *e = c->c_messlist + 1; e->m_sym && e->m_sym != gensym("sendbox"); ++e)
        names.push_back(e->m_sym->s_name);
    EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// Typed creators get their arguments converted, absent optional ones as 0 or the empty symbol.
TEST(ObjectCreator, EntriesTakeTheirArgumentTypes) {
    const struct {
        const char *name;
        std::string types;
    } cases[] = {{"anything", {8}},  {"vpatcher", {1, 1, 1, 1, 5}},
                 {"loadbang", {}},   {"print", {8}},
                 {"int", {5}},       {"float", {6}},
                 {"gate", {5, 5}},   {"random", {5, 5}},
                 {"switch", {5, 5}}, {"send", {3}},
                 {"receive", {7}},   {"value", {8}},
                 {"bangbang", {5}},  {"key", {}},
                 {"stripnote", {}},  {"bag", {7}},
                 {"grab", {5, 7}},   {"error", {5}},
                 {"pvar", {8}},      {"vtable", {8}},
                 {"+", {8}},         {"vpreset", {5}}};
    for (const auto &c : cases) {
        t_messlist *e = entry_of(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(std::string(e->m_type, strnlen(e->m_type, sizeof e->m_type)), c.types) << c.name;
    }
}

TEST(ObjectCreator, AliasesShareTheirCreatorAndArgumentTypes) {
    const std::pair<const char *, const char *> aliases[] = {
        {"i", "int"},           {"f", "float"},   {"trigger", "t"},  {"send", "s"},
        {"receive", "r"},       {"value", "v"},   {"bangbang", "b"}, {"select", "sel"},
        {"route", "routepass"}, {"pack", "list"}, {"swap", "fswap"}};
    for (const auto &[first, second] : aliases) {
        t_messlist *a = entry_of(first);
        t_messlist *b = entry_of(second);
        ASSERT_NE(a, nullptr) << first;
        ASSERT_NE(b, nullptr) << second;
        EXPECT_EQ(a->m_fun, b->m_fun) << first << " " << second;
        EXPECT_EQ(std::string(a->m_type, 8), std::string(b->m_type, 8)) << first;
    }
}

// Both names of an entry make objects of one class, named by the long name ("list" makes a pack).
TEST(ObjectCreator, ShortAndLongNamesMakeObjectsOfTheSameClass) {
    const struct {
        const char *shortname, *longname, *classname;
    } cases[] = {{"s objtest_alias_s", "send objtest_alias_s", "send"},
                 {"r objtest_alias_r", "receive objtest_alias_r", "receive"},
                 {"v objtest_alias_v", "value objtest_alias_v", "value"},
                 {"b 3", "bangbang 3", "bangbang"},
                 {"t b i", "trigger b i", "trigger"},
                 {"sel 1 2", "select 1 2", "select"},
                 {"i 4", "int 4", "int"},
                 {"f 0.5", "float 0.5", "float"},
                 {"list 1 2", "pack 1 2", "pack"}};
    for (const auto &c : cases) {
        t_object *a = make(c.shortname);
        t_object *b = make(c.longname);
        ASSERT_NE(a, nullptr) << c.shortname;
        ASSERT_NE(b, nullptr) << c.longname;
        EXPECT_EQ(object_class(a), object_class(b)) << c.shortname;
        EXPECT_EQ(object_class(a)->c_sym, gensym(c.classname)) << c.shortname;
        object_free(a);
        object_free(b);
    }
}

// The "dblclick" method of the bus ends and of loadbang names itself in the box's menu.
TEST(ObjectCreator, DblclickCarriesTheLabelOfItsMenuItem) {
    const struct {
        const char *text, *label;
    } cases[] = {{"s objtest_label", "\"Show Others\""},
                 {"r objtest_label", "\"Show Others\""},
                 {"loadbang", "Retrigger"}};
    for (const auto &c : cases) {
        t_object *x = make(c.text);
        ASSERT_NE(x, nullptr) << c.text;
        t_object *mo = object_getmethod_object(x, gensym("dblclick"));
        ASSERT_NE(mo, nullptr) << c.text;
        EXPECT_EQ(object_attr_getsym(mo, gensym("label")), gensym(c.label)) << c.text;
        object_free(x);
    }
}

// The object a creator makes, typed or taking the whole list, is the newest object, which a box
// takes in.
TEST(ObjectCreator, MadeObjectBecomesTheNewest) {
    for (const char *text : {"s objtest_newest", "pack 1 2", "thispatcher"}) {
        *objectcreator_newestslot() = nullptr;
        t_object *x = make(text);
        ASSERT_NE(x, nullptr) << text;
        EXPECT_EQ(*objectcreator_newestslot(), x) << text;
        object_free(x);
    }
    EXPECT_EQ(gensym("g_vek_newest")->s_thing,
              reinterpret_cast<t_object *>(objectcreator_newestslot()));
    *objectcreator_newestslot() = nullptr;
}

// Names of no entry, and the entries that stand for objects that are loaded from files, reach
// the class loader, which reports the name on the box being made.
TEST(ObjectCreator, NamesWithoutAnObjectReportNoSuchObjectOnTheBox) {
    const struct {
        const char *text;
        const char *reported;
    } cases[] = {{"objtest_nosuchclass 1 2", "objtest_nosuchclass: No such object"},
                 {"vtable 10", "table: No such object"},
                 {"setclock", "setclock: No such object"}};
    t_object *box = box_standin();
    BindingScope current(gensym("#B"), box);
    for (const auto &c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(make(c.text), nullptr) << c.text;
        std::vector<PostedLine> lines = capture.lines();
        ASSERT_FALSE(lines.empty()) << c.text;
        EXPECT_EQ(lines.back().text, c.reported);
        EXPECT_EQ(lines.back().object, box) << c.text;
        EXPECT_EQ(lines.back().kind, 1) << c.text;
    }
    object_free(box);
}

// "vpreset" makes the old format's preset collector, bound to "#X" for the lines that follow it;
// a second one replaces a collector that no preset box took.
TEST(ObjectCreator, VpresetMakesTheCollectorOfTheOldFormatsPresetLines) {
    t_object *first = make("vpreset 1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_classname(first), gensym("vpreset"));
    EXPECT_EQ(gensym("#X")->s_thing, first);
    EXPECT_EQ(*objectcreator_newestslot(), first);
    t_object *second = make("vpreset");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gensym("#X")->s_thing, second);
    object_free(second);
    EXPECT_EQ(gensym("#X")->s_thing, nullptr);
    EXPECT_EQ(*objectcreator_newestslot(), nullptr) << "freeing the collector forgets it";
}

// "comlet" makes nothing: its words wait as one message for the next inlet or outlet box.
TEST(ObjectCreator, ComletKeepsItsWordsForTheNextInletOrOutlet) {
    EXPECT_EQ(make("comlet left input 2"), nullptr);
    EXPECT_EQ(make("comlet right"), nullptr);
    auto *words = reinterpret_cast<t_binbuf *>(gensym("g_inout_binlet")->s_thing);
    ASSERT_NE(words, nullptr);
    t_handle *h = sysmem_newhandle(16);
    t_ptr_size size = 0;
    ASSERT_EQ(binbuf_totext(words, h, &size), 0);
    EXPECT_EQ(std::string(h->h_data, size), "right");
    sysmem_freehandle(h);
}

TEST(ObjectCreator, OldStyleClassIsSetUpOnceAndRegisteredAsABoxClass) {
    t_object *first = make("freebang");
    t_object *second = make("freebang");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    t_class *c = object_class(first);
    EXPECT_EQ(object_class(second), c);
    EXPECT_EQ(c->c_sym, gensym("freebang"));
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("freebang")), c);
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_BOX);
    EXPECT_EQ(c->c_noinlet, 1);
    // The constructor is the creator's entry of the class's name.
    ASSERT_NE(c->c_newmess, nullptr);
    EXPECT_EQ(c->c_newmess->m_fun, entry_of("freebang")->m_fun);
    object_free(first);
    object_free(second);
    t_object *later = make("freebang");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(object_class(later), c);
    object_free(later);
}

namespace {

t_class *registered_class() {
    static t_class *c = [] {
        t_class *k = class_new("objtest_registered", as_method(box_standin), nullptr,
                               sizeof(t_object), nullptr, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

} // namespace

// The location a caller presets for one load is dropped by the fallback even when the name needed
// no file, so it cannot send a later, unrelated load to that folder.
TEST(ObjectCreator, FallbackClearsThePendingFileLocation) {
    registered_class();
    TempFolder folder;
    folder.write("objtest_pending", R"({"patcher": {"boxes": []}})");
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = "";
    std::string file = folder.full("objtest_pending");
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    const t_fourcc json = VEK_FOURCC('J', 'S', 'O', 'N');

    loader_setpath(json, path);
    t_object *loaded = make("objtest_pending");
    ASSERT_NE(loaded, nullptr); // the preset location finds the file
    object_free(loaded);

    loader_setpath(json, path);
    t_object *made = make("objtest_registered");
    ASSERT_NE(made, nullptr);
    object_free(made);
    ConsoleCapture capture;
    EXPECT_EQ(make("objtest_pending"), nullptr);
    EXPECT_TRUE(capture.posted("objtest_pending: No such object"));
}
