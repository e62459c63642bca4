// patcher services: help names, reloading abstractions when their file changes or a class update
// names it, the pvars that follow the scripting names of their patcher, searching boxes, listing
// the files a patcher uses and its explicit dependencies.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "patcher/filewatcherclient.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcher_services.h"
#include "patcher/jpatchercontroller_edit.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/window_list.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

class ServicesTest : public ::testing::Test {
  protected:
    ServicesTest() : app_(tree_.folder("app")), scope_(app_) {
        id_ = folder_id(app_);
        patcher_test_initclasses();
    }
    void write(const std::string &name, const std::string &content) {
        tree_.file("app/" + name, content);
    }
    // A subpatcher in a box of the top patcher, named as a file would name it.
    t_jpatcher *boxed(t_jpatcher *top, const char *name, double x = 10, double y = 10) {
        std::string json = R"({"vekclass": "ptest_sub", "patching_rect": [)" + std::to_string(x) +
                           ", " + std::to_string(y) + R"(, 50, 20], "patcher": {}})";
        t_jbox *b = new_box(top, json);
        if (!b) return nullptr;
        t_jpatcher *sub = box_subpatcher(b);
        if (sub && name) sub->p_name = S(name);
        return sub;
    }
    // An empty patcher embedded in a "bpatcher" box of the parent (walks over subpatchers reach
    // it through the box's object).
    t_jpatcher *embedded(t_jpatcher *parent, double x = 10) {
        t_jbox *b =
            new_box(parent, R"({"vekclass": "bpatcher", "embed": 1, "patching_rect": [)" +
                                std::to_string(x) + R"(, 10, 50, 20], "patcher": {"boxes": []}})");
        return b ? box_subpatcher(b) : nullptr;
    }
    void send(t_jpatcher *x, const char *selector, std::vector<t_atom> atoms) {
        object_method_typed(&x->p_ob, S(selector), static_cast<t_atom_long>(atoms.size()),
                            atoms.data(), nullptr);
    }

    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

std::vector<t_atom> syms(std::initializer_list<const char *> words) {
    std::vector<t_atom> atoms;
    for (const char *w : words) {
        atoms.emplace_back();
        atom_setsym(&atoms.back(), gensym(w));
    }
    return atoms;
}

TEST_F(ServicesTest, HelpNameFollowsNameTitleAndHelpFilesOnTheSearchPath) {
    struct Case {
        const char *label;
        bool inbox;
        const char *name;
        const char *title;
        const char *helpfile; // written beside the patchers, or null
        const char *expected;
    } cases[] = {
        {"top-level named", false, "foo.vekpat", "", nullptr, "foo"},
        {"top-level untitled with a title", false, "", "My Title", nullptr, "My Title"},
        {"top-level with neither", false, "", "", nullptr, "patcher"},
        {"in a box with .vekhelp", true, "absa.vekpat", "", "absa.vekhelp", "absa"},
        {"in a box with .help", true, "absb.vekpat", "", "absb.help", "absb"},
        {"in a box without help", true, "absc.vekpat", "", nullptr, "ptest_sub"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.helpfile) write(c.helpfile, "{}");
        t_jpatcher *top = new_patcher();
        t_jpatcher *x = c.inbox ? boxed(top, c.name) : top;
        ASSERT_NE(x, nullptr);
        x->p_name = S(c.name);
        x->p_title = S(c.title);
        EXPECT_STREQ(jpatcher_helpname(x)->s_name, c.expected);
        char out[512] = "";
        object_method(x, S("helpname"), out);
        EXPECT_STREQ(out, c.expected);
        object_free(top);
    }
}

TEST_F(ServicesTest, FindMatchesClassTextAndScriptingNamesAndCountsSubpatchers) {
    t_jpatcher *top = new_patcher();
    t_jbox *color = new_box(top, R"({"vekclass": "ptest_color", "varname": "Volume"})");
    t_jbox *text = new_box(top, R"({"vekclass": "ptest_text", "varname": "other"})");
    t_jpatcher *sub = boxed(top, "inner");
    ASSERT_TRUE(color && text && sub);
    new_box(sub, R"({"vekclass": "ptest_color"})");
    new_box(sub, R"({"vekclass": "ptest_color", "varname": "volume"})");
    struct Case {
        const char *label;
        const char *text;
        t_atom_long flags;
        std::vector<t_jbox *> own;
        t_atom_long insub;
    } cases[] = {
        {"class name in any case", "PTEST_COL", 1, {color}, 2},
        {"class name equal", "ptest_col", 1 | 0x20000, {}, 0},
        {"scripting name, case folded", "volume", 4, {color}, 1},
        {"scripting name, case kept", "volume", 4 | 0x10000, {}, 1},
        {"scripting name equal", "other", 4 | 0x20000, {text}, 0},
        {"no flags match nothing", "ptest", 0, {}, 0},
        {"empty text", "", 7, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        JpatcherFindResult r = jpatcher_find(top, c.text, c.flags);
        ASSERT_EQ(r.boxes.size(), c.own.size());
        for (size_t i = 0; i < c.own.size(); ++i)
            EXPECT_EQ(atom_getsym(&r.boxes[i]), c.own[i]->b_id);
        if (c.insub == 0) {
            EXPECT_TRUE(r.subpatchers.empty());
            continue;
        }
        ASSERT_EQ(r.subpatchers.size(), 2u);
        EXPECT_EQ(atom_getsym(&r.subpatchers[0]), sub->p_uniquekey);
        EXPECT_EQ(atom_getlong(&r.subpatchers[1]), c.insub);
    }
    object_free(top);
}

TEST_F(ServicesTest, AnAbstractionsContextMenuOffersToOpenItsOriginal) {
    struct Case {
        const char *label;
        bool inbox;
        const char *filename;
        char modsallowed;
        const char *name;
        const char *expected; // null: no entry
    } cases[] = {
        {"abstraction", true, "abs.vekpat", 0, "abs", "Open Original \"abs\""},
        {"bracketed name", true, "abs.vekpat", 0, "[[abs]]", "Open Original \"abs\""},
        {"modifiable instance", true, "abs.vekpat", 1, "abs", nullptr},
        {"subpatcher without a file", true, "", 0, "sub", nullptr},
        {"top-level patcher", false, "abs.vekpat", 0, "abs", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        t_jpatcher *top = new_patcher();
        t_jpatcher *x = c.inbox ? boxed(top, c.name) : top;
        ASSERT_NE(x, nullptr);
        x->p_filename = S(c.filename);
        x->p_name = S(c.name);
        x->p_modsallowed = c.modsallowed;
        if (c.filename[0]) object_method(x, S("setclass")); // made from its file
        t_atom_long choice = 0;
        char label[256] = "";
        object_method(x, S("contextmenu"), &choice, label);
        EXPECT_EQ(choice, c.expected ? 1 : 0);
        EXPECT_STREQ(label, c.expected ? c.expected : "");
        object_free(top);
    }
}

// "setclass" and "clearclass" mark and unmark the patcher and every patcher below it, not the
// patchers above.
TEST_F(ServicesTest, TheClassInstanceMarkCoversThePatcherAndItsSubpatchers) {
    t_jpatcher *top = new_patcher();
    t_jpatcher *mid = embedded(top);
    ASSERT_NE(mid, nullptr);
    t_jpatcher *low = embedded(mid);
    ASSERT_NE(low, nullptr);
    object_method(mid, S("setclass"));
    EXPECT_EQ(top->p_classinstance, 0);
    EXPECT_EQ(mid->p_classinstance, 1);
    EXPECT_EQ(low->p_classinstance, 1);
    EXPECT_TRUE(jpatcher_isclassinstance(low));
    // A subpatcher put into a marked patcher takes the mark.
    t_jpatcher *added = embedded(mid, 80);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->p_classinstance, 1);
    object_method(mid, S("clearclass"));
    for (t_jpatcher *p : {mid, low, added})
        EXPECT_EQ(p->p_classinstance, 0);
    object_free(top);
}

// A patcher read from a collective finds its file again; one read from a folder keeps it.
TEST_F(ServicesTest, UpdatePathIdsRelocatesPatchersReadFromACollective) {
    write("moved.vekpat", patcher_json({}, {}));
    struct Case {
        const char *label;
        const char *file;
        t_atom_long path;
        bool relocated;
    } cases[] = {
        {"in a collective, now in a folder", "moved.vekpat", 7, true},
        {"in a collective, found nowhere", "gone.vekpat", 7, false},
        {"in a folder", "moved.vekpat", -3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        t_jpatcher *top = new_patcher();
        t_jpatcher *sub = embedded(top);
        ASSERT_NE(sub, nullptr);
        sub->p_filename = S(c.file);
        sub->p_path = c.path;
        object_method(top, S("updatepathids"));
        EXPECT_EQ(sub->p_path, c.relocated ? static_cast<t_atom_long>(id_) : c.path);
        object_free(top);
        sched_dequeue(); // the deferred notice finds its patcher gone and does nothing
    }
}

TEST_F(ServicesTest, DependencyMessagesEditTheListUndoablyAndDumpIt) {
    t_jpatcher *x = new_patcher();
    send(x, "dependency", syms({"add", "notes.txt"}));
    send(x, "dependency", syms({"add", "notes.txt"})); // already there: nothing
    send(x, "dependency", syms({"addfolder", "notes.txt"}));
    send(x, "dependency", syms({"addfolder", "media"}));
    ASSERT_EQ(jpatcher_getdependencycount(x), 3);
    ConsoleCapture capture;
    send(x, "dependency", syms({"dump"}));
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"patcher dependencies:", "  notes.txt (TEXT)",
                                        "  notes.txt (fold)", "  media (fold)"}));
    // The name is present twice with different types: only the first entry goes.
    send(x, "dependency", syms({"remove", "notes.txt"}));
    ASSERT_EQ(jpatcher_getdependencycount(x), 2);
    t_symbol *name = nullptr;
    t_fourcc type = 0;
    ASSERT_EQ(jpatcher_getdependency(x, 0, &type, &name), 0);
    EXPECT_EQ(name, S("notes.txt"));
    EXPECT_EQ(type, VEK_FOURCC('f', 'o', 'l', 'd'));
    object_method(x->p_controller, S("undo"));
    EXPECT_EQ(jpatcher_getdependencycount(x), 3);
    send(x, "dependency", syms({"clear"}));
    EXPECT_EQ(jpatcher_getdependencycount(x), 0);
    object_method(x->p_controller, S("undo"));
    EXPECT_EQ(jpatcher_getdependencycount(x), 3);
    object_free(x);
}

TEST_F(ServicesTest, ListFilesNamesAbstractionsFirstAndEachPluginClassOnce) {
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ptestbox.vke",
                               app_ + "/ptestbox.vke");
    t_jpatcher *top = new_patcher();
    top->p_name = S("main");
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(new_box(top, R"({"vekclass": "ptestbox"})"), nullptr);
    t_jpatcher *abs = boxed(top, "zeta.vekpat");
    abs->p_filename = S("zeta.vekpat");
    abs->p_path = id_;
    t_jpatcher *inner = boxed(abs, "alpha.vekpat");
    inner->p_filename = S("alpha.vekpat");
    inner->p_path = id_;
    std::string text = jpatcher_listfiles_text(top);
    // The class may have come from another test's folder: its own folder is what is shown.
    t_class *plugin = class_findbyname(S("box"), S("ptestbox"));
    ASSERT_NE(plugin, nullptr);
    std::string folder = full_name(class_getpath(plugin));
    // The longest entry is "ptestbox.vke" (12): the second column starts at 19 + 12.
    std::string pad = std::string(31 - 15 - 12, ' ');
    std::string expected = "Externals and subpatcher files for main:\n"
                           "Abstraction    alpha.vekpat" +
                           pad + "alpha.vekpat\n" + "Abstraction    zeta.vekpat " + pad +
                           "zeta.vekpat\n" + "Vek Object     ptestbox.vke" + pad + folder + "\n";
    EXPECT_EQ(text, expected);
    object_free(top);
}

// An object box of the text, with the scripting name when one is given.
t_jbox *object_box(t_jpatcher *p, const std::string &text, const char *varname = "") {
    std::string json = R"({"vekclass": "newobj", "text": ")" + text + "\"";
    if (*varname) json += std::string(R"(, "varname": ")") + varname + "\"";
    return new_box(p, json + "}");
}

// A class registered in "box" as if loaded from the plug-in file "<file>.vke" of the folder.
t_class *plugin_class(const char *name, const char *file, t_pathid folder) {
    t_class *c = class_findbyname(S("box"), S(name));
    if (c) return c;
    c = class_new(name, as_method(+[](t_symbol *s, t_atom_long, t_atom *) -> void * {
                      return object_alloc(class_findbyname(S("box"), s));
                  }),
                  nullptr, sizeof(t_object), nullptr, ATOM_LISTARGS, 0);
    c->c_filename = S(file);
    class_setpath(c, folder);
    class_register(S("box"), c);
    return c;
}

// The cache lists each plug-in file a class in the patcher or below it came from, once, but not a
// file whose properties call it a factory external.
TEST_F(ServicesTest, TheDependencyCacheListsPluginClassesOnceAndLeavesFactoryExternalsOut) {
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ldprops.vke",
                               app_ + "/svfactory.vke");
    plugin_class("svtest_plain", "svplain", id_);
    plugin_class("svtest_factory", "svfactory", id_);
    t_jpatcher *top = new_patcher();
    t_jbox *sub = object_box(top, "p inner");
    ASSERT_TRUE(sub && jpatcher_is(sub->b_firstin));
    for (const char *text : {"svtest_plain", "svtest_factory"})
        ASSERT_NE(object_box(reinterpret_cast<t_jpatcher *>(sub->b_firstin), text), nullptr);
    ASSERT_NE(object_box(top, "svtest_plain"), nullptr);
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jpatcher_appenddependencycache(top, d), 0);
    EXPECT_EQ(json_write(d),
              "{\r\n\t\"dependency_cache\" : [ \t\t{\r\n\t\t\t\"name\" : "
              "\"svplain.vke\",\r\n\t\t\t\"type\" : \"iLaF\"\r\n\t\t}\r\n ]\r\n}\r\n");
    object_free(d);
    object_free(top);
}

// The patcher file of an abstraction whose boxes have these texts.
std::string abstraction_json(const std::vector<std::string> &texts) {
    std::string json = "{\"patcher\": {\"boxes\": [";
    for (size_t i = 0; i < texts.size(); ++i)
        json += (i ? ", " : "") + std::string("{\"box\": {\"vekclass\": \"newobj\", \"text\": \"") +
                texts[i] + "\"}}";
    return json + "]}}";
}

t_jpatcher *held(t_jbox *b) {
    return reinterpret_cast<t_jpatcher *>(b->b_firstin);
}

TEST_F(ServicesTest, ChangingAnAbstractionFileReloadsEveryInstanceAtTheWatchersNotice) {
    write("grow.vekpat", abstraction_json({"ptest_nosuch"}));
    t_jpatcher *top = new_patcher();
    t_jbox *a = new_box(
        top, R"({"vekclass": "newobj", "text": "grow 1", "patching_rect": [10, 10, 60, 20]})");
    t_jbox *b = new_box(
        top, R"({"vekclass": "newobj", "text": "grow 2", "patching_rect": [90, 10, 60, 20]})");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(jpatcher_is(a->b_firstin) && jpatcher_is(b->b_firstin));
    EXPECT_EQ(jpatcher_count(held(a)), 1);
    // Both instances share one manager of the file.
    t_object *manager = filewatchermanager_find(id_, "grow.vekpat");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(filewatchermanager_clientcount(manager), 2);
    write("grow.vekpat", abstraction_json({"ptest_nosuch", "ptest_nosuch"}));
    // The system watcher's notice, delivered as it delivers it.
    object_method(manager, S("filechanged"), const_cast<char *>("grow.vekpat"),
                  static_cast<t_ptr_int>(id_));
    ASSERT_EQ(jpatcher_count(top), 2);
    for (t_jbox *box : jpatcher_boxes(top)) {
        ASSERT_TRUE(jpatcher_is(box->b_firstin));
        EXPECT_EQ(jpatcher_count(held(box)), 2);
    }
    // The new instances use the file's manager again.
    manager = filewatchermanager_find(id_, "grow.vekpat");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(filewatchermanager_clientcount(manager), 2);
    object_free(top);
    EXPECT_EQ(filewatchermanager_find(id_, "grow.vekpat"), nullptr);
}

// The box of the top patcher whose left edge is at x.
t_jbox *box_at(t_jpatcher *top, double x) {
    for (t_jbox *b : jpatcher_boxes(top))
        if (b->b_patching_rect.x == x) return b;
    return nullptr;
}

double left_edge(t_object *box) {
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    return r.x;
}

// Each cord of the top patcher as (left edge of source, outlet, left edge of destination, inlet).
using CordEnds = std::tuple<double, t_atom_long, double, t_atom_long>;
std::set<CordEnds> cord_ends(t_jpatcher *top) {
    std::set<CordEnds> ends;
    for (t_object *l : jpatcher_listitems<t_object>(top->p_lines))
        ends.emplace(left_edge(jpatchline_get_box1(l)), jpatchline_get_outletnum(l),
                     left_edge(jpatchline_get_box2(l)), jpatchline_get_inletnum(l));
    return ends;
}

TEST_F(ServicesTest, AReloadKeepsTheCordsToInletsAndOutletsThatStillExist) {
    write("twoway.vekpat", iolets_json({10, 50}, {10, 50}));
    t_jpatcher *top = new_patcher();
    t_jbox *a = new_box(
        top, R"({"vekclass": "newobj", "text": "twoway", "patching_rect": [10, 10, 60, 20]})");
    t_jbox *b = new_box(
        top, R"({"vekclass": "newobj", "text": "twoway", "patching_rect": [90, 10, 60, 20]})");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(jbox_countinlets(b), 2);
    ASSERT_EQ(jbox_countoutlets(a), 2);
    const CordEnds cords[] = {
        {10, 0, 90, 0}, // both ends stay
        {10, 0, 90, 1}, // the inlet goes
        {10, 1, 90, 0}, // the outlet goes
    };
    for (const auto &[src, outlet, dst, inlet] : cords)
        ASSERT_NE(cordtest::cord(top, box_at(top, src), outlet, box_at(top, dst), inlet), nullptr);
    write("twoway.vekpat", iolets_json({10}, {10}));
    t_object *manager = filewatchermanager_find(id_, "twoway.vekpat");
    ASSERT_NE(manager, nullptr);
    object_method(manager, S("filechanged"), const_cast<char *>("twoway.vekpat"),
                  static_cast<t_ptr_int>(id_));
    ASSERT_EQ(jpatcher_count(top), 2);
    for (t_jbox *box : jpatcher_boxes(top)) {
        EXPECT_EQ(jbox_countinlets(box), 1);
        EXPECT_EQ(jbox_countoutlets(box), 1);
    }
    EXPECT_EQ(cord_ends(top), (std::set<CordEnds>{{10, 0, 90, 0}}));
    object_free(top);
}

// An owner that records which patcher asked it to reload ("pupdate" with the patcher as source).
struct ReloadOwner {
    t_object ob;
    std::vector<t_object *> *sources;
};

void *reloadowner_pupdate(ReloadOwner *x, t_object *, t_object *source) {
    x->sources->push_back(source);
    return nullptr;
}

ReloadOwner *reloadowner_new(std::vector<t_object *> *sources) {
    static t_class *c = [] {
        t_class *k = class_new("svtest_owner", nullptr, nullptr, sizeof(ReloadOwner), nullptr, 0);
        class_addmethod(k, as_method(reloadowner_pupdate), "pupdate", ATOM_CCALL, 0);
        return k;
    }();
    auto *x = static_cast<ReloadOwner *>(object_alloc(c));
    x->sources = sources;
    return x;
}

TEST_F(ServicesTest, AfterASaveTheOtherPatcherOfTheFileReloadsAndTheSavingOneDoesNot) {
    write("both.vekpat", abstraction_json({}));
    std::vector<t_object *> sources;
    ReloadOwner *owner = reloadowner_new(&sources);
    t_jpatcher *saving = new_patcher();
    t_jpatcher *other = new_patcher();
    for (t_jpatcher *p : {saving, other}) {
        p->p_owner = &owner->ob;
        jpatcher_setfilename(p, "both.vekpat", id_);
    }
    ASSERT_EQ(filewatchermanager_clientcount(filewatchermanager_find(id_, "both.vekpat")), 2);
    ASSERT_EQ(jpatcher_saveto(saving, "both.vekpat", id_), 0);
    EXPECT_TRUE(sources.empty()); // told from the main queue, after the save
    sched_dequeue();
    EXPECT_EQ(sources, (std::vector<t_object *>{&other->p_ob}));
    for (t_jpatcher *p : {saving, other}) {
        p->p_owner = nullptr;
        object_free(p);
    }
    object_free(owner);
}

TEST_F(ServicesTest, AFileChangeOfATopLevelPatcherReloadsNothing) {
    t_jpatcher *x = new_patcher();
    std::vector<std::string> heard;
    NotifyClient *client = notifyclient_new(&heard);
    object_attach_byptr_register(client, x, S("nobox"));
    object_method(x, S("filechanged"));
    EXPECT_TRUE(heard.empty());
    object_free(client);
    object_free(x);
}

} // namespace

namespace {

// Pvars and the boxes they may reach; what comes out of each pvar's outlet is caught.
class PvarNames : public ServicesTest {
  protected:
    PvarNames() : top_(new_patcher()) {}
    ~PvarNames() override {
        object_free(top_);
        for (auto &[pv, caught] : caught_)
            object_free(caught);
    }
    // The pvar of the box, its outlet heard from now on.
    t_object *heard(t_jbox *b) {
        if (!b || !b->b_firstin) return nullptr;
        Catch *&caught = caught_[b->b_firstin];
        if (!caught) caught = catch_new();
        outlet_add(outlet_nth(b->b_firstin, 0), &caught->ob);
        return b->b_firstin;
    }
    t_object *pvar(t_jpatcher *p, const char *name) {
        return heard(object_box(p, std::string("pvar ") + name));
    }
    // n into the pvar, then n + 1 into the box's object: what the pvar's outlet gave.
    std::vector<std::string> through(t_object *pv, t_jbox *box, t_atom_long n) {
        std::vector<std::string> *caught = caught_.at(pv)->heard;
        caught->clear();
        object_method(pv, S("int"), reinterpret_cast<void *>(static_cast<t_ptr_int>(n)));
        if (box) object_method(box->b_firstin, S("int"), reinterpret_cast<void *>(n + 1));
        return *caught;
    }
    static void rename(t_jbox *b, const char *name) {
        object_attr_setsym(&b->b_ob, S("varname"), S(name));
    }
    static std::string assist(t_object *pv) {
        char text[512] = "";
        object_method(pv, S("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, text);
        return text;
    }

    t_jpatcher *top_;
    std::map<t_object *, Catch *> caught_;
};

using Heard = std::vector<std::string>;

// The patcher tells its pvars from its low-priority queue: until the queue runs, a pvar forwards
// to the box of its name (looked up anew) but hears nothing of it.
TEST_F(PvarNames, APvarMadeBeforeItsBoxConnectsWhenTheBoxGetsTheName) {
    t_object *pv = pvar(top_, "k");
    ASSERT_NE(pv, nullptr);
    t_jbox *doubler = object_box(top_, "expr $i1 * 2");
    ASSERT_TRUE(doubler && doubler->b_firstin);
    EXPECT_EQ(through(pv, doubler, 3), Heard{});
    rename(doubler, "k");
    EXPECT_EQ(through(pv, nullptr, 3), Heard{});
    EXPECT_EQ(assist(pv), "Messages for Object k (Connected)");
    sched_dequeue();
    EXPECT_EQ(through(pv, doubler, 3), (Heard{"int 6", "int 8"}));
}

TEST_F(PvarNames, ARenamedOrUnnamedBoxLetsThePvarGo) {
    t_object *pk = pvar(top_, "k");
    t_object *pj = pvar(top_, "j");
    t_jbox *doubler = object_box(top_, "expr $i1 * 2", "k");
    ASSERT_TRUE(pk && pj && doubler && doubler->b_firstin);
    sched_dequeue();
    EXPECT_EQ(through(pk, doubler, 1), (Heard{"int 2", "int 4"}));
    rename(doubler, "j");
    sched_dequeue();
    EXPECT_EQ(through(pk, doubler, 1), Heard{});
    EXPECT_EQ(assist(pk), "Messages for Object k (Disconnected)");
    EXPECT_EQ(through(pj, doubler, 1), (Heard{"int 2", "int 4"}));
    rename(doubler, "");
    sched_dequeue();
    EXPECT_EQ(through(pj, doubler, 1), Heard{});
    rename(doubler, "k");
    sched_dequeue();
    EXPECT_EQ(through(pk, doubler, 1), (Heard{"int 2", "int 4"}));
}

// The freed box's outlets went with it; the pvar forgets them and takes the next box of the name.
TEST_F(PvarNames, AFreedBoxLetsThePvarGoAndTheNextBoxOfTheNameIsTaken) {
    t_object *pv = pvar(top_, "k");
    t_jbox *doubler = object_box(top_, "expr $i1 * 2", "k");
    ASSERT_TRUE(pv && doubler);
    sched_dequeue();
    EXPECT_EQ(through(pv, doubler, 1), (Heard{"int 2", "int 4"}));
    object_free(&doubler->b_ob);
    EXPECT_EQ(through(pv, nullptr, 1), Heard{});
    sched_dequeue();
    EXPECT_EQ(assist(pv), "Messages for Object k (Disconnected)");
    t_jbox *tripler = object_box(top_, "expr $i1 * 3", "k");
    ASSERT_NE(tripler, nullptr);
    sched_dequeue();
    EXPECT_EQ(through(pv, tripler, 1), (Heard{"int 3", "int 6"}));
}

// A pvar reaches the boxes of the patcher it was made in: a subpatcher's pvar the subpatcher's
// box of the name, whatever the patcher around it names.
TEST_F(PvarNames, APvarInASubpatcherFollowsTheNamesOfItsOwnPatcher) {
    t_jpatcher *x = patcher_fromjson(R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "vekclass": "newobj", "text": "pvar k"}},
        {"box": {"id": "obj-2", "vekclass": "newobj", "text": "expr $i1 * 2", "varname": "k"}},
        {"box": {"id": "obj-3", "vekclass": "newobj", "text": "p inner", "patcher": {"boxes": [
            {"box": {"id": "obj-1", "vekclass": "newobj", "text": "pvar k"}},
            {"box": {"id": "obj-2", "vekclass": "newobj", "text": "expr $i1 * 3",
                     "varname": "k"}}]}}}]}})");
    ASSERT_NE(x, nullptr);
    sched_dequeue();
    auto box = [](t_jpatcher *p, const char *id) { return jpatcher_boxbyid(p, S(id)); };
    ASSERT_TRUE(box(x, "obj-3") && jpatcher_is(box(x, "obj-3")->b_firstin));
    auto *inner = reinterpret_cast<t_jpatcher *>(box(x, "obj-3")->b_firstin);
    t_object *outer = heard(box(x, "obj-1")), *nested = heard(box(inner, "obj-1"));
    EXPECT_EQ(through(outer, box(x, "obj-2"), 1), (Heard{"int 2", "int 4"}));
    EXPECT_EQ(through(nested, box(inner, "obj-2"), 1), (Heard{"int 3", "int 6"}));
    rename(box(x, "obj-2"), "");
    sched_dequeue();
    EXPECT_EQ(through(outer, box(x, "obj-2"), 1), Heard{});
    EXPECT_EQ(through(nested, box(inner, "obj-2"), 1), (Heard{"int 3", "int 6"}));
    object_free(x);
}

// Only the patchers of the open windows, and the patchers in their object boxes, are told; each
// reloads the abstractions made from the file and no other.
TEST_F(ServicesTest, AClassUpdateReloadsTheFilesAbstractionsInTheOpenPatchers) {
    write("grow.vekpat", abstraction_json({"ptest_nosuch"}));
    write("other.vekpat", abstraction_json({"ptest_nosuch"}));
    t_jpatcher *open = new_patcher();
    t_jpatcher *closed = new_patcher();
    t_jbox *p = object_box(open, "p inner");
    auto *inner = p ? reinterpret_cast<t_jpatcher *>(p->b_firstin) : nullptr;
    t_jbox *grown = object_box(open, "grow");
    t_jbox *other = object_box(open, "other");
    t_jbox *unseen = object_box(closed, "grow");
    ASSERT_TRUE(inner && grown && other && unseen && object_box(inner, "grow"));
    t_symbol *grownid = grown->b_id; // a reload replaces the box
    write("grow.vekpat", abstraction_json({"ptest_nosuch", "ptest_nosuch"}));
    write("other.vekpat", abstraction_json({"ptest_nosuch", "ptest_nosuch"}));
    ui_openpatcherwindow(&open->p_ob);
    {
        ConsoleCapture console; // the placeholders' complaints
        jpatcher_classupdate_all(S("grow.vekpat"));
    }
    ui_closepatcherwindows();
    auto count = [](t_jbox *b) {
        return b && jpatcher_is(b->b_firstin) ? jpatcher_count(held(b)) : -1;
    };
    EXPECT_EQ(count(jpatcher_boxbyid(open, grownid)), 2);
    EXPECT_EQ(count(other), 1);
    ASSERT_EQ(jpatcher_count(inner), 1);
    EXPECT_EQ(count(jpatcher_boxes(inner).front()), 2);
    EXPECT_EQ(count(unseen), 1);
    object_free(closed);
    object_free(open);
}

} // namespace
