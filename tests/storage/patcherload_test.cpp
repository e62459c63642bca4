// patcher loading tests: JSON patcher files in an application folder of their own, loaded into
// patchers whose object boxes make their objects through the object-creator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/text/readatom_internal.h"
#include "storage/prefs/preferences.h"
#include "tests/doubles/app_shell.h"
#include "tests/doubles/objects_relay.h"
#include "standins/patcher.h"
#include "patcher/jnewobj.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "tests/doubles/storage_dialogs.h"
#include "storage/loader/nametab_internal.h"
#include "tests/doubles/tools_editor.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/loader/patcherload_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

// A patcher file whose boxes have these texts.
std::string patcher_json(const std::vector<std::string> &texts) {
    std::string json = "{\"patcher\": {\"boxes\": [";
    for (size_t i = 0; i < texts.size(); ++i)
        json += (i ? ", " : "") + std::string("{\"box\": {\"vekclass\": \"newobj\", \"text\": \"") +
                texts[i] + "\"}}";
    return json + "]}}";
}

class PatcherLoadTest : public ::testing::Test {
  protected:
    PatcherLoadTest() : app_(tree_.folder("app")), scope_(app_) { id_ = folder_id(app_); }
    // Documents the loader opened and showed belong to their windows; close them.
    ~PatcherLoadTest() override { patcher_freeshown(); }

    void write(const std::string &name, const std::string &content) {
        tree_.file("app/" + name, content);
    }
    t_jpatcher *load(const char *name) {
        std::string copy = name;
        return reinterpret_cast<t_jpatcher *>(fileload(copy.data(), id_));
    }
    // The object of the box written i-th in the file (the file lists boxes front to back).
    static t_object *held(t_jpatcher *p, t_atom_long i) {
        t_atom_long n = jpatcher_count(p);
        return jnewobj_getobject(static_cast<t_object *>(linklist_getindex(p->p_boxes, n - 1 - i)));
    }
    // Whether that box holds the placeholder an object box makes when its text makes nothing.
    static bool bogus(t_jpatcher *p, t_atom_long i) {
        t_object *o = held(p, i);
        return o && object_classname(o) == gensym("jbogus");
    }
    static t_jpatcher *box(t_jpatcher *p, t_atom_long i) {
        return reinterpret_cast<t_jpatcher *>(held(p, i));
    }
    static std::vector<t_atom> args(t_jpatcher *p) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        if (object_attr_getvalueof(&p->p_ob, gensym("arguments"), &n, &v) != 0) return {};
        std::vector<t_atom> out(v, v + n);
        sysmem_freeptr(v);
        return out;
    }
    static PatcherStandinCounts counts(t_jpatcher *p) { return patcher_standincounts(&p->p_ob); }
    // A patcher keeps the idle pass of its last loadbang, 0 before any.
    static bool loadbanged(t_jpatcher *p) { return p->p_loadbangserial != 0; }
    void expect_restored() {
        EXPECT_EQ(patcherload_depth(), 0);
        EXPECT_FALSE(patcherload_inprogress());
    }

    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

TEST_F(PatcherLoadTest, FileloadStoresThePlaceholdersAndTheFile) {
    write("top.vekpat", patcher_json({}));
    t_jpatcher *p = load("top.vekpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(static_cast<t_atom_long>(args(p).size()), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(atom_getsym(&args(p)[i]), gensym(("#" + std::to_string(i)).c_str()));
    EXPECT_EQ(p->p_filename, gensym("top.vekpat"));
    EXPECT_EQ(p->p_path, id_);
    EXPECT_EQ(p->p_classnamespace, gensym("box"));
    EXPECT_TRUE(loadbanged(p));
    expect_restored();
    object_free(p);
}

TEST_F(PatcherLoadTest, AnAbstractionIsParsedOncePerOutermostLoad) {
    write("abs20.vekpat", patcher_json({}));
    write("user20.vekpat", patcher_json(std::vector<std::string>(20, "abs20 1 2")));
    for (int round = 0; round < 2; ++round) {
        t_atom_long parses = patcherload_parsecount();
        t_jpatcher *p = load("user20.vekpat");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(patcherload_parsecount(), parses + 2); // the patcher and the abstraction
        ASSERT_EQ(jpatcher_count(p), 20);
        t_atom_long first = atom_getlong(&args(box(p, 0))[0]);
        for (t_atom_long i = 0; i < 20; ++i) {
            t_jpatcher *b = box(p, i);
            EXPECT_EQ(object_classname(b), gensym("jpatcher"));
            EXPECT_EQ(b->p_classinstance, 1);
            EXPECT_EQ(b->p_filename, gensym("abs20.vekpat")); // named once, by its file
            EXPECT_EQ(b->p_name, gensym("abs20"));
            EXPECT_EQ(b->p_path, id_);
            EXPECT_TRUE(loadbanged(b)); // when the outer load ends
            EXPECT_EQ(atom_getlong(&args(b)[0]), first + i);
            EXPECT_EQ(atom_getlong(&args(b)[1]), 1);
            EXPECT_EQ(atom_getlong(&args(b)[2]), 2);
        }
        EXPECT_TRUE(loadbanged(p));
        expect_restored();
        object_free(p);
    }
}

// An abstraction of a text over 1 MB, parsed once and built three times from its parsed file
// while what each build adds to it is carved: every instance holds its boxes, and the load ends
// whole once the parsed files are freed and the free memory given back.
TEST_F(PatcherLoadTest, ALargeAbstractionBuildsEachInstanceWhole) {
    bool carving = sysmem_pool_setcarving(true);
    std::string big = patcher_json({"ld_nosuchthing 1", "ld_nosuchthing 2"});
    big.insert(1, std::string(1 << 20, ' '));
    write("big.vekpat", big);
    write("user.vekpat", patcher_json({"big", "big", "big"}));
    ConsoleCapture capture;
    t_atom_long parses = patcherload_parsecount();
    t_jpatcher *p = load("user.vekpat");
    sysmem_pool_setcarving(carving);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(patcherload_parsecount(), parses + 2);
    ASSERT_EQ(jpatcher_count(p), 3);
    for (t_atom_long i = 0; i < 3; ++i) {
        t_jpatcher *b = box(p, i);
        EXPECT_EQ(object_classname(b), gensym("jpatcher"));
        ASSERT_EQ(jpatcher_count(b), 2);
        EXPECT_TRUE(bogus(b, 0));
        EXPECT_TRUE(bogus(b, 1));
    }
    expect_restored();
    object_free(p);
}

// A file of over 1 MB gives back the pages of its text that the build has read past: boxes and
// cords are read whole whichever order the file lists them in, entries far apart included.
TEST_F(PatcherLoadTest, ALargeFileIsBuiltWholeWhileItsTextGoesBack) {
    constexpr int kBoxes = 300;
    const std::string gap(8000, ' '); // several pages between entries
    std::string boxes;
    std::string lines;
    for (int i = 0; i < kBoxes; ++i) {
        const std::string id = "obj-" + std::to_string(i + 1);
        boxes += (i ? "," : "") + gap +
                 "{\"box\": {\"vekclass\": \"newobj\", \"text\": " + "\"ld_nosuchthing " +
                 std::to_string(i) + "\", \"id\": \"" + id +
                 "\", \"numinlets\": 1, \"numoutlets\": 1}}";
        if (i + 1 < kBoxes)
            lines += (i ? "," : "") + gap + "{\"patchline\": {\"source\": [\"" + id +
                     "\", 0], \"destination\": [\"obj-" + std::to_string(i + 2) + "\", 0]}}";
    }
    for (bool linesFirst : {false, true}) {
        const std::string b = "\"boxes\": [" + boxes + "]";
        const std::string l = "\"lines\": [" + lines + "]";
        const std::string text =
            "{\"patcher\": {" + (linesFirst ? l + ", " + b : b + ", " + l) + "}}";
        ASSERT_GT(text.size(), 1u << 20);
        const std::string name = linesFirst ? "linesfirst.vekpat" : "boxesfirst.vekpat";
        write(name, text);
        ConsoleCapture capture;
        t_jpatcher *p = load(name.c_str());
        ASSERT_NE(p, nullptr) << linesFirst;
        ASSERT_EQ(jpatcher_count(p), kBoxes) << linesFirst;
        EXPECT_EQ(linklist_getsize(p->p_lines), kBoxes - 1) << linesFirst;
        for (t_atom_long i : {t_atom_long{0}, t_atom_long{kBoxes / 2}, t_atom_long{kBoxes - 1}}) {
            t_jbox *at = jpatcher_boxbyid(p, gensym(("obj-" + std::to_string(i + 1)).c_str()));
            ASSERT_NE(at, nullptr) << i;
            EXPECT_EQ(jbox_textstring(at), "ld_nosuchthing " + std::to_string(i)) << i;
        }
        expect_restored();
        object_free(p);
    }
}

// The box entries of the patcher being built ("#PD") that are still whole dictionaries, counted
// by each box of the creation entry below as it is made.
std::vector<t_atom_long> &whole_entries() {
    static std::vector<t_atom_long> counts;
    return counts;
}

void *entrycount_new(t_symbol *, t_ptr_int, t_atom *) {
    auto *building = reinterpret_cast<t_dictionary *>(gensym("#PD")->s_thing);
    t_atomarray *boxes = nullptr;
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (building && dictionary_getatomarray(building, gensym("boxes"), &boxes) == 0)
        atomarray_getatoms(boxes, &n, &v);
    auto whole = std::count_if(v, v + n, [](t_atom &a) {
        return a.a_type == ATOM_OBJ && a.a_value.w_obj && atomisdictionary(&a);
    });
    whole_entries().push_back(static_cast<t_atom_long>(whole));
    return nullptr;
}

// The opened file's box entries are read one at a time, each when its box is made and gone
// after it: the box being made sees its own entry alone; an abstraction's parsed file stays
// whole for its next instance.
TEST_F(PatcherLoadTest, TheOpenedFileHoldsOnlyTheEntryOfTheBoxBeingMade) {
    std::string probe = unique_name("ld_entries");
    class_addmethod(class_of(objectcreator_get()), as_method(entrycount_new), probe.c_str(),
                    ATOM_LISTARGS, 0);
    write("entries_abs.vekpat", patcher_json({probe, probe}));
    write("entries_top.vekpat", patcher_json({probe, "entries_abs", probe, "entries_abs", probe}));
    ConsoleCapture capture;
    whole_entries().clear();
    t_jpatcher *p = load("entries_top.vekpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(whole_entries(), (std::vector<t_atom_long>{1, 2, 2, 1, 2, 2, 1}));
    EXPECT_EQ(jpatcher_count(p), 5);
    EXPECT_EQ(jpatcher_count(box(p, 1)), 2);
    EXPECT_EQ(jpatcher_count(box(p, 3)), 2);
    expect_restored();
    object_free(p);
}

// A file whose entries cannot be left in its text is read whole as before: its box entries go
// one by one as their boxes are made. One with an error inside an entry posts the whole
// reader's description and makes no box at all.
TEST_F(PatcherLoadTest, FilesReadWholeLoadAsBeforeAndBrokenEntriesMakeNoBox) {
    std::string probe = unique_name("ld_wholeentries");
    class_addmethod(class_of(objectcreator_get()), as_method(entrycount_new), probe.c_str(),
                    ATOM_LISTARGS, 0);
    std::string entry = "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"" + probe + "\"}}";
    write("whole.vekpat",
          "{\"patcher\": {\"boxes\": [" + entry + ", 7, " + entry + ", " + entry + "]}}");
    {
        ConsoleCapture quiet;
        whole_entries().clear();
        t_jpatcher *p = load("whole.vekpat");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(whole_entries(), (std::vector<t_atom_long>{3, 2, 1}));
        object_free(p);
    }
    const std::string broken =
        "{\"patcher\": {\"boxes\": [" + entry + ", " + entry + ", {\"box\": {\"text\": \"x\",}}]}}";
    write("brokenentry.vekpat", broken);
    t_jsonreader *reader = jsonreader_new();
    t_atom top{};
    ASSERT_NE(
        jsonreader_parse_len(reader, broken.c_str(), static_cast<t_ptr_int>(broken.size()), &top),
        0);
    char description[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, broken.c_str(), description);
    object_free(reader);
    whole_entries().clear();
    ConsoleCapture failing;
    EXPECT_EQ(load("brokenentry.vekpat"), nullptr);
    EXPECT_TRUE(whole_entries().empty());
    ASSERT_EQ(failing.lines().size(), 2u);
    EXPECT_EQ(failing.lines()[0].text, "error parsing patcher file brokenentry.vekpat");
    EXPECT_EQ(failing.lines()[1].text, description);
    expect_restored();
}

TEST_F(PatcherLoadTest, APatcherNamingItselfFailsAndTheOuterLoadCompletes) {
    write("selfy.vekpat", patcher_json({"selfy"}));
    ConsoleCapture capture;
    t_jpatcher *p = load("selfy.vekpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(jpatcher_count(p), 1); // the box stays, with a placeholder
    EXPECT_TRUE(bogus(p, 0));
    EXPECT_TRUE(capture.posted("patcher attempting to load itself: selfy.vekpat"));
    EXPECT_TRUE(capture.posted("perhaps you have mistakenly named a patcher file the same name "
                               "as an object it contains. this is not permitted."));
    EXPECT_TRUE(capture.postedContaining("selfy: No such object"));
    expect_restored();
    object_free(p);
}

TEST_F(PatcherLoadTest, NameloadPadsItsArgumentsAfterAUniqueNumber) {
    write("named.vekpat", patcher_json({}));
    t_atom given[2];
    atom_setlong(&given[0], 5);
    atom_setlong(&given[1], 6);
    char name[] = "named.vekpat";
    short err = -7;
    auto *p = reinterpret_cast<t_jpatcher *>(nameload(name, 2, given, 0, &err));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, 0);
    auto *q = reinterpret_cast<t_jpatcher *>(nameload(name, 2, given, 1, &err));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(static_cast<t_atom_long>(args(p).size()), 10);
    EXPECT_GE(atom_getlong(&args(p)[0]), 1000);
    EXPECT_EQ(atom_getlong(&args(q)[0]), atom_getlong(&args(p)[0]) + 1);
    EXPECT_EQ(atom_getlong(&args(p)[1]), 5);
    EXPECT_EQ(atom_getlong(&args(p)[2]), 6);
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(args(p)[i].a_type, ATOM_LONG);
        EXPECT_EQ(atom_getlong(&args(p)[i]), 0);
    }
    EXPECT_EQ(counts(q).vis, 1);
    char missing[] = "nowhere.vekpat";
    EXPECT_EQ(nameload(missing, 0, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err, -1);
    object_free(q);
    object_free(p);
}

TEST_F(PatcherLoadTest, FailuresPostTheirTextsAndLeaveTheStateWhole) {
    struct Case {
        const char *file;
        std::string content;
        const char *posted;
    };
    const Case cases[] = {
        {"bad.vekpat", "{\"patcher\": ]", "error parsing patcher file bad.vekpat"},
        {"cut.vekpat", "{\"patcher\": {\"boxes\": [", "error parsing patcher file cut.vekpat"},
        {"nopatcher.vekpat", "{\"other\": {}}", "patcher file nopatcher.vekpat missing patcher!"},
        {"array.vekpat", "[1, 2]", "patcher file array.vekpat missing patcher!"},
    };
    for (const Case &c : cases) {
        write(c.file, c.content);
        ConsoleCapture capture;
        EXPECT_EQ(load(c.file), nullptr) << c.file;
        EXPECT_TRUE(capture.posted(c.posted)) << c.file;
        expect_restored();
    }
    for (const char *file : {"bad.vekpat", "cut.vekpat"}) {
        ConsoleCapture capture;
        EXPECT_EQ(load(file), nullptr);
        ASSERT_EQ(capture.lines().size(), 2u) << file;
        EXPECT_FALSE(capture.lines()[1].text.empty()) << file; // the reader's description
    }
    write("fine.vekpat", patcher_json({}));
    t_jpatcher *p = load("fine.vekpat");
    ASSERT_NE(p, nullptr);
    object_free(p);
}

TEST_F(PatcherLoadTest, ABrokenAbstractionLeavesTheOuterLoadWhole) {
    write("broken.vekpat", "{\"patcher\": ");
    write("outer.vekpat", patcher_json({"broken", "broken"}));
    ConsoleCapture capture;
    t_jpatcher *p = load("outer.vekpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(jpatcher_count(p), 2);
    EXPECT_TRUE(bogus(p, 0));
    EXPECT_TRUE(bogus(p, 1));
    EXPECT_TRUE(loadbanged(p));
    EXPECT_TRUE(capture.posted("error parsing patcher file broken.vekpat"));
    EXPECT_TRUE(capture.posted("broken: No such object"));
    expect_restored();
    object_free(p);
    // The names under load were all taken off: the same file loads again.
    t_jpatcher *again = load("outer.vekpat");
    ASSERT_NE(again, nullptr);
    object_free(again);
    char missing[] = "gone.vekpat";
    EXPECT_EQ(jpatcher_load(missing, id_, 0, nullptr), nullptr);
    EXPECT_TRUE(capture.postedContaining("can't load patcher: error "));
    EXPECT_TRUE(capture.postedContaining(" opening gone.vekpat"));
    expect_restored();
}

TEST_F(PatcherLoadTest, AnUnknownClassIsNoSuchObject) {
    write("unknown.vekpat", patcher_json({"ld_nosuchthing 3", "abs_missing"}));
    ConsoleCapture capture;
    t_jpatcher *p = load("unknown.vekpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(jpatcher_count(p), 2);
    EXPECT_TRUE(bogus(p, 0));
    EXPECT_TRUE(bogus(p, 1));
    EXPECT_TRUE(capture.posted("ld_nosuchthing: No such object"));
    EXPECT_TRUE(capture.posted("abs_missing: No such object"));
    object_free(p);
}

// The class is searched for once per name, yet every box posts its line; an abstraction of that
// name written later is found by the next load.
TEST_F(PatcherLoadTest, EveryBoxOfAMissingClassPostsItsLineUntilTheClassAppears) {
    write("repeats.vekpat", patcher_json({"ld_later", "ld_later 2", "ld_later"}));
    ConsoleCapture capture;
    t_jpatcher *p = load("repeats.vekpat");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> texts = capture.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ld_later: No such object"), 3);
    for (t_atom_long i = 0; i < 3; ++i)
        EXPECT_TRUE(bogus(p, i)) << i;
    object_free(p);
    write("ld_later.vekpat", patcher_json({}));
    capture.clear();
    p = load("repeats.vekpat");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(capture.postedContaining("No such object"));
    EXPECT_TRUE(jpatcher_is(&box(p, 0)->p_ob));
    EXPECT_FALSE(bogus(p, 2));
    object_free(p);
}

TEST_F(PatcherLoadTest, BoxesLoadThePluginsOfTheirClasses) {
    for (const char *name : {"ldnew", "ldold"})
        std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/" + name + ".vke",
                                   app_ + "/" + name + ".vke");
    t_object *app = gensym("vek")->s_thing;
    for (const char *classname : {"ldnew_a", "ldnew_b"}) {
        t_atom av[2];
        atom_setsym(&av[0], gensym(classname));
        atom_setsym(&av[1], gensym("ldnew"));
        object_method_typed(app, gensym("objectfile"), 2, av, nullptr);
    }
    write("plugins.vekpat", patcher_json({"ldnew_b", "ldold 4", "LDOLD 5"}));
    ConsoleCapture capture;
    t_jpatcher *p = load("plugins.vekpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(jpatcher_count(p), 3);
    EXPECT_EQ(object_classname(held(p, 0)), gensym("ldnew_a"));
    EXPECT_EQ(object_classname(held(p, 1)), gensym("ldold"));
    EXPECT_EQ(object_classname(held(p, 2)), gensym("ldold"));
    EXPECT_TRUE(capture.lines().empty());
    object_free(p);
}

TEST_F(PatcherLoadTest, OpeningAFileGoesByItsKind) {
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ldold.vke",
                               app_ + "/ldold.vke");
    write("opened.vekpat", patcher_json({}));
    write("notes.txt", "some words");
    tree_.folder("app/sub");
    struct Case {
        const char *file;
        t_atom_long handled;
    };
    // A text without a patcher is offered to the waiting objects; a folder is not a document.
    const Case cases[] = {{"opened.vekpat", 1}, {"ldold.vke", 1}, {"notes.txt", 1}, {"sub", 0}};
    for (const Case &c : cases) {
        std::string name = c.file;
        EXPECT_EQ(loader_openfile(name.data(), id_), c.handled) << c.file;
    }
    char opened[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(id_, "opened.vekpat", opened), 0);
    EXPECT_NE(recent_findbyname(gensym(opened), false), nullptr);
    EXPECT_NE(class_findregistered(gensym("box"), gensym("ldold"), false), nullptr);
    std::vector<std::string> notified = objects_openednotified();
    ASSERT_GE(notified.size(), 2u);
    EXPECT_EQ(notified[notified.size() - 2], "notes.txt");
    EXPECT_EQ(notified.back(), "sub");
    char nothing[] = "absent.vekpat";
    EXPECT_EQ(loader_openfile(nothing, id_), 0);
}

TEST_F(PatcherLoadTest, StringloadAndStartupPatchersAreShown) {
    write("shown.vekpat", patcher_json({}));
    char name[] = "shown.vekpat";
    auto *p = reinterpret_cast<t_jpatcher *>(stringload(name));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(counts(p).vis, 1);
    EXPECT_EQ(atom_getsym(&args(p)[1]), gensym("#1"));
    object_free(p);
    t_object *before = gensym("//")->s_thing;
    EXPECT_EQ(startup_loadpatcher(name, VEK_FOURCC('J', 'S', 'O', 'N'), id_), 1);
    EXPECT_EQ(gensym("//")->s_thing, before);
    char missing[] = "nowhere.vekpat";
    EXPECT_EQ(stringload(missing), nullptr);
}

TEST_F(PatcherLoadTest, BufferLoadsKeepNamesOnlyWithAFolder) {
    std::string text = patcher_json({});
    char name[] = "buffer.vekpat";
    auto *p = reinterpret_cast<t_jpatcher *>(jpatcher_load_frombuffer_namespace(
        name, 0, text.data(), static_cast<t_ptr_int>(text.size()), 0, nullptr, gensym("")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_classnamespace, gensym("box"));
    EXPECT_EQ(p->p_filename, gensym(""));
    EXPECT_EQ(static_cast<t_atom_long>(args(p).size()), 0);
    object_free(p);
    auto *q = reinterpret_cast<t_jpatcher *>(jpatcher_load_frombuffer_namespace(
        nullptr, id_, text.data(), static_cast<t_ptr_int>(text.size()), 0, nullptr,
        gensym("other")));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->p_classnamespace, gensym("other"));
    EXPECT_EQ(q->p_filename, gensym(""));
    object_free(q);
    t_object *empty = jpatcher_load_frombuffer(name, 0, nullptr, 0, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(object_classname(empty), gensym("jpatcher"));
    object_free(empty);
    auto *r = reinterpret_cast<t_jpatcher *>(
        lowload_jpatcher_frombuffer(text.data(), static_cast<t_ptr_int>(text.size())));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(loadbanged(r));
    object_free(r);
}

// The prototype's entries reach the patcher made from the buffer and no other: a load that
// makes none leaves nothing bound for the next patcher.
TEST_F(PatcherLoadTest, ABufferLoadWithAPrototypeGivesItsEntriesToThatPatcherOnly) {
    t_symbol *next = gensym("##nextobexprototype##");
    t_hashtab *held = hashtab_new(0);
    t_hashtab *prototype = hashtab_new(0);
    hashtab_storeflags(prototype, gensym("hostvalue"), reinterpret_cast<t_object *>(held),
                       OBJ_FLAG_OBJ);
    std::string text = patcher_json({});
    t_object *p = lowload_jpatcher_frombuffer_withobexprototype(
        text.data(), static_cast<t_ptr_int>(text.size()), prototype);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(next->s_thing, nullptr);
    t_object *value = nullptr;
    EXPECT_EQ(object_obex_lookup(p, gensym("hostvalue"), &value), VEK_ERR_NONE);
    EXPECT_EQ(value, reinterpret_cast<t_object *>(held));
    EXPECT_TRUE(loadbanged(reinterpret_cast<t_jpatcher *>(p)));
    object_free(p);

    ConsoleCapture capture;
    char broken[] = "{ \"patcher\" : ";
    EXPECT_EQ(lowload_jpatcher_frombuffer_withobexprototype(
                  broken, static_cast<t_ptr_int>(sizeof broken - 1), prototype),
              nullptr);
    EXPECT_EQ(next->s_thing, nullptr);
    hashtab_chuck(prototype);
    object_free(held);
}

TEST_F(PatcherLoadTest, SuspendedLoadbangsWaitForTheLastResume) {
    write("quiet.vekpat", patcher_json({}));
    loadbang_suspend();
    loadbang_suspend();
    t_jpatcher *p = load("quiet.vekpat");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(loadbanged(p));
    loadbang_resume();
    EXPECT_FALSE(loadbanged(p));
    loadbang_resume();
    EXPECT_TRUE(loadbanged(p));
    object_free(p);
}

// A creation entry of the object-creator, reached through the name table, that begins a patcher
// of its own, as a nested old patcher text does, and fails before ending it; it counts its calls.
int &halfmade_calls() {
    static int calls = 0;
    return calls;
}

void *halfmade_new(t_symbol *, t_ptr_int, t_atom *) {
    ++halfmade_calls();
    t_atom place[4];
    for (t_atom_long i = 0; i < 4; ++i)
        atom_setlong(&place[i], 10 * i);
    object_free(object_new_typed(gensym("nobox"), gensym("jpatcher"), 4, place));
    return nullptr;
}

// The entry through its name-table alias, with the current patcher and box bound to a loading
// patcher, as a box of that patcher makes it.
class NestedClassTest : public PatcherLoadTest {
  protected:
    NestedClassTest() : class_(unique_name("ld_halfmade")), alias_(unique_name("ld_alias")) {
        class_addmethod(class_of(objectcreator_get()), as_method(halfmade_new), class_.c_str(),
                        ATOM_LISTARGS, 0);
        nametab_add(gensym(alias_.c_str()), gensym(class_.c_str()), nullptr);
        halfmade_calls() = 0;
        write("host.vekpat", patcher_json({}));
        host_ = load("host.vekpat");
    }
    ~NestedClassTest() override {
        if (host_) object_free(host_);
        object_free(box_);
    }

    std::string class_;
    std::string alias_;
    t_jpatcher *host_ = nullptr;
    t_dictionary *box_ = dictionary_new(); // stands for the box being made
};

TEST_F(NestedClassTest, AFailedConstructionInsideANestedPatcherLeavesTheOuterBindings) {
    ASSERT_NE(host_, nullptr);
    BindingScope patcher(gensym("#P"), &host_->p_ob);
    BindingScope current(gensym("#B"), &box_->d_ob);
    ConsoleCapture capture;
    EXPECT_EQ(newex_anything(gensym(alias_.c_str()), 0, nullptr), nullptr);
    EXPECT_EQ(halfmade_calls(), 1);
    EXPECT_EQ(gensym("#P")->s_thing, &host_->p_ob);
    EXPECT_EQ(gensym("#B")->s_thing, &box_->d_ob);
}

// A count past 16 bits is refused whole rather than wrapped to a negative count.
TEST_F(NestedClassTest, ArgumentsBeyondShortAreRefusedWithTheirCount) {
    ASSERT_NE(host_, nullptr);
    std::vector<t_atom> atoms(40000);
    for (t_atom &a : atoms)
        atom_setlong(&a, 1);
    BindingScope patcher(gensym("#P"), &host_->p_ob);
    ConsoleCapture capture;
    EXPECT_EQ(newex_anything(gensym(alias_.c_str()), 40000, atoms.data()), nullptr);
    EXPECT_EQ(halfmade_calls(), 0);
    EXPECT_TRUE(capture.posted(alias_ + ": too many arguments (40000)"));
    EXPECT_EQ(gensym("#P")->s_thing, &host_->p_ob);
}

// Old patchers ("vek v2;" text and "vekb" binary) whose boxes are objects of a recorder class
// registered under a name of its own on every run.
class OldPatcherLoadTest : public PatcherLoadTest {
  protected:
    OldPatcherLoadTest() {
        recorder_ = unique_name("oldrec");
        t_class *c = class_new(recorder_.c_str(), as_method(recorder_new), nullptr,
                               sizeof(t_object), nullptr, ATOM_LISTARGS, 0);
        class_register(gensym("box"), c);
        recorderclass() = c;
        made().clear();
    }
    ~OldPatcherLoadTest() override {
        made().clear();
        patcherload_outofmemory(0);
    }

    static std::vector<std::vector<t_atom>> &made() {
        static std::vector<std::vector<t_atom>> lists;
        return lists;
    }
    static t_class *&recorderclass() {
        static t_class *c = nullptr;
        return c;
    }
    static void *recorder_new(t_symbol *, t_ptr_int ac, t_atom *av) {
        made().emplace_back(av, av + ac);
        return object_alloc(recorderclass());
    }
    // An old patcher with one recorder box of these arguments per line.
    std::string old_text(const std::vector<std::string> &lines) const {
        std::string text = "vek v2;\n#N vpatcher 10 20 110 220;\n";
        for (const std::string &l : lines)
            text += "#P newex 10 10 50 196617 " + recorder_ + " " + l + ";\n";
        return text + "#P pop;\n";
    }
    // Writes the text in the old binary form under name.
    void write_binary(const char *name, const std::string &text) {
        t_binbuf *b = binbuf_new();
        std::string copy = text;
        char *p = copy.data();
        ASSERT_EQ(binbuf_text(b, &p, copy.size()), 0);
        ASSERT_EQ(binbuf_write(b, name, id_, 1), 0);
        object_free(b);
    }
    t_jpatcher *nameload_with(const char *name, std::vector<t_atom_long> values) {
        std::vector<t_atom> given(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setlong(&given[i], values[i]);
        std::string copy = name;
        short err = 0;
        return reinterpret_cast<t_jpatcher *>(
            nameload(copy.data(), static_cast<short>(given.size()), given.data(), 0, &err));
    }

    std::string recorder_;
};

TEST_F(OldPatcherLoadTest, DollarArgumentsComeFromNameloadInBothForms) {
    std::string text = old_text({"$1 $2 $3 $4 $5 $6 $7 $8 $9", "$10"});
    write("oldtext.txt", text);
    write_binary("oldbin.vkb", text);
    struct Case {
        const char *file;
        t_atom_long kind;
    };
    for (const Case &c : {Case{"oldtext.txt", 0}, Case{"oldbin.vkb", 2}}) {
        made().clear();
        t_object *outer = gensym("#P")->s_thing;
        ConsoleCapture capture;
        t_jpatcher *p = nameload_with(c.file, {5, 6});
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_EQ(object_classname(p), gensym("jpatcher"));
        EXPECT_EQ(p->p_originname, gensym(c.file)); // made from old text: untitled
        EXPECT_TRUE(loadbanged(p));
        EXPECT_EQ(jpatcher_count(p), 2);
        ASSERT_EQ(made().size(), 2u) << c.file;
        ASSERT_EQ(made()[0].size(), 9u);
        EXPECT_EQ(atom_getlong(&made()[0][0]), 5);
        EXPECT_EQ(atom_getlong(&made()[0][1]), 6);
        for (int i = 2; i < 9; ++i) {
            EXPECT_EQ(made()[0][i].a_type, ATOM_LONG) << c.file << " $" << i + 1;
            EXPECT_EQ(atom_getlong(&made()[0][i]), 0);
        }
        // The binary form is evaluated as an atom list, whose text adds the number.
        EXPECT_TRUE(capture.posted(c.kind == 2 ? "\"$\" variable out of range (10)"
                                               : "\"$\" variable out of range"))
            << c.file;
        // The line's evaluation posts, then the object box, whose text keeps the placeholder,
        // posts again as it evaluates that text.
        ASSERT_EQ(capture.lines().size(), 2u) << c.file;
        EXPECT_EQ(capture.texts().back(), "\"$\" variable out of range (10)") << c.file;
        EXPECT_EQ(gensym("#P")->s_thing, outer);
        expect_restored();
        object_free(p);
    }
}

TEST_F(OldPatcherLoadTest, TheTextPreferencesReaderCanHoldTheTokeniserModeFixed) {
    // File-text mode keeps the quotes of a quoted number; the message tokeniser drops them.
    write("quoted.txt", old_text({"\"12\""}));
    struct Case {
        bool fixed;
        const char *expected;
    };
    for (const Case &c : {Case{false, "\"12\""}, Case{true, "12"}}) {
        made().clear();
        textpreferences_setmodefixed(c.fixed);
        t_jpatcher *p = nameload_with("quoted.txt", {});
        textpreferences_setmodefixed(false);
        ASSERT_NE(p, nullptr) << c.fixed;
        ASSERT_EQ(made().size(), 1u) << c.fixed;
        ASSERT_EQ(made()[0].size(), 1u) << c.fixed;
        EXPECT_EQ(atom_getsym(&made()[0][0]), gensym(c.expected)) << c.fixed;
        EXPECT_FALSE(readatom_filemode.load());
        object_free(p);
    }
}

TEST_F(OldPatcherLoadTest, BrokenOldFilesPostTheirMessageAndLeaveTheStateWhole) {
    struct Case {
        const char *file;
        std::string content;
        const char *posted;
    };
    using namespace std::string_literals;
    const std::string unended = old_text({"1"}).substr(0, old_text({"1"}).rfind("#P pop;"));
    const Case cases[] = {
        {"unended.txt", unended, "unended.txt: patcher not ended"},
        {"nobody.txt", "vek v2;\nnobody_here_old go;\n", "nobody_here_old: no such object"},
        {"badtag.vkb", "\x02\0\0\0\x40"s, "bad file byte 64"},
        // The reader stops at a name cut off by the end; nothing before it made a patcher.
        {"cutname.vkb", "\x02\0\0\0\x70vek"s, nullptr},
        {"badmagic.vkb", "\x04\0\0\0\x70vek\0"s, "badmagic.vkb: can't open, bad header."},
        {"empty.vkb", "", "empty.vkb: error -1 reading file"},
    };
    for (const Case &c : cases) {
        write(c.file, c.content);
        t_object *outer = gensym("#P")->s_thing;
        ConsoleCapture capture;
        EXPECT_EQ(nameload_with(c.file, {}), nullptr) << c.file;
        if (c.posted) {
            EXPECT_TRUE(capture.postedContaining(c.posted)) << c.file;
        }
        EXPECT_EQ(gensym("#P")->s_thing, outer) << c.file;
        expect_restored();
    }
    write("fine.txt", old_text({"7"}));
    t_jpatcher *p = nameload_with("fine.txt", {});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_count(p), 1);
    object_free(p);
}

TEST_F(OldPatcherLoadTest, OutOfMemoryDuringTheLoadFreesThePatcher) {
    // A box class whose construction finds no memory, as the memory layer would report.
    std::string hungry = unique_name("oldhungry");
    t_class *c =
        class_new(hungry.c_str(), as_method(+[](t_symbol *, t_ptr_int, t_atom *) -> void * {
                      patcherload_outofmemory(1);
                      return nullptr;
                  }),
                  nullptr, sizeof(t_object), nullptr, ATOM_LISTARGS, 0);
    class_register(gensym("box"), c);
    write("hungry.txt", "vek v2;\n#N vpatcher 10 20 110 220;\n#P newex 1 1 1 1 " + recorder_ +
                            ";\n#P newex 1 1 1 1 " + hungry + ";\n#P pop;\n");
    ConsoleCapture capture;
    EXPECT_EQ(nameload_with("hungry.txt", {}), nullptr);
    EXPECT_TRUE(capture.posted("hungry.txt: can't load, out of memory"));
    EXPECT_TRUE(capture.posted(hungry + ": No such object"));
    EXPECT_EQ(made().size(), 1u);
    expect_restored();
    // Loads while the flag stands are refused; the next evaluation starts clear.
    EXPECT_EQ(nameload_with("hungry.txt", {}), nullptr);
    patcherload_outofmemory(0);
    write("fine.txt", old_text({"7"}));
    t_jpatcher *p = nameload_with("fine.txt", {});
    ASSERT_NE(p, nullptr);
    object_free(p);
}

// A documentation window class that remembers the name it was last made for.
std::string g_docname;

void define_docwindow() {
    if (class_findbyname(gensym("nobox"), gensym("docwindow"))) return;
    t_class *c =
        class_new("docwindow", as_method(+[](t_symbol *, t_ptr_int ac, t_atom *av) -> void * {
                      if (ac > 0 && atom_gettype(av) == ATOM_SYM)
                          g_docname = atom_getsym(av)->s_name;
                      return nullptr;
                  }),
                  nullptr, sizeof(t_object), nullptr, ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), c);
}

TEST_F(OldPatcherLoadTest, TextsWithoutAPatcherOpenAsTextOnlyWhenAsked) {
    define_docwindow();
    write("words.txt", "some words;");
    // Any suffix starting ".xml" is an XML document (".xml" itself may be given to JSON).
    write("doc.xmlpage", "<doc>words</doc>");
    tools_editorreset();
    std::string words = "words.txt";
    EXPECT_EQ(fileload(words.data(), id_), nullptr);
    EditorRecord opened = tools_editorrecord();
    EXPECT_EQ(opened.opened, 1);
    EXPECT_EQ(opened.name, "words.txt");
    EXPECT_EQ(opened.path, id_);
    EXPECT_EQ(nameload_with("words.txt", {}), nullptr); // no editor for a name lookup
    EXPECT_EQ(tools_editorrecord().opened, 1);
    std::string doc = "doc.xmlpage";
    EXPECT_EQ(fileload_type(doc.data(), id_, VEK_FOURCC('T', 'E', 'X', 'T')), nullptr);
    EXPECT_EQ(tools_editorrecord().opened, 1);
    std::string shown = g_docname;
    ASSERT_GE(shown.size(), doc.size());
    EXPECT_EQ(shown.substr(shown.size() - doc.size()), doc);
    expect_restored();
}

TEST_F(OldPatcherLoadTest, IntloadPadsTheArgumentsOfTheFileInItsFolder) {
    write("inpath.txt", old_text({"$1 $2 $3"}));
    t_atom given[1];
    atom_setlong(&given[0], 8);
    std::string name = "inpath.txt";
    auto *p = reinterpret_cast<t_jpatcher *>(intload(name.data(), id_, 99, 1, given, 0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(made().size(), 1u);
    ASSERT_EQ(made()[0].size(), 3u);
    EXPECT_EQ(atom_getlong(&made()[0][0]), 8);
    EXPECT_EQ(atom_getlong(&made()[0][1]), 0);
    EXPECT_TRUE(loadbanged(p));
    object_free(p);
    std::string missing = "absent.txt";
    EXPECT_EQ(intload(missing.data(), id_, 0, 0, nullptr, 0), nullptr);
    patcherload_outofmemory(2);
    EXPECT_EQ(intload(name.data(), id_, 0, 0, nullptr, 0), nullptr);
    patcherload_outofmemory(0);
    expect_restored();
}

TEST_F(OldPatcherLoadTest, TheOpenDialogCancelsOrOpensTheChosenFile) {
    struct DialogReset {
        ~DialogReset() { storage_dialogchoose({{}, 0, 0}); }
    } reset;
    write("chosen.txt", old_text({"4"}));
    storage_dialogchoose({{}, 0, 0});
    loader_openwithdialog();
    EXPECT_EQ(storage_dialoglastkey(), VEK_FOURCC('m', 'o', 'p', 'n'));
    EXPECT_EQ(storage_dialoglastcount(), 7);
    EXPECT_TRUE(made().empty());
    // The dialog's type gives way to the one the file's own information gives.
    storage_dialogchoose({"chosen.txt", id_, VEK_FOURCC('J', 'S', 'O', 'N')});
    loader_openwithdialog();
    ASSERT_EQ(made().size(), 1u);
    EXPECT_EQ(atom_getlong(&made()[0][0]), 4);
    expect_restored();
}

TEST(PatcherArgsTest, CrosshatchAndArgpadMakeTenAtoms) {
    t_atom out[10];
    crosshatch(out);
    EXPECT_EQ(atom_getsym(&out[0]), gensym("#0"));
    EXPECT_EQ(atom_getsym(&out[9]), gensym("#9"));
    t_atom many[12];
    for (int i = 0; i < 12; ++i)
        atom_setlong(&many[i], 100 + i);
    short count = 0;
    argpad(12, many, &count, out);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(atom_getlong(&out[1]), 100);
    EXPECT_EQ(atom_getlong(&out[9]), 108);
    t_atom_long unique = atom_getlong(&out[0]);
    argpad(0, nullptr, &count, out);
    EXPECT_EQ(atom_getlong(&out[0]), unique + 1);
    EXPECT_EQ(atom_getlong(&out[1]), 0);
}

} // namespace
