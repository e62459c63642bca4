// object defaults tests: entries made from class attributes and definitions, changes told to
// clients and followed by objects still at the old default, the file read back and saved, the
// per-object and per-patcher overrides, the inspector's answers and the per-patcher defaults of
// plug-in objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/defaults_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/app/app_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Drives the object defaults as their users do: by making entries, setting them, and asking for
// the default of an object's attribute. Most tests build a class through thing_class or an entry
// through new_entry, then change the entry with set_entry and compare longs read back by value_of
// or default_of. The entries live in one object shared by the tests, which is why names are made
// unique and several tests set their entries back at the end. Thing stands in for a box or a
// patcher as needed.
t_symbol *S(const char *s) {
    return gensym(s);
}

t_symbol *S(const std::string &s) {
    return gensym(s.c_str());
}

// The longs of atoms read with err; they are freed.
std::vector<t_atom_long> longs_read(t_errcode err, t_atom_long n, t_atom *v) {
    // An error gives an empty vector, which the tests compare like any other answer. The atoms are
    // freed in that case too, if there are some.
    std::vector<t_atom_long> out;
    for (t_atom_long i = 0; err == 0 && i < n; ++i)
        out.push_back(atom_getlong(v + i));
    if (v) sysmem_freeptr(v);
    return out;
}

// Reads the attribute stored on the object itself. For the defaults object, that is the current
// value of an entry.
std::vector<t_atom_long> value_of(t_object *x, t_symbol *attr) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    t_errcode err = object_attr_getvalueof(x, attr, &n, &v);
    return longs_read(err, n, v);
}

// Asks what the default of the attribute would be for this object, whatever value the object has
// at the moment.
std::vector<t_atom_long> default_of(t_object *x, t_symbol *attr) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    t_errcode err = defaults_getattratoms(x, attr, &n, &v);
    return longs_read(err, n, v);
}

// A class of one long attribute "level", and a client of the object defaults that follows
// their changes as patchers do and logs them.
struct Thing {
    // Has to be the first member, as handlers and allocation treat a Thing and its t_object as the
    // same address.
    t_object ob;
    // Its offset is given to the class in thing_class. It is the place behind object_obex_store,
    // which the tests use to hang defaults and a patcher on an object.
    void *obex;
    t_atom_long level;
    // The log belongs to the test and must outlive the object's attachment to the defaults.
    std::vector<std::string> *heard;
    t_object *parent; // "parentpatcher", for the per-patcher defaults
};

void *thing_notify(Thing *x, t_symbol *, t_symbol *msg, t_object *, void *data) {
    // An object without a log returns here, so it neither records a change nor follows it.
    if (msg != S("defaultvaluechanged") || !x->heard) return nullptr;
    auto *change = static_cast<t_defaults_change *>(data);
    // A line reads "<entry> 5 -> 7", with -1 as the old value when there was none.
    x->heard->push_back(std::string(change->name->s_name) + " " +
                        std::to_string(change->oldcount ? atom_getlong(change->oldatoms) : -1) +
                        " -> " + std::to_string(atom_getlong(change->newatoms)));
    // Changes to other classes are logged but not followed. The replacement itself is left to the
    // defaults code, which compares the object's value with the old default.
    if (change->classname == object_classname(&x->ob)) defaults_replaceifunchanged(&x->ob, change);
    return nullptr;
}

// The class is not registered here, so making it creates no entry. Tests add the entry themselves
// or register the class later.
t_class *thing_class(const std::string &name) {
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(Thing), nullptr, 0);
    class_obexoffset_set(c, offsetof(Thing, obex));
    class_addmethod(c, as_method(thing_notify), "notify", ATOM_CCALL, 0);
    class_addattr(c,
                  attr_offset_new("level", S("long"), 0, nullptr, nullptr, offsetof(Thing, level)));
    // Gives the code under test a way from a patcher to its parent, through the attribute name
    // instead of the struct.
    class_addattr(c, attr_offset_new("parentpatcher", S("object"), 0, nullptr, nullptr,
                                     offsetof(Thing, parent)));
    return c;
}

// Sets level directly in the struct, past the attribute setter. The caller frees the object.
Thing *thing_new(t_class *c, t_atom_long level, std::vector<std::string> *heard = nullptr) {
    auto *x = static_cast<Thing *>(object_alloc(c));
    x->level = level;
    x->heard = heard;
    return x;
}

// An entry "<class>_level" of prototype value 5.
t_symbol *new_entry(const std::string &classname) {
    std::vector<t_atom> five{along(5)};
    // The last two arguments are the count and the atoms of the prototype value, here the single
    // long 5.
    defaults_newentry(S(classname), S("level"), S("Level"), S("number"), nullptr, 0, nullptr, 1,
                      five.data());
    // Returns the symbol by which the entry is then set, read and deleted on the defaults object.
    return defaults_entryname(S(classname), S("level"));
}

t_object *defs() {
    return defaults_getobject();
}

// Sets the entry as an attribute of the defaults object, the same path that sends changes to
// attached clients. More than one value makes the entry a list.
void set_entry(t_symbol *entry, std::initializer_list<t_atom_long> values) {
    std::vector<t_atom> v;
    for (t_atom_long n : values)
        v.push_back(along(n));
    object_attr_setvalueof(defs(), entry, static_cast<t_atom_long>(v.size()), v.data());
}

TEST(Defaults, AChangeIsToldAndFollowedOnlyByObjectsStillAtTheOldDefault) {
    std::string name = unique_name("dtest_follow");
    t_class *c = thing_class(name);
    t_symbol *entry = new_entry(name);
    EXPECT_EQ(entry, S(name + "_level"));
    std::vector<std::string> heard;
    // One object sits at the prototype value 5 and logs what it hears; the other has a value of
    // its own and no log.
    Thing *plain = thing_new(c, 5, &heard);
    Thing *own = thing_new(c, 9);
    for (Thing *x : {plain, own})
        object_attach_byptr(x, defs());
    EXPECT_EQ(default_of(&plain->ob, S("level")), std::vector<t_atom_long>{5});
    EXPECT_EQ(defaults_attr_isdefault(&plain->ob, S("level")), 1);
    EXPECT_EQ(defaults_attr_isdefault(&own->ob, S("level")), 0);
    set_entry(entry, {7});
    // Compared as a whole, so a second notification for the same change would fail the test.
    EXPECT_EQ(heard, std::vector<std::string>{name + "_level 5 -> 7"});
    EXPECT_EQ(plain->level, 7);
    EXPECT_EQ(own->level, 9);
    EXPECT_EQ(value_of(defs(), entry), std::vector<t_atom_long>{7});
    t_atom first;
    ASSERT_EQ(defaults_getattrvalue(S(name), S("level"), &first, defs()), 0);
    EXPECT_EQ(atom_getlong(&first), 7);
    EXPECT_NE(defaults_getattrvalue(S(name), S("other"), &first, defs()), 0);
    // Detached before being freed, so the defaults object keeps no client that is gone.
    for (Thing *x : {plain, own}) {
        object_detach_byptr(x, defs());
        object_free(x);
    }
    set_entry(entry, {5});
}

// The answers for a class are asked for by every box made, and kept: asked again, they follow
// each change of the entries, whether the entry is made, set or taken away after being asked.
TEST(Defaults, AnAnswerAskedAgainFollowsEveryChangeOfTheEntry) {
    std::string name = unique_name("dtest_kept");
    // Turns a refusal into -1, a value that no entry here takes, so that one comparison covers
    // both kinds of answer.
    auto asked = [&name]() {
        t_atom first;
        return defaults_getattrvalue(S(name), S("level"), &first, defs()) == 0
                   ? atom_getlong(&first)
                   : -1;
    };
    EXPECT_EQ(asked(), -1);
    // Asked twice on purpose: the refusal may be kept by now, and the entry made next has to
    // replace it.
    EXPECT_EQ(asked(), -1);
    t_symbol *entry = new_entry(name);
    EXPECT_EQ(asked(), 5);
    set_entry(entry, {8});
    EXPECT_EQ(asked(), 8);
    set_entry(entry, {6});
    EXPECT_EQ(asked(), 6);
    // Taking the entry away must also end the kept 6, so the next answer is a refusal again.
    ASSERT_EQ(object_deleteattr(defs(), entry), 0);
    EXPECT_EQ(asked(), -1);
}

// Entry names are kept for the pairs asked lately: many pairs asked over and over, some of them
// sharing a kept place, each still name their own entry.
TEST(Defaults, EntryNamesJoinTheClassAndTheAttributeHoweverOftenAsked) {
    // 20 classes with 15 attributes each make 300 pairs. Each round goes through all of them
    // before any is repeated, so pairs that share a place push each other out between two asks.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int c = 0; c < 20; ++c)
        for (int a = 0; a < 15; ++a)
            pairs.emplace_back("dtest_class" + std::to_string(c), "attr" + std::to_string(a));
    for (int round = 0; round < 3; ++round)
        for (const auto &[classname, attrname] : pairs)
            ASSERT_EQ(defaults_entryname(S(classname), S(attrname)), S(classname + "_" + attrname))
                << round;
    // A null class or attribute counts as an empty part, and the underscore stays.
    EXPECT_EQ(defaults_entryname(nullptr, S("level")), S("_level"));
    EXPECT_EQ(defaults_entryname(S("thing"), nullptr), S("thing_"));
}

TEST(Defaults, AnObjectsOwnDefaultsThenItsPatchersThenTheObjectDefaultsDecide) {
    std::string name = unique_name("dtest_order");
    t_class *c = thing_class(name);
    t_symbol *entry = new_entry(name);
    // All four objects are of the same class, but just x is asked for its default; the others
    // serve as its patcher and as two holders of defaults.
    Thing *x = thing_new(c, 0);
    Thing *patcher = thing_new(c, 0);
    Thing *theirs = thing_new(c, 0);
    Thing *mine = thing_new(c, 0);
    // Puts an attribute with the entry's name on the holder itself. The values 5, 2 and 1 are all
    // different, so each answer shows which source it came from.
    object_addattr_parse(&theirs->ob, entry->s_name, S("long"), 0, "2");
    object_addattr_parse(&mine->ob, entry->s_name, S("long"), 0, "1");
    EXPECT_EQ(default_of(&x->ob, S("level")), std::vector<t_atom_long>{5});
    // Gives the patcher defaults of its own. They count for x once "#P" leads from x to that
    // patcher.
    object_obex_store(&patcher->ob, S("defaults"), &theirs->ob);
    object_obex_store(&x->ob, S("#P"), &patcher->ob);
    EXPECT_EQ(default_of(&x->ob, S("level")), std::vector<t_atom_long>{2});
    // Now all three sources have a value, and the object's own one wins.
    object_obex_store(&x->ob, S("defaults"), &mine->ob);
    EXPECT_EQ(default_of(&x->ob, S("level")), std::vector<t_atom_long>{1});
    EXPECT_TRUE(default_of(&x->ob, S("missing")).empty());
    for (Thing *t : {x, patcher})
        object_free(t);
}

TEST(Defaults, TheFileIsReadBackAndAMalformedOneChangesNothing) {
    std::string name = unique_name("dtest_file");
    t_symbol *entry = new_entry(name);
    TempFolder folder;
    t_pathid path = 0;
    char leaf[MAX_PATH_CHARS];
    // The file sets 9 where the prototype is 5, so the value read back can have come from nowhere
    // but the file.
    folder.write("good.vekdefaults", "{\"defaults\": {\"" + name + "_level\": 9}}");
    // Splits the full name into folder and leaf. The folder is used again below for the malformed
    // files.
    ASSERT_EQ(path_frompathname(folder.full("good.vekdefaults").c_str(), &path, leaf), 0);
    EXPECT_EQ(defaults_readfile(path, "good.vekdefaults"), 0);
    EXPECT_EQ(value_of(defs(), entry), std::vector<t_atom_long>{9});

    // In turn: a text cut off inside a key, text that is not JSON, a dictionary without
    // "defaults", and an array where a dictionary is expected.
    const char *broken[] = {"{\"defaults\": {\"" /* cut */, "not json at all", "{\"other\": {}}",
                            "[1, 2, 3]"};
    for (const char *text : broken) {
        folder.write("bad.vekdefaults", text);
        ConsoleCapture capture;
        EXPECT_NE(defaults_readfile(path, "bad.vekdefaults"), 0) << text;
        // The value must still be 9. Falling back to the prototype would give 5 and fail.
        EXPECT_EQ(value_of(defs(), entry), std::vector<t_atom_long>{9}) << text;
        // A refused file also has to leave at least one line on the console.
        EXPECT_FALSE(capture.lines().empty()) << text;
    }
    set_entry(entry, {5});
}

TEST(Defaults, SavingWritesOnlyWhatDiffersFromThePrototype) {
    std::string back = unique_name("dtest_back");
    std::string kept = unique_name("dtest_kept");
    t_symbol *backentry = new_entry(back);
    t_symbol *keptentry = new_entry(kept);
    TempFolder folder;
    // Set before saving, so that defaults.vekdefaults is written to the temporary folder.
    app_setpreferencesfolder(folder.root());
    set_entry(backentry, {6});
    set_entry(backentry, {5}); // changed and changed back
    // Two values against a prototype of one, so both the count and the contents differ and the
    // entry must be saved.
    set_entry(keptentry, {3, 4});
    defaults_save();
    std::string text = folder.read("defaults.vekdefaults");
    // The entry changed to 6 and back to 5 equals its prototype again, so its name must not appear
    // in the file.
    EXPECT_EQ(text.find(back), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + kept + "_level\" : [ 3, 4 ]"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("{", 0), 0u);
    // Read back after the entry went back to its prototype value: the saved one returns.
    set_entry(keptentry, {5});
    t_pathid path = 0;
    char leaf[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.full("defaults.vekdefaults").c_str(), &path, leaf), 0);
    EXPECT_EQ(defaults_readfile(path, "defaults.vekdefaults"), 0);
    EXPECT_EQ(value_of(defs(), keptentry), (std::vector<t_atom_long>{3, 4}));
    set_entry(keptentry, {5});
    app_setpreferencesfolder("");
}

TEST(Defaults, DefaultDefaultsRestoresEveryEntry) {
    std::string name = unique_name("dtest_restore");
    t_symbol *entry = new_entry(name);
    // Moves the entry away from its prototype 5 first, so that a call without effect would be
    // noticed. The message acts on the whole shared object, not on this entry alone.
    set_entry(entry, {8});
    t_atom rv;
    object_method_typed(defs(), S("defaultdefaults"), 0, nullptr, &rv);
    EXPECT_EQ(value_of(defs(), entry), std::vector<t_atom_long>{5});
}

TEST(Defaults, DefinitionsMakeEntriesAndMalformedOnesAreSkipped) {
    std::string name = unique_name("dtest_def");
    // Two complete definitions, the second without a default or style, followed by three that
    // cannot be used: one without a class, a number, and one without an attribute.
    std::string json = "{\"definitions\": [{\"class\": \"" + name +
                       "\", \"attr\": \"shade\", \"default\": 4, \"style\": \"rgba\"},"
                       "{\"class\": \"" +
                       name +
                       "\", \"attr\": \"plain\"},"
                       "{\"attr\": \"orphan\"}, 7, {\"class\": \"" +
                       name + "\"}]}";
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictobj_dictionaryfromstring(&d, json.c_str(), 1, nullptr), 0);
    defaults_readdefinitiondictionary(d);
    // Freed before the checks, so the entries must not depend on the dictionary they were read
    // from.
    object_free(d);
    t_object *shade = object_attr_get(defs(), S(name + "_shade"));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(value_of(defs(), S(name + "_shade")), std::vector<t_atom_long>{4});
    EXPECT_EQ(object_attr_getsym(shade, S("style")), S("rgba"));
    EXPECT_EQ(object_attr_getsym(shade, S("label")), S(""));
    EXPECT_EQ(object_attr_getsym(shade, S("category")), S(name));
    // A definition without a default starts at 0.
    EXPECT_EQ(value_of(defs(), S(name + "_plain")), std::vector<t_atom_long>{0});
    // "_orphan" is the name that joining an empty class with the attribute would give, so it shows
    // whether the definition without a class was taken.
    EXPECT_EQ(object_attr_get(defs(), S("_orphan")), nullptr);
    // A patcher's entry is shown in the first category.
    std::vector<t_atom> one{along(1)};
    std::string attr = unique_name("dtest_patcherattr");
    defaults_newentry(S("jpatcher"), S(attr), S("P"), S(""), nullptr, 0, nullptr, 1, one.data());
    t_object *p = object_attr_get(defs(), S("jpatcher_" + attr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_attr_getsym(p, S("category")), S("Patcher"));
    EXPECT_EQ(object_attr_getlong(p, S("category_first")), 1);
}

TEST(Defaults, AClassAttributeWithADefaultNameBecomesAnEntry) {
    std::string name = unique_name("dtest_class");
    t_class *c = thing_class(name);
    // Label and default are attached before the class is registered, because registering is what
    // turns them into an entry.
    class_attr_addattr_parse(c, "level", "label", S("symbol"), 0, "Loudness");
    class_attr_addattr_parse(c, "level", "defaultname", S("long"), 0, "12");
    class_register(S("box"), c);
    t_object *attr = object_attr_get(defs(), S(name + "_level"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(value_of(defs(), S(name + "_level")), std::vector<t_atom_long>{12});
    EXPECT_EQ(object_attr_getsym(attr, S("label")), S("Loudness"));
    EXPECT_EQ(object_attr_getsym(attr, S("classname")), S(name));
    EXPECT_EQ(object_attr_getsym(attr, S("attrname")), S("level"));
    // Registering again keeps the entry, and its value.
    set_entry(S(name + "_level"), {13});
    // The entry now holds 13 while the class still says 12, so making it anew would show in the
    // value.
    defaults_registerclassattr(c);
    EXPECT_EQ(value_of(defs(), S(name + "_level")), std::vector<t_atom_long>{13});
}

TEST(Defaults, DumpingAClassNeedsTheClassAndTheDefinitionsFolder) {
    // The class is checked before the folder: the first two names fail as unknown, and "newobj"
    // gets as far as the folder error.
    const struct {
        const char *classname;
        const char *error;
    } cases[] = {{"dtest_nosuchclass", "defaults dump: unknown class dtest_nosuchclass"},
                 {"jpatcher", "defaults dump: unknown class jpatcher"}, // not a box class
                 {"newobj", "defaults dump: no default-definitions folder"}};
    for (const auto &k : cases) {
        ConsoleCapture capture;
        t_atom name = asym(k.classname);
        object_method_typed(defs(), S("dumpclass"), 1, &name, nullptr);
        // The whole console output is compared, so each request must give exactly one line.
        EXPECT_EQ(capture.texts(), std::vector<std::string>{k.error}) << k.classname;
    }
}

TEST(Defaults, TheInspectorAsksForItsSettings) {
    t_symbol *title = nullptr;
    // These messages answer through the pointer passed in, so each test variable starts out empty
    // and is compared afterwards.
    object_method(defs(), S("inspector_title"), &title);
    EXPECT_EQ(title, S("Object Defaults"));
    const struct {
        const char *selector;
        const char *answer;
    } symbols[] = {{"inspector_clueclass", "defaults"},
                   {"inspector_tabextras", "@scrollmode 1 @tabcolor 0.9 0.9 0.9 1."},
                   {"inspector_toolbarid", "defaultswindow"},
                   {"inspector_getcommontabname", "Patcher"}};
    for (const auto &s : symbols) {
        t_symbol *out = nullptr;
        object_method(defs(), S(s.selector), &out);
        EXPECT_EQ(out, S(s.answer)) << s.selector;
    }
    t_rect r{};
    object_method(defs(), S("inspector_rect"), &r);
    EXPECT_EQ(r.width, 500);
    EXPECT_EQ(r.height, 400);
    t_jrgba color{};
    // The same colour as the "@tabcolor" in the tab extras above; a change to one needs the other
    // checked too.
    object_method(defs(), S("inspector_color"), &color);
    EXPECT_EQ((std::vector<double>{color.red, color.green, color.blue, color.alpha}),
              (std::vector<double>{0.9, 0.9, 0.9, 1}));
    t_atom_long height = 0;
    object_method(defs(), S("inspector_tabheight"), &height);
    EXPECT_EQ(height, 30);
    // This one answers through its return value, the number 1 carried in a pointer.
    EXPECT_EQ(object_method(defs(), S("command_enable")), reinterpret_cast<void *>(1));
}

TEST(Defaults, APatcherWithoutItsOwnValueTakesItsParentsThenTheGlobalOne) {
    std::string name = unique_name("dtest_parent");
    t_class *c = thing_class(name);
    Thing *parent = thing_new(c, 0);
    Thing *child = thing_new(c, 0);
    // Set in the struct and read by the code under test as the "parentpatcher" attribute.
    child->parent = &parent->ob;
    t_symbol *key = S(unique_name("key"));
    // Returns an empty vector when no level has a value, which is the first case checked.
    auto get = [key](Thing *p) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        t_errcode err = patcher_getdefault(&p->ob, key, &n, &v);
        return longs_read(err, n, v);
    };
    // The pointer value -1 names the global level. It is a marker and must not be used as an
    // object.
    auto *global = reinterpret_cast<t_object *>(-1);
    EXPECT_TRUE(get(child).empty());
    std::vector<t_atom> g{along(1)}, p{along(2), along(3)};
    patcher_setdefault(global, key, 1, g.data());
    EXPECT_EQ(get(child), std::vector<t_atom_long>{1});
    patcher_setdefault(&parent->ob, key, 2, p.data());
    // The parent's two values hide the single global one; the levels are not merged.
    EXPECT_EQ(get(child), (std::vector<t_atom_long>{2, 3}));
    EXPECT_EQ(patcher_removedefault(&parent->ob, key), 0);
    // Removing a default that is no longer there is reported as -1, and the child then sees the
    // global value again.
    EXPECT_EQ(patcher_removedefault(&parent->ob, key), -1);
    EXPECT_EQ(get(child), std::vector<t_atom_long>{1});
    // The child goes first, as it still points to its parent.
    object_free(child);
    object_free(parent);
}

} // namespace
