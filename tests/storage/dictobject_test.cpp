// dict object tests: every message of "dict" against named dictionaries, what goes out of each
// outlet and what is posted, the notices clients hear, JSON import and export, the editor's
// closing, and the same operations through "dictwrap".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/sched.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/storage/dict_test_support.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using dict_test::atoms_text;
using dict_test::S;

// Words to atoms: integers as longs, everything else as symbols.
std::vector<t_atom> atoms_of(const std::string &text) {
    std::vector<t_atom> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        t_atom a;
        char *end = nullptr;
        long n = std::strtol(w.c_str(), &end, 10);
        if (*end == 0)
            atom_setlong(&a, static_cast<t_atom_long>(n));
        else
            atom_setsym(&a, S(w.c_str()));
        out.push_back(a);
    }
    return out;
}

// A receiver that records every message with the number of the outlet it came from.
struct Recorder {
    t_object ob;
    std::vector<std::string> *log;
    int outlet;
};

void recorder_anything(Recorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    x->log->push_back(std::to_string(x->outlet) + ": " + s->s_name + atoms_text(argc, argv));
}

void recorder_int(Recorder *x, t_atom_long n) {
    x->log->push_back(std::to_string(x->outlet) + ": int " + std::to_string(n));
}

void recorder_notify(Recorder *x, t_symbol *, t_symbol *msg, void *, void *) {
    x->log->push_back("notify " + std::string(msg->s_name));
}

t_class *recorder_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("dictobjecttest_recorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
        class_addmethod(k, as_method(recorder_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(recorder_anything), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(recorder_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(recorder_notify), "notify", ATOM_CCALL, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

Recorder *new_recorder(std::vector<std::string> *log, int outlet) {
    auto *r = static_cast<Recorder *>(object_alloc(recorder_class()));
    r->log = log;
    r->outlet = outlet;
    return r;
}

// A "dict" object with a recorder on each outlet.
struct Dict {
    t_object *x = nullptr;
    std::vector<std::string> log;
    std::vector<Recorder *> recorders;

    explicit Dict(const std::string &args) {
        std::vector<t_atom> av = atoms_of(args);
        x = static_cast<t_object *>(
            object_new_typed(S("box"), S("dict"), static_cast<t_atom_long>(av.size()), av.data()));
        EXPECT_NE(x, nullptr);
        for (int i = 0; x && i < 4; ++i) {
            recorders.push_back(new_recorder(&log, i));
            outlet_add(outlet_nth(x, i), &recorders.back()->ob);
        }
    }
    ~Dict() {
        if (x) object_free(x);
        for (Recorder *r : recorders)
            object_free(r);
    }
    void send(const std::string &message) {
        std::vector<t_atom> av = atoms_of(message);
        t_symbol *s = atom_getsym(av.data());
        object_method_typed(x, s, static_cast<t_atom_long>(av.size() - 1), av.data() + 1, nullptr);
    }
    std::string name() { return object_attr_getsym(x, S("name"))->s_name; }
};

// A registered dictionary {b: 1 2 3} under the name, released at the end.
struct Named {
    t_dictionary *d;
    explicit Named(const char *name) {
        d = dictionary_new();
        t_atom abc[3];
        for (int i = 0; i < 3; ++i)
            atom_setlong(abc + i, i + 1);
        dictionary_appendatoms(d, S("b"), 3, abc);
        t_symbol *s = S(name);
        d = dictobj_register(d, &s);
    }
    ~Named() { dictobj_release(d); }
};

TEST(DictObject, TwoObjectsOfOneNameShareTheirContents) {
    Dict one("dt_shared");
    Dict two("dt_shared");
    one.send("set k 1 2 3");
    two.send("get k");
    EXPECT_EQ(two.log, std::vector<std::string>{"1: k 1 2 3"});
    two.send("clear");
    one.send("getsize k");
    EXPECT_EQ(one.log, std::vector<std::string>{"1: k 0"});
}

TEST(DictObject, EveryMessageAnswersAsItShould) {
    Named inner("dt_inner");
    struct Case {
        std::vector<const char *> messages;
        std::vector<std::string> sent; // "$" stands for the object's name
        const char *posted;            // an error posted, or null
    };
    const Case cases[] = {
        {{"bang"}, {"0: dictionary $"}, nullptr},
        {{"set b 1 2 3", "get b"}, {"1: b 1 2 3"}, nullptr},
        {{"set b 1 2 3", "get b[1]"}, {"1: b[1] 2"}, nullptr},
        {{"set b 1 2 3", "get b[3]"}, {}, "index out of range for key b[3]"},
        {{"get missing"}, {}, nullptr},
        {{"set b 1 2 3", "set b[3] 7"}, {}, "index out of range for key b[3]"},
        {{"set b 1 2 3", "set b[1] 7", "get b"}, {"1: b 1 7 3"}, nullptr},
        {{"set b 1 2 3", "set b[1] 7 8"},
         {},
         "wrong number of values for setting array member b[1]"},
        {{"set a dictionary dt_inner", "get a::b"}, {"1: a::b 1 2 3"}, nullptr},
        {{"set a dictionary dt_inner", "get a::b[2]"}, {"1: a::b[2] 3"}, nullptr},
        {{"set a dictionary dt_inner", "set a::c 5", "get a::c"}, {"1: a::c 5"}, nullptr},
        {{"get nope::b"}, {}, "no dictionary named nope, cannot get value"},
        {{"set nope::b 1"}, {}, "no dictionary named nope, cannot set value"},
        {{"set s", "get s"}, {"1: s "}, nullptr},
        {{"set one 4", "get one"}, {"1: one 4"}, nullptr},
        {{"set w word", "get w"}, {"1: w word"}, nullptr},
        {{"getsize nothing"}, {"1: nothing 0"}, nullptr},
        {{"set b 1 2 3", "getsize b"}, {"1: b 3"}, nullptr},
        {{"set a dictionary dt_inner", "getsize a::b"}, {"1: a::b 3"}, nullptr},
        {{"set x 1", "append x 2 3", "get x"}, {"1: x 1 2 3"}, nullptr},
        {{"set x 1 2", "append x 3", "get x"}, {"1: x 1 2 3"}, nullptr},
        {{"append y 4", "get y"}, {"1: y 4"}, nullptr},
        {{"set k 1", "set j 2", "set a 3", "getkeys"}, {"2: k j a"}, nullptr},
        {{"set k 1", "set j 2", "set a 3", "getkeys 1"}, {"2: a j k"}, nullptr},
        {{"set k 1", "clear", "getkeys"}, {}, nullptr},
        {{"dictionary dt_inner", "get b"}, {"0: dictionary $", "1: b 1 2 3"}, nullptr},
        {{"clone dt_inner", "get b"}, {"1: b 1 2 3"}, nullptr},
        {{"set q 1", "dictionary dt_nothing", "clone dt_nothing", "getkeys"}, {"2: q"}, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "dt_case" + std::to_string(n++);
        Dict d(name);
        ConsoleCapture console;
        for (const char *m : c.messages)
            d.send(m);
        std::vector<std::string> want;
        for (std::string s : c.sent) {
            if (std::size_t at = s.find('$'); at != std::string::npos) s.replace(at, 1, name);
            want.push_back(s);
        }
        SCOPED_TRACE(c.messages.back());
        EXPECT_EQ(d.log, want);
        if (c.posted)
            EXPECT_TRUE(console.posted(c.posted)) << c.posted;
        else
            EXPECT_TRUE(console.texts().empty());
    }
}

TEST(DictObject, ADictionaryValueGoesOutByName) {
    Named inner("dt_inner2");
    Dict d("dt_nested");
    d.send("set a dictionary dt_inner2");
    d.send("get a");
    ASSERT_EQ(d.log.size(), 1u);
    std::istringstream words(d.log[0]);
    std::string outlet, key, selector, name;
    words >> outlet >> key >> selector >> name;
    EXPECT_EQ(key + " " + selector, "a dictionary");
    EXPECT_NE(name, "dt_inner2") << "a clone was stored, not the dictionary itself";
    t_dictionary *sent = dictobj_findregistered_retain(S(name.c_str()));
    ASSERT_NE(sent, nullptr);
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(dictionary_getatoms(sent, S("b"), &count, &atoms), 0);
    EXPECT_EQ(count, 3);
    dictobj_release(sent);
}

TEST(DictObject, TheSecondInletClonesWithoutSending) {
    Named inner("dt_inner3");
    Dict d("dt_right");
    t_atom name;
    atom_setsym(&name, S("dt_inner3"));
    t_inlet *right = inlet_nth(d.x, 1);
    ASSERT_NE(right, nullptr);
    typedmess(right->i_target, S("dictionary"), 1, &name);
    d.send("getkeys");
    EXPECT_EQ(d.log, std::vector<std::string>{"2: b"});
}

TEST(DictObject, ValuesOfEveryKindAreStoredAndOthersRefused) {
    Named inner("dt_inner4");
    Dict d("dt_kinds");
    t_object *wrap =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("dictwrap"), 0, nullptr));
    ASSERT_NE(wrap, nullptr);
    t_atom key;
    atom_setsym(&key, S("k"));
    t_atom one[2] = {key, {}};
    auto wrapset = [&](const char *text) {
        t_atom rv;
        std::vector<t_atom> av = atoms_of(text);
        object_method_typed(wrap, S("set"), static_cast<t_atom_long>(av.size()), av.data(), &rv);
    };
    wrapset("k 9");
    struct Case {
        const char *what;
        t_atom value;
        const char *got; // after "getsize k": the count sent
        const char *posted;
    };
    t_atom wrapped, dict, semi;
    atom_setobj(&wrapped, wrap);
    atom_setobj(&dict, inner.d);
    semi.a_type = ATOM_SEMI;
    semi.a_value.w_long = 0;
    const Case cases[] = {
        {"a dictwrap: a clone of its dictionary", wrapped, "1: k 1", nullptr},
        {"a dictionary: a clone of it", dict, "1: k 1", nullptr},
        {"a separator", semi, "1: k 0", "can't set key with this data type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        d.send("clear");
        d.log.clear();
        ConsoleCapture console;
        one[1] = c.value;
        object_method_typed(d.x, S("set"), 2, one, nullptr);
        d.send("getsize k");
        EXPECT_EQ(d.log, std::vector<std::string>{c.got});
        if (c.posted) {
            EXPECT_TRUE(console.posted(c.posted));
        }
    }
    d.send("clear");
    one[1] = wrapped;
    object_method_typed(d.x, S("set"), 2, one, nullptr);
    wrapset("k 10");
    d.log.clear();
    d.send("get k::k");
    EXPECT_EQ(d.log, std::vector<std::string>{"1: k::k 9"}) << "the clone kept the old value";
    object_free(wrap);
}

TEST(DictObject, GetnamesLeavesOutGeneratedNamesUnlessAskedForAll) {
    Dict named("dt_listed");
    Dict unnamed("");
    std::string generated = unnamed.name();
    ASSERT_EQ(generated.size(), 10u);
    ASSERT_EQ(generated[0], 'u');
    auto listed = [&](const char *message) {
        named.log.clear();
        named.send(message);
        EXPECT_EQ(named.log.size(), 1u);
        return named.log.empty() ? std::string() : named.log[0] + " ";
    };
    std::string some = listed("getnames");
    EXPECT_NE(some.find(" dt_listed "), std::string::npos);
    EXPECT_EQ(some.find(" " + generated + " "), std::string::npos);
    EXPECT_EQ(some.rfind("3: ", 0), 0u) << "the names go out of the fourth outlet";
    std::string all = listed("getnames 1");
    EXPECT_NE(all.find(" " + generated + " "), std::string::npos);
}

TEST(DictObject, ClientsHearOfEveryChangeButAClone) {
    Named inner("dt_inner5");
    Dict d("dt_heard");
    std::vector<std::string> heard;
    Recorder *client = new_recorder(&heard, 0);
    ASSERT_NE(object_attach(S("dictionary"), S("dt_heard"), client), nullptr);
    struct Case {
        const char *message;
        size_t notices;
    };
    const Case cases[] = {{"set a 1", 1},         {"append a 2", 1},
                          {"clear", 1},           {"dictionary dt_inner5", 1},
                          {"clone dt_inner5", 0}, {"get b", 0}};
    for (const Case &c : cases) {
        heard.clear();
        d.send(c.message);
        EXPECT_EQ(heard, std::vector<std::string>(c.notices, "notify modified")) << c.message;
    }
    object_detach(S("dictionary"), S("dt_heard"), client);
    object_free(client);
}

TEST(DictObject, ExportAndImportAddTheJsonSuffixOnce) {
    TempTree tree;
    tree.folder("out");
    t_pathid before = path_getdefault();
    path_setdefault(folder_id(tree.path("out")), 0);
    {
        Dict d("dt_export");
        d.send("set k 1 2");
        d.send("export data");
        d.send("set k 3");
        d.send("export other.json");
        std::ifstream data(tree.path("out/data.json"));
        EXPECT_TRUE(data.good()) << "data becomes data.json";
        EXPECT_TRUE(std::ifstream(tree.path("out/other.json")).good());
        EXPECT_FALSE(std::ifstream(tree.path("out/other.json.json")).good());
        Dict back("dt_import");
        back.send("import data");
        back.send("get k");
        back.send("import other.json");
        back.send("get k");
        EXPECT_EQ(back.log, (std::vector<std::string>{"1: k 1 2", "1: k 3"}));
        ConsoleCapture console;
        back.send("import absent");
        EXPECT_TRUE(console.posted("file not found: absent.json"));
        tree.file("out/broken.json", "{\"k\": ");
        back.send("import broken");
        EXPECT_TRUE(console.postedContaining("cannot read dictionary: "));
        back.log.clear();
        back.send("get k");
        EXPECT_EQ(back.log, std::vector<std::string>{"1: k 3"}) << "a failed read changes nothing";
    }
    {
        // The file named at creation is read after it, from the queue.
        Dict made("dt_fromfile data");
        sched_dequeue();
        made.send("get k");
        EXPECT_EQ(made.log, std::vector<std::string>{"1: k 1 2"});
    }
    path_setdefault(before, 0);
}

TEST(DictObject, EmbeddingStoresAClonedCopyInTheBoxDictionary) {
    for (int embed : {0, 1}) {
        Dict d("dt_embed @embed " + std::to_string(embed));
        d.send("set k 5");
        t_dictionary *box = dictionary_new();
        object_method(d.x, S("appendtodictionary"), box);
        t_dictionary *data = nullptr;
        EXPECT_EQ(dictionary_getdictionary(box, S("data"), &data) == 0 && data, embed == 1);
        object_free(box);
    }
}

TEST(DictObject, ARestoredBoxDictionaryGivesItsData) {
    t_dictionary *box = dictionary_new();
    t_dictionary *data = dictionary_new();
    dictionary_appendlong(data, S("kept"), 8);
    dictionary_appenddictionary(box, S("data"), data);
    t_object *before = S("#D")->s_thing;
    S("#D")->s_thing = &box->d_ob;
    {
        Dict d("dt_restored");
        S("#D")->s_thing = before;
        d.send("get kept");
        EXPECT_EQ(d.log, std::vector<std::string>{"1: kept 8"});
    }
    S("#D")->s_thing = before;
    object_free(box);
}

TEST(DictObject, AssistanceTexts) {
    Dict d("dt_assist");
    struct Case {
        t_atom_long io, n;
        const char *text;
    };
    const Case cases[] = {
        {1, 0, "dictionary input clones and sends, bang sends"},
        {1, 1, "dictionary input clones but does not send"},
        {2, 0, "dictionary"},
        {2, 1, "value for an invidual key in response to the 'get' message"},
        {2, 2, "list of keys in response to 'getkeys' message"},
        {2, 3, "list of dictionaries in response to 'getnames' message"},
    };
    for (const Case &c : cases) {
        char text[512] = "";
        object_method(d.x, S("assist"), nullptr, c.io, c.n, text);
        EXPECT_STREQ(text, c.text);
    }
}

// A text editor that shows what it was given and answers the text a test puts in it.
struct FakeEditor {
    t_object ob;
};
std::string g_editortext;
t_object *g_editor = nullptr;

void *fakeeditor_new(t_object *owner) {
    static t_class *c = [] {
        t_class *k = class_new("jed", nullptr, nullptr, sizeof(FakeEditor), nullptr, 0);
        class_addmethod(
            k, as_method(+[](FakeEditor *, const char *text, t_symbol *) { g_editortext = text; }),
            "settext", ATOM_CCALL, 0);
        class_addmethod(k, as_method(+[](FakeEditor *, t_atom_long *size, char **text) {
                            *size = static_cast<t_atom_long>(g_editortext.size());
                            *text = static_cast<char *>(sysmem_newptr(*size + 1));
                            std::memcpy(*text, g_editortext.c_str(), g_editortext.size() + 1);
                        }),
                        "gettext", ATOM_CCALL, 0);
        return k;
    }();
    g_editor = owner ? static_cast<t_object *>(object_alloc(c)) : nullptr;
    return g_editor;
}

short g_advised = 0;
short g_answer = 0;
short record_advice(const char *message, const char *, const char *first, const char *second,
                    const char *) {
    ++g_advised;
    EXPECT_STREQ(message, "Cannot Parse JSON: Please Fix The Errors");
    EXPECT_STREQ(first, "Fix");
    EXPECT_STREQ(second, "Discard");
    return g_answer;
}

TEST(DictObject, TheEditorShowsJsonAndClosesOnlyOnTextThatParses) {
    if (!class_findbyname(S("nobox"), S("jed"))) {
        t_class *maker = class_new("jed", as_method(fakeeditor_new), nullptr, sizeof(FakeEditor),
                                   nullptr, ATOM_CCALL, 0);
        class_register(S("nobox"), maker);
    }
    auto saved = advise_hooks().advise_explain;
    advise_hooks().advise_explain = record_advice;
    Dict d("dt_edited");
    d.send("set k 1");
    d.send("edit");
    EXPECT_NE(g_editortext.find("\"k\""), std::string::npos) << g_editortext;
    t_symbol *syntax = nullptr;
    object_method(d.x, S("getsyntax"), &syntax);
    EXPECT_STREQ(syntax->s_name, ".js");
    struct Case {
        const char *text;
        short answer;
        t_atom_long closes;
        const char *k; // "get k" afterwards
        const char *posted;
    };
    const Case cases[] = {
        {"{\"k\": ", 1, 0, "1: k 1", nullptr},
        {"{\"k\": ", 2, 1, "1: k 1", "unable to parse dictionary from the editor window"},
        {"{\"k\": 7}", 1, 1, "1: k 7", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        g_editortext = c.text;
        g_answer = c.answer;
        g_advised = 0;
        ConsoleCapture console;
        auto closes =
            reinterpret_cast<t_ptr_int>(object_method(d.x, S("okclose"), nullptr, nullptr));
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(g_advised, c.posted || !c.closes ? 1 : 0);
        d.log.clear();
        d.send("get k");
        EXPECT_EQ(d.log, std::vector<std::string>{c.k});
        if (c.posted) {
            EXPECT_TRUE(console.posted(c.posted));
        }
    }
    std::vector<std::string> heard;
    Recorder *client = new_recorder(&heard, 0);
    object_attach_byptr_register(client, d.x, S("box"));
    object_method(d.x, S("edclose"));
    EXPECT_EQ(heard, std::vector<std::string>{"notify editor_closed"});
    object_free(g_editor);
    g_editor = nullptr;
    object_detach_byptr(client, d.x);
    object_free(client);
    advise_hooks().advise_explain = saved;
}

TEST(DictWrap, ResultsComeBackInTheReturnAtom) {
    Named inner("dt_inner6");
    t_atom name;
    atom_setsym(&name, S("dt_wrapped"));
    auto *w = static_cast<t_object *>(object_new_typed(S("nobox"), S("dictwrap"), 1, &name));
    ASSERT_NE(w, nullptr);
    auto call = [&](const char *message) {
        std::vector<t_atom> av = atoms_of(message);
        t_atom rv;
        atom_setlong(&rv, -1);
        object_method_typed(w, atom_getsym(av.data()), static_cast<t_atom_long>(av.size() - 1),
                            av.data() + 1, &rv);
        return rv;
    };
    auto array_text = [](t_atom rv) {
        auto *a = static_cast<t_atomarray *>(atom_getobj(&rv));
        t_atom_long n = 0;
        t_atom *v = nullptr;
        atomarray_getatoms(a, &n, &v);
        std::string text = atoms_text(n, v);
        object_free(a);
        return text;
    };
    call("set one 4");
    call("set many 1 2 3");
    call("set a dictionary dt_inner6");
    t_atom one = call("get one");
    EXPECT_EQ(atom_getlong(&one), 4);
    EXPECT_EQ(array_text(call("get many")), " 1 2 3");
    t_atom nested = call("get a");
    auto *held = static_cast<t_object *>(atom_getobj(&nested));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(object_classname(held), S("dictwrap"));
    t_atom b;
    t_atom key;
    atom_setsym(&key, S("b"));
    object_method_typed(held, S("get"), 1, &key, &b);
    EXPECT_EQ(array_text(b), " 1 2 3");
    object_free(held);
    EXPECT_EQ(array_text(call("getkeys")), " one many a");
    EXPECT_EQ(array_text(call("getkeys 1")), " a many one");
    EXPECT_NE(array_text(call("getnames")).find(" dt_wrapped"), std::string::npos);
    call("clear");
    EXPECT_EQ(array_text(call("getkeys")), "");
    call("clone dt_inner6");
    EXPECT_EQ(array_text(call("getkeys")), " b");
    object_free(w);
}

} // namespace
