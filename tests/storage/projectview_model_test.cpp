// Tests of the project as the model of its view: categories and rows, the item menu's entries,
// deleting, dropping files and drags, the selection kept across a rebuild, and the details text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/storage/project_test_support.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A drag as the model sees one: it names the box it started in and carries a role and an item.
struct t_testdrag {
    // The header comes first, so a pointer to the struct is also a pointer to its t_object; the
    // casts after object_alloc and the method calls on the drag rest on that.
    t_object ob;
    // Borrowed: the test that makes the drag also makes the source and frees both.
    t_object *source;
    t_symbol *role;
    t_symbol *item;
};

// The box a drag starts in: it only has the "dragrole" the model reads.
struct t_testsource {
    t_object ob;
    t_symbol *dragrole;
};

// Filled once per process. This pointer also serves as the mark that both classes are registered.
t_class *g_dragclass = nullptr;
t_class *g_sourceclass = nullptr;

// The result travels through the out pointer, and the null return value carries nothing.
// getitemstring answers the same way, while matchdragrole answers with its return value.
void *testdrag_getsource(t_testdrag *d, t_object **out) {
    *out = d->source;
    return nullptr;
}
void *testdrag_getitemstring(t_testdrag *d, t_symbol **out) {
    *out = d->item;
    return nullptr;
}
t_atom_long testdrag_matchdragrole(t_testdrag *d, t_symbol *role) {
    // Symbols made by gensym are unique for each text, so comparing pointers compares the names.
    return d->role == role ? 1 : 0;
}

void testclasses_init() {
    // SetUp calls this before each test, but the classes outlive a single test, so later calls
    // must leave them as they are.
    if (g_dragclass) return;
    // No constructor or free function is given. The tests take instances from object_alloc, which
    // needs the size passed here, and fill the fields by hand.
    g_dragclass = class_new("pvtest_drag", nullptr, nullptr, sizeof(t_testdrag), nullptr, 0);
    class_addmethod(g_dragclass, as_method(testdrag_getsource), "getsource", ATOM_CCALL, 0);
    class_addmethod(g_dragclass, as_method(testdrag_getitemstring), "getitemstring", ATOM_CCALL, 0);
    class_addmethod(g_dragclass, as_method(testdrag_matchdragrole), "matchdragrole", ATOM_CCALL, 0);
    class_register(gensym("nobox"), g_dragclass);
    g_sourceclass = class_new("pvtest_source", nullptr, nullptr, sizeof(t_testsource), nullptr, 0);
    // Bound by offset, the attribute reads the struct field itself, so a test changes the role by
    // plain assignment to dragrole.
    class_addattr(g_sourceclass, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                                 offsetof(t_testsource, dragrole)));
    class_register(gensym("nobox"), g_sourceclass);
}

// Text files are written with CR LF line ends.
std::string crlf(const std::string &text) {
    // Text passed in must have bare LF ends, since a CR already there would be doubled. For
    // example "a\nb" grows from three characters to four.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// object_method hands every result back as a pointer. Going through the pointer-sized integer
// recovers the number stored in it, and a null result reads as 0.
t_atom_long as_long(void *v) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(v));
}

// The project starts with no rows although its folder already holds files; each test adds what it
// needs. Helpers address rows by category index and row index, and they ask the model again on
// each call, so nothing they return goes stale after a change.
class ProjectViewModel : public ::testing::Test {
  protected:
    ProjectFixture fx;
    t_project *x = nullptr;

    void SetUp() override {
        testclasses_init();
        // main.vekpat refers to dep.vekpat, so adding main alone also brings in dep as an implicit
        // row. Many of the row counts below depend on this.
        fx.patcher("p/main.vekpat", {"dep.vekpat"});
        fx.patcher("p/dep.vekpat");
        fx.patcher("p/second.vekpat");
        fx.tree.file("p/a.wav", "RIFF");
        fx.tree.file("p/b.js", "post(1);");
        x = fx.make("p", "p");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use x without
        // checking it.
        ASSERT_NE(x, nullptr);
    }

    // The reference is a handle that the other messages take in place of an index. An index
    // outside 0 to 4 gives null, and null is itself meaningful to the drop and drag messages,
    // where it stands for the root of the view.
    void *category(t_atom_long index) {
        return object_method(x, gensym("getcategoryreference"), index);
    }
    t_atom_long count(t_atom_long c) {
        return as_long(object_method(x, gensym("getnumitemsforcategory"), category(c)));
    }
    struct Row {
        std::string name, kind;
        // A sum of bits: 1 for opened on project load, 2 for explicitly included, 4 for local to
        // the project. A patcher with all three reads 7, and an implicit local dependency reads 4.
        t_atom_long flags;
    };
    Row row(t_atom_long c, t_atom_long i) {
        t_symbol *name = nullptr, *kind = nullptr;
        // Starting at -1, which no expected row has, shows up a call that leaves the flags
        // unwritten.
        t_atom_long flags = -1;
        // The model has to write name and kind even when the row does not exist, because the next
        // line reads through both pointers. For a row past the end it answers empty symbols and
        // flags 0.
        object_method(x, gensym("getitemincategory"), category(c), i, &name, &kind, &flags);
        return {name->s_name, kind->s_name, flags};
    }
    std::vector<std::string> names(t_atom_long c) {
        std::vector<std::string> out;
        // Rows come out in the order the view shows them, explicit and implicit mixed, so
        // comparing the result checks order as well as content.
        for (t_atom_long i = 0; i < count(c); ++i)
            out.push_back(row(c, i).name);
        return out;
    }
    bool add(const char *relative) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        // The full path is split into a folder id and a bare file name, the form project_addfile
        // takes. Here 0 means success.
        if (path_frompathname(fx.tree.path(relative).c_str(), &path, name) != 0) return false;
        // The convention is reversed compared with the call above: a nonzero result means the file
        // was added.
        return project_addfile(name, x, path, -1, nullptr) != 0;
    }
    std::vector<std::string> menu(t_atom_long c, t_atom_long i) {
        t_atom_long n = 0;
        t_symbol **items = nullptr;
        object_method(x, gensym("getcontextualmenu"), category(c), i, &n, &items);
        std::vector<std::string> out;
        for (t_atom_long k = 0; k < n; ++k)
            out.push_back(items[k]->s_name);
        // The array belongs to the caller and must be freed, but the symbols in it must not be.
        // The texts were copied out before this point.
        sysmem_freeptr(items);
        return out;
    }
    // Each atom holds a full path as a symbol, the form in which both file drop messages take
    // their files. The files need not exist, which the refusal cases make use of.
    std::vector<t_atom> files(std::initializer_list<const char *> relatives) {
        std::vector<t_atom> out;
        for (const char *r : relatives) {
            out.emplace_back();
            atom_setsym(&out.back(), gensym(fx.tree.path(r).c_str()));
        }
        return out;
    }
    // Serves both the question "candropfiles" and the action "dropfiles", which take the same
    // arguments. The vector is passed by value, so the atoms stay alive for the whole call.
    t_atom_long drop(const char *selector, void *cat, t_atom_long index,
                     std::vector<t_atom> atoms) {
        return as_long(object_method(x, gensym(selector), cat, index,
                                     static_cast<t_atom_long>(atoms.size()), atoms.data()));
    }
    // Reads the file from disk on each call, so a test sees what the project has really written
    // and not its state in memory.
    std::string saved() { return read_text(fx.tree.path("p/p.vekproj")); }
};

TEST_F(ProjectViewModel, CategoriesAndRowsAnswerAsTheViewAsks) {
    ASSERT_TRUE(add("p/main.vekpat"));
    ASSERT_TRUE(add("p/a.wav"));
    EXPECT_EQ(as_long(object_method(x, gensym("getnumcategories"))), 5);
    const char *titles[] = {"Patchers", "Media", "Code", "Data", "Other"};
    for (t_atom_long c = 0; c < 5; ++c) {
        t_symbol *title = nullptr, *icon = nullptr;
        object_method(x, gensym("getcategoryheadername"), category(c), &title);
        object_method(x, gensym("getcategoryheadericon"), category(c), &icon);
        EXPECT_STREQ(title->s_name, titles[c]);
        EXPECT_STREQ(icon->s_name, "");
    }
    // Both ends of the range are checked: one past the last category and one before the first.
    EXPECT_EQ(category(5), nullptr);
    EXPECT_EQ(category(-1), nullptr);
    // One added file gives two rows, main and the dependency it brought along.
    ASSERT_EQ(count(0), 2);
    struct Case {
        t_atom_long c, i;
        Row expected;
    } cases[] = {
        {0, 0, {"main.vekpat", "patcher", 1 | 2 | 4}},
        {0, 1, {"dep.vekpat", "patcher", 4}}, // implicit: a dependency of main
        {1, 0, {"a.wav", "audiofile", 2 | 4}},
        {1, 7, {"", "", 0}}, // past the end
    };
    // The category and row indices are printed on failure, since the loop would otherwise hide
    // which case went wrong.
    for (const Case &k : cases) {
        Row r = row(k.c, k.i);
        EXPECT_EQ(r.name, k.expected.name) << k.c << " " << k.i;
        EXPECT_EQ(r.kind, k.expected.kind) << k.c << " " << k.i;
        EXPECT_EQ(r.flags, k.expected.flags) << k.c << " " << k.i;
    }
}

TEST_F(ProjectViewModel, TheItemMenuFollowsTheItem) {
    ASSERT_TRUE(add("p/main.vekpat"));
    ASSERT_TRUE(add("p/a.wav"));
    t_projectitem *ghost = project_newitem(x, "ghost.vekpat", gensym("patcher"), 1, 0, 1, 0);
    // The item goes straight into the patchers' list because there is no file to add.
    // project_itemschanged must then find that out, and the assertion on missing confirms it
    // before any menu is compared.
    x->items[0].push_back(ghost);
    project_itemschanged(x);
    ASSERT_TRUE(ghost->missing);
    // Positions matter here, because a choice is later reported by its index with the separator
    // counted: 3 is include or remove, 4 the load setting, 7 the dependency update. Entries that
    // do not apply to an item keep their place and get a leading parenthesis. The missing item's
    // menu stops after index 3.
    struct Case {
        t_atom_long c, i;
        std::vector<std::string> expected;
    } cases[] = {
        {0,
         0,
         {"Open", "Reveal in Explorer", "-", "Remove From Project", "Don't Open on Project Load",
          "(Use Global Version", "(Overwrite Project-Local Version", "Update Dependencies"}},
        {0,
         1,
         {"Open", "Reveal in Explorer", "-", "Include in Project", "(Open on Project Load",
          "(Use Global Version", "(Overwrite Project-Local Version", "Update Dependencies"}},
        {0, 2, {"(Open", "(Reveal in Explorer", "-", "Remove From Project"}},
        {1,
         0,
         {"Open", "Reveal in Explorer", "-", "Remove From Project", "(Open on Project Load",
          "(Use Global Version", "(Overwrite Project-Local Version", "(Update Dependencies"}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(menu(k.c, k.i), k.expected) << k.c << " " << k.i;
    t_atom_long n = 0;
    t_symbol **items = nullptr;
    // Like the item menu, this array is handed to the caller, who frees it below.
    object_method(x, gensym("getheadercontextualmenu"), category(0), &n, &items);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(items[0]->s_name, "Add Existing File...");
    EXPECT_STREQ(items[1]->s_name, "Add New File...");
    sysmem_freeptr(items);
}

TEST_F(ProjectViewModel, MenuChoicesToggleToplevelAndIncludeAndSave) {
    ASSERT_TRUE(add("p/main.vekpat"));
    // Entry 4 of an item opened on load is "Don't Open on Project Load", so choosing it clears bit
    // 1. The casts give each index the full width of t_atom_long, as a bare literal would be
    // passed as an int.
    object_method(x, gensym("contextualmenuresult"), category(0), static_cast<t_atom_long>(0),
                  static_cast<t_atom_long>(4));
    EXPECT_EQ(row(0, 0).flags & 1, 0);
    // A cleared setting is left out of the file and not written as 0. The search covers the whole
    // file, which works because main was the one item opened on load.
    EXPECT_EQ(saved().find("\"toplevel\""), std::string::npos) << saved();
    // For the implicit row 1, entry 3 reads "Include in Project". Once explicit, the item must
    // also turn up in the saved file, which holds no implicit ones.
    object_method(x, gensym("contextualmenuresult"), category(0), static_cast<t_atom_long>(1),
                  static_cast<t_atom_long>(3));
    EXPECT_EQ(row(0, 1).flags & 2, 2) << "the implicit item is included";
    EXPECT_NE(saved().find("\"dep.vekpat\""), std::string::npos);
    // An index of -1 reports a menu closed without a choice.
    object_method(x, gensym("contextualmenuresult"), category(0), static_cast<t_atom_long>(1),
                  static_cast<t_atom_long>(-1));
    EXPECT_EQ(count(0), 2) << "nothing chosen changes nothing";
}

TEST_F(ProjectViewModel, DeleteRemovesExplicitItemsFromTheSavedFileAndKeepsImplicitOnes) {
    ASSERT_TRUE(add("p/main.vekpat"));
    ASSERT_TRUE(add("p/b.js"));
    // Seeing the name in the file first gives the later check for its absence a meaning.
    ASSERT_NE(saved().find("\"b.js\""), std::string::npos);
    object_method(x, gensym("deleteitem"), category(2), static_cast<t_atom_long>(0));
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(saved().find("b.js"), std::string::npos) << saved();
    // Row 1 is the dependency of main. While main is in the project the row is derived from it, so
    // deleting it has no effect.
    object_method(x, gensym("deleteitem"), category(0), static_cast<t_atom_long>(1));
    EXPECT_EQ(names(0), (std::vector<std::string>{"main.vekpat", "dep.vekpat"}))
        << "an implicit item stays";
    // A null category and a row past the end must both be ignored without touching the list.
    object_method(x, gensym("deleteitem"), nullptr, static_cast<t_atom_long>(0));
    object_method(x, gensym("deleteitem"), category(0), static_cast<t_atom_long>(9));
    EXPECT_EQ(count(0), 2);
}

TEST_F(ProjectViewModel, DroppedFilesAreAddedAndSavedByteForByte) {
    void *patchers = category(0);
    EXPECT_EQ(drop("candropfiles", category(1), 0, files({"p/a.wav"})), 1);
    EXPECT_EQ(drop("candropfiles", patchers, 0, files({"p/a.wav"})), 0)
        << "a media file is refused by the patchers";
    // The root is named by a null category together with index -1. Null with index 0, as in the
    // next check, is refused.
    EXPECT_EQ(drop("candropfiles", nullptr, -1, files({"p/a.wav"})), 1) << "the root takes any";
    EXPECT_EQ(drop("candropfiles", nullptr, 0, files({"p/a.wav"})), 0);
    // The kind would fit the patchers, but the file does not exist.
    EXPECT_EQ(drop("candropfiles", patchers, 0, files({"p/nothere.vekpat"})), 0);

    // A single drop on the root is sorted by kind, so these two files land in two different
    // categories.
    EXPECT_EQ(drop("dropfiles", nullptr, -1, files({"p/second.vekpat", "p/a.wav"})), 1);
    EXPECT_EQ(names(0), std::vector<std::string>{"second.vekpat"});
    EXPECT_EQ(names(1), std::vector<std::string>{"a.wav"});
    // The row is appended although the drop names index 0. main.vekpat comes after second.vekpat,
    // followed by its own dependency.
    EXPECT_EQ(drop("dropfiles", patchers, 0, files({"p/main.vekpat"})), 1);
    EXPECT_EQ(names(0), (std::vector<std::string>{"second.vekpat", "main.vekpat", "dep.vekpat"}));
    EXPECT_EQ(drop("dropfiles", patchers, 0, files({"p/missing.vekpat"})), 0);
    std::string text = saved();
    // The cut runs from the contents key up to the layout key, so the comparison does not depend
    // on other parts of the file. Were layout not found, substr would run to the end and the
    // comparison would fail.
    size_t from = text.find("\t\"contents\"");
    size_t to = text.find("\t\"layout\"");
    ASSERT_NE(from, std::string::npos);
    // Three rules show in this text. The implicit dep.vekpat is not written, categories without
    // explicit items are left out, and a setting that is off has no key. Only second.vekpat, the
    // first patcher added, carries toplevel; main.vekpat came later and does not.
    EXPECT_EQ(text.substr(from, to - from), crlf("\t\"contents\" : \t{\n"
                                                 "\t\t\"patchers\" : \t\t{\n"
                                                 "\t\t\t\"second.vekpat\" : \t\t\t{\n"
                                                 "\t\t\t\t\"kind\" : \"patcher\",\n"
                                                 "\t\t\t\t\"local\" : 1,\n"
                                                 "\t\t\t\t\"toplevel\" : 1\n"
                                                 "\t\t\t}\n"
                                                 ",\n"
                                                 "\t\t\t\"main.vekpat\" : \t\t\t{\n"
                                                 "\t\t\t\t\"kind\" : \"patcher\",\n"
                                                 "\t\t\t\t\"local\" : 1\n"
                                                 "\t\t\t}\n"
                                                 "\n"
                                                 "\t\t}\n"
                                                 ",\n"
                                                 "\t\t\"media\" : \t\t{\n"
                                                 "\t\t\t\"a.wav\" : \t\t\t{\n"
                                                 "\t\t\t\t\"kind\" : \"audiofile\",\n"
                                                 "\t\t\t\t\"local\" : 1\n"
                                                 "\t\t\t}\n"
                                                 "\n"
                                                 "\t\t}\n"
                                                 "\n"
                                                 "\t}\n"
                                                 ",\n"));
}

TEST_F(ProjectViewModel, DragsMoveRowsOfTheOwnViewAndAddRowsFromElsewhere) {
    ASSERT_TRUE(add("p/main.vekpat"));
    ASSERT_TRUE(add("p/second.vekpat"));
    // The dependency sits directly after the patcher that needs it, ahead of the next explicit
    // item, so second.vekpat is row 2.
    ASSERT_EQ(names(0), (std::vector<std::string>{"main.vekpat", "dep.vekpat", "second.vekpat"}));
    auto *source = static_cast<t_testsource *>(object_alloc(g_sourceclass));
    source->dragrole = gensym("patcher");
    auto *drag = static_cast<t_testdrag *>(object_alloc(g_dragclass));
    drag->source = &source->ob;
    drag->role = gensym("patcher");
    drag->item = gensym("second.vekpat");
    // The model tells a move from an addition by comparing the drag's source with its view. The
    // same pointer here makes the next drop a move within the list.
    x->view = &source->ob; // the drag starts in the project's own view

    // The patcher role fits category 0 and is refused by category 1. The root accepts it as well.
    EXPECT_EQ(as_long(object_method(x, gensym("acceptsdrag"), category(0),
                                    static_cast<t_atom_long>(0), drag)),
              1);
    EXPECT_EQ(as_long(object_method(x, gensym("acceptsdrag"), category(1),
                                    static_cast<t_atom_long>(0), drag)),
              0);
    EXPECT_EQ(as_long(object_method(x, gensym("acceptsdrag"), nullptr, static_cast<t_atom_long>(0),
                                    drag)),
              1);

    // Selected, moved to the top, and the selection restored to it.
    object_method(x, gensym("regenerate_cacheselection"), category(0), static_cast<t_atom_long>(2));
    EXPECT_EQ(as_long(object_method(x, gensym("dragdrop"), category(0), static_cast<t_atom_long>(0),
                                    drag)),
              1);
    // The dragged row goes first, and dep.vekpat still follows main.vekpat.
    EXPECT_EQ(names(0), (std::vector<std::string>{"second.vekpat", "main.vekpat", "dep.vekpat"}));
    EXPECT_EQ(x->cachedselection, x->items[0][0]);

    // From elsewhere: a new explicit, global item one place after the index.
    x->view = nullptr;
    drag->item = gensym("b.js");
    drag->role = gensym("javascript");
    // The role is changed in two places because the drag answers matchdragrole from its own field,
    // while the model reads dragrole from the source box.
    source->dragrole = gensym("javascript");
    EXPECT_EQ(
        as_long(object_method(x, gensym("dragdrop"), nullptr, static_cast<t_atom_long>(0), drag)),
        1);
    ASSERT_EQ(names(2), std::vector<std::string>{"b.js"});
    // Masking with 6 keeps the explicit and local bits. A result of 2 means explicit but not
    // local, even though a b.js lies in the project folder.
    EXPECT_EQ(row(2, 0).flags & (2 | 4), 2);
    EXPECT_NE(saved().find("\"b.js\""), std::string::npos);
    // The same name dropped again replaces the row rather than doubling it.
    EXPECT_EQ(as_long(object_method(x, gensym("dragdrop"), category(2), static_cast<t_atom_long>(0),
                                    drag)),
              1);
    EXPECT_EQ(names(2), std::vector<std::string>{"b.js"});
    // An item text that is not a file name is refused.
    drag->item = gensym("../b.js");
    EXPECT_EQ(as_long(object_method(x, gensym("dragdrop"), category(2), static_cast<t_atom_long>(0),
                                    drag)),
              0);
    // The project owns neither object. x->view was cleared above, so the project does not keep a
    // pointer to the source once it is freed.
    object_free(drag);
    object_free(source);
}

TEST_F(ProjectViewModel, TheDetailsTextAndPathNameDescribeTheItem) {
    ASSERT_TRUE(add("p/main.vekpat"));
    t_projectitem *main = x->items[0][0];
    t_projectitem *dep = x->items[0][1];
    std::string folder = fx.tree.path("p");
    // The text is compared whole, so the order of its parts and its markup are fixed too. An item
    // opened on load gets a plain closing line, while an implicit one gets a dependency line
    // before its "not opened" line.
    EXPECT_EQ(project_detailstext(x, main),
              "<b>main.vekpat</b><br />Kind: <i>patcher</i><br />Path: <i>" + folder +
                  "/main.vekpat</i> (project-local)<br />Is opened on project load<br />");
    EXPECT_EQ(project_detailstext(x, dep),
              "<b>dep.vekpat</b><br />Kind: <i>patcher</i><br />Path: <i>" + folder +
                  "/dep.vekpat</i> (project-local)<br /><i>Implicit</i> dependency [show "
                  "parent(s)]<br />Is <i>not</i> opened on project load<br />");
    t_projectitem *ghost = project_newitem(x, "ghost.js", gensym("javascript"), 1, 0, 1, 0);
    x->items[2].push_back(ghost);
    project_itemschanged(x);
    // For a missing item the text ends after the path line, with nothing about being local or
    // opened on load.
    EXPECT_EQ(project_detailstext(x, ghost),
              "<b>ghost.js</b><br />Kind: <i>javascript</i><br />Path: <i><b>missing</b></i><br "
              "/>");
    const char *text = nullptr;
    // The model lends the string and the test does not free it. It is copied or compared before
    // the next request.
    object_method(x, gensym("getitempathname"), category(0), static_cast<t_atom_long>(0), &text);
    EXPECT_EQ(std::string(text), folder + "/main.vekpat");
    // A missing item answers with a message in place of a path, so a caller cannot take every
    // result for a usable file name.
    object_method(x, gensym("getitempathname"), category(2), static_cast<t_atom_long>(0), &text);
    EXPECT_STREQ(text, "unable to locate ghost.js");
}

TEST_F(ProjectViewModel, UpdateDependenciesBacksThePatcherUpAndWritesItAgain) {
    ASSERT_TRUE(add("p/main.vekpat"));
    // Read before the update, since the command rewrites this very file.
    const std::string before = read_text(fx.tree.path("p/main.vekpat"));
    // Entry 7 is "Update Dependencies", which is enabled for a patcher.
    object_method(x, gensym("contextualmenuresult"), category(0), static_cast<t_atom_long>(0),
                  static_cast<t_atom_long>(7));
    // The backup gets ".bak" between name and extension and must hold the old bytes exactly.
    EXPECT_EQ(read_text(fx.tree.path("p/main.bak.vekpat")), before);
    std::string after = read_text(fx.tree.path("p/main.vekpat"));
    EXPECT_NE(after.find("\"patcher\""), std::string::npos) << after;
    EXPECT_NE(after, before) << "written again in the program's own layout";
    // The backup lies in the project folder too, yet it must not appear as a row.
    EXPECT_EQ(names(0), (std::vector<std::string>{"main.vekpat", "dep.vekpat"}));
    // The item must still be watching its file after the project itself has rewritten it.
    EXPECT_NE(x->items[0][0]->watcher, nullptr);
}

} // namespace
