// quick-lookup table tests: the keys each entry gains while it is read and its flags, the category
// index and its orders, a missing or broken file, and the category query with its filter and its
// query objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/qlookup/qlookup.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

namespace {

// Each entry tries one rule of the reader. "toggle" has a palette whose category stands in place
// of its own, "slider" a palette with nothing but a category, and "blank" two unusable categories
// before a usable one. "Pack" and "pack" differ in case alone, and "odd" is a number where a
// dictionary is expected. The expected lists, flags and the call count of 12 below are all derived
// from this text, so a new entry changes several tests.
const char *kTable = R"({
  "print": {"digest": "Shows messages in the console", "category": ["Basic", "Console"]},
  "toggle": {"digest": "An on/off switch", "category": ["Ignored"],
             "palette": {"category": ["Interface"], "action": "toggle @size 20",
                         "caption": "Toggle", "pic": "toggle.svg"}},
  "slider": {"palette": {"category": ["Interface"]}},
  "xolout": {"category": ["Xol Output"]},
  "adc": {"category": ["Audio In", "Unlisted Vantel"]},
  "grab": {"category": ["Vantel Capture"]},
  "later": {"category": ["Timing", "Unlisted", "Later"]},
  "hushed": {"category": ["Unlisted", "Xol"]},
  "blank": {"category": ["", 3, "Timing"]},
  "Pack": {"category": ["lists"]},
  "pack": {"category": ["lists"]},
  "append": {"category": ["lists"]},
  "odd": 7
})";

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string text_of(t_dictionary *d, const char *key) {
    t_symbol *s = qlookup_entrytext(d, S(key));
    return s ? s->s_name : "<none>";
}

// e starts as null, so a lookup that writes nothing gives null, which the callers test for.
t_dictionary *entry(const char *name) {
    t_dictionary *e = nullptr;
    dictionary_getdictionary(qlookup_table(), S(name), &e);
    return e;
}

// A null category gives an empty list, so a category that is missing shows up as a failed
// comparison and not as a crash.
std::vector<std::string> names_of(t_qlookupcategory *c) {
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = c ? linklist_getsize(c->entries) : 0; i < n; ++i)
        out.push_back(
            text_of(static_cast<t_dictionary *>(linklist_getindex(c->entries, i)), "name"));
    return out;
}

// Each test starts with kTable loaded. The table is global state, so TearDown frees it to keep one
// test's entries out of the next. A test may also call read() again over the loaded table, or free
// it early, in which case TearDown frees a second time.
class QlookupTest : public ::testing::Test {
  protected:
    void SetUp() override { read(kTable); }
    void TearDown() override { qlookup_free(); }

    // Writes the text over the same file each time and turns its full path into a path id, which
    // the reader takes together with the file name. The result is the reader's own error code, as
    // the path lookup is checked separately.
    t_errcode read(const std::string &json) {
        folder.write("interfaces/obj-qlookup.json", json);
        t_pathid path = 0;
        char name[MAX_PATH_CHARS];
        EXPECT_EQ(
            path_frompathname(folder.full("interfaces/obj-qlookup.json").c_str(), &path, name), 0);
        return qlookup_readfile(kQlookupFile, path);
    }

    TempFolder folder;
};

struct EntryCase {
    const char *name;
    t_atom_long flags;
    const char *action, *caption, *pic;
};

// The palette's "action" and "caption" move to the entry with a "palette_" prefix, while "pic"
// keeps its name. A palette without a caption takes the entry's name: "slider" has caption
// "slider" but neither action nor pic. "adc" collects two flags from two categories, the second
// from "Unlisted Vantel", which sets a flag although the category index leaves it out.
TEST_F(QlookupTest, EveryEntryGainsItsNameFlagsAndPaletteKeys) {
    const EntryCase cases[] = {
        {"print", 0, "<none>", "<none>", "<none>"},
        {"toggle", QLOOKUP_FLAG_PALETTE, "toggle @size 20", "Toggle", "toggle.svg"},
        {"slider", QLOOKUP_FLAG_PALETTE, "<none>", "slider", "<none>"},
        {"xolout", QLOOKUP_FLAG_AUDIO, "<none>", "<none>", "<none>"},
        {"adc", QLOOKUP_FLAG_AUDIO | QLOOKUP_FLAG_VIDEO, "<none>", "<none>", "<none>"},
        {"grab", QLOOKUP_FLAG_VIDEO, "<none>", "<none>", "<none>"},
        {"later", 0, "<none>", "<none>", "<none>"},
        {"hushed", 0, "<none>", "<none>", "<none>"},
        {"blank", 0, "<none>", "<none>", "<none>"},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        t_dictionary *e = entry(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(text_of(e, "name"), c.name);
        // Starts at -1, a value no row expects, so a lookup that leaves flags untouched cannot
        // pass for a row with 0.
        t_atom_long flags = -1;
        EXPECT_EQ(dictionary_getlong(e, S("flags"), &flags), 0);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(text_of(e, "palette_action"), c.action);
        EXPECT_EQ(text_of(e, "palette_caption"), c.caption);
        EXPECT_EQ(text_of(e, "pic"), c.pic);
    }
}

// Upper and lower case sort together, so "lists" stands between "Interface" and "Timing", where
// byte order would put it last. "Pack" and "pack" tie without regard to case, yet both stay as
// separate entries. "blank" reaches "Timing" because its two bad categories are skipped one by one
// and do not end the reading.
TEST_F(QlookupTest, TheIndexListsCategoriesAndNamesWithoutRegardToCase) {
    std::vector<std::string> categories;
    t_linklist *index = qlookup_categories();
    for (t_atom_long i = 0; i < linklist_getsize(index); ++i)
        categories.push_back(
            static_cast<t_qlookupcategory *>(linklist_getindex(index, i))->name->s_name);
    // "Ignored" is the own category of an entry with a palette; "Later" follows "Unlisted".
    EXPECT_EQ(categories,
              (std::vector<std::string>{"Audio In", "Basic", "Console", "Interface", "lists",
                                        "Timing", "Vantel Capture", "Xol Output"}));
    EXPECT_EQ(names_of(qlookup_findcategory(S("lists"))),
              (std::vector<std::string>{"append", "Pack", "pack"}));
    EXPECT_EQ(names_of(qlookup_findcategory(S("Interface"))),
              (std::vector<std::string>{"slider", "toggle"}));
    EXPECT_EQ(names_of(qlookup_findcategory(S("Timing"))),
              (std::vector<std::string>{"blank", "later"}));
    // Compares pointers: the index refers to the table's own dictionaries and holds no copies. The
    // next line asks for an entry and a category that both exist but do not belong together, which
    // gives null.
    EXPECT_EQ(qlookup_findentry(S("Basic"), S("print")), entry("print"));
    EXPECT_EQ(qlookup_findentry(S("Console"), S("toggle")), nullptr);
    EXPECT_EQ(qlookup_findcategory(S("Ignored")), nullptr);
    EXPECT_EQ(qlookup_findcategory(S("Later")), nullptr);
}

TEST_F(QlookupTest, EmptyOrNonTextCategoriesAreToldOnTheDebuggerOutput) {
    // Created after SetUp has read the table once, so the messages of that first reading are not
    // counted. The second reading tells of "" and of 3 with the same text, hence two equal lines.
    ConsoleCapture capture;
    ASSERT_EQ(read(kTable), 0);
    EXPECT_EQ(capture.debugOutput(), "blank has an empty category\nblank has an empty category\n");
    EXPECT_TRUE(capture.lines().empty());
}

// The bad texts are an empty file, an array at the top level, a dictionary cut off in the middle
// and plain words. SetUp has already loaded a good table, so the null results show that a failed
// reading also drops the earlier table and its index.
TEST_F(QlookupTest, AFileThatIsNotADictionaryLeavesTheTableEmpty) {
    for (const char *bad : {"", "[1, 2]", "{\"print\": ", "not json"}) {
        SCOPED_TRACE(bad);
        ConsoleCapture capture;
        EXPECT_EQ(read(bad), VEK_ERR_GENERIC);
        // Searches for the message instead of comparing the whole output, so other debugger lines
        // may come with it.
        EXPECT_NE(capture.debugOutput().find("no obj-qlookup.json in your interfaces folder\n"),
                  std::string::npos);
        EXPECT_EQ(qlookup_table(), nullptr);
        EXPECT_EQ(qlookup_categories(), nullptr);
        EXPECT_EQ(qlookup_findentry(S("Basic"), S("print")), nullptr);
    }
}

// The query's filter: names starting with the data's text, "" accepts all; records each call.
struct FilterLog {
    const char *prefix;
    std::vector<std::string> calls;
};

// A call is logged as name, digest, flags and role joined by bars, with "-" for a null digest. The
// role is read without a check, so the query has to pass one for table entries too, where it is
// "object". With prefix "" strncmp compares zero characters and gives 0, which accepts the name.
t_atom_long prefix_filter(void *data, t_symbol *name, t_symbol *digest, t_atom_long flags,
                          t_symbol *role) {
    auto *log = static_cast<FilterLog *>(data);
    log->calls.push_back(std::string(name->s_name) + "|" + (digest ? digest->s_name : "-") + "|" +
                         std::to_string(flags) + "|" + role->s_name);
    return std::strncmp(name->s_name, log->prefix, std::strlen(log->prefix)) == 0;
}

// The key array belongs to the caller and is freed here. Sorting makes the comparison independent
// of the hash table's order; it goes by bytes, so "lists" comes after all names with a capital.
std::vector<std::string> result_categories(t_hashtab *r) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(r, &count, &keys);
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < count; ++i)
        out.push_back(keys[i]->s_name);
    if (keys) sysmem_freeptr(keys);
    std::sort(out.begin(), out.end());
    return out;
}

t_qlookupcategory *result_category(t_hashtab *r, const char *name) {
    t_object *found = nullptr;
    hashtab_lookup(r, S(name), &found);
    return reinterpret_cast<t_qlookupcategory *>(found);
}

// Unlike the index, the query also gives "Later", "Xol" and "Unlisted Vantel", but still not
// "Unlisted" itself. The filter runs once for an entry, not once for each of its categories:
// "print" is in two, yet 12 entries make 12 calls. Prefix "p" takes "print" and "pack" but not
// "Pack", and categories left without an entry are missing from the result.
TEST_F(QlookupTest, TheQueryKeepsTheAcceptedEntriesOfEveryListedCategory) {
    FilterLog all{"", {}};
    t_hashtab *r = qlookup_query(prefix_filter, &all, 0, 0, nullptr);
    EXPECT_EQ(result_categories(r),
              (std::vector<std::string>{"Audio In", "Basic", "Console", "Interface", "Later",
                                        "Timing", "Unlisted Vantel", "Vantel Capture", "Xol",
                                        "Xol Output", "lists"}));
    EXPECT_EQ(names_of(result_category(r, "Interface")),
              (std::vector<std::string>{"slider", "toggle"}));
    // Freeing a result leaves the table's entries alive, since the next query reads them again.
    object_free(r);
    EXPECT_EQ(all.calls.size(), 12u); // every dictionary entry, not "odd"
    EXPECT_NE(std::find(all.calls.begin(), all.calls.end(),
                        "print|Shows messages in the console|0|object"),
              all.calls.end());
    EXPECT_NE(std::find(all.calls.begin(), all.calls.end(), "toggle|An on/off switch|1|object"),
              all.calls.end());

    FilterLog p{"p", {}};
    r = qlookup_query(prefix_filter, &p, 0, 0, nullptr);
    EXPECT_EQ(result_categories(r), (std::vector<std::string>{"Basic", "Console", "lists"}));
    EXPECT_EQ(names_of(result_category(r, "lists")), (std::vector<std::string>{"pack"}));
    object_free(r);
}

// A query object of the file browsers' form: "execute" gives its names and roles, "getlabel" its
// label.
struct t_fakequery {
    t_object ob;
    t_symbol *label;
    const std::vector<std::pair<const char *, const char *>> *results;
    int executed;
};

t_class *g_fakequery = nullptr;

// Both arrays are handed over to the caller, as the object keeps no pointer to them. The extra
// slot keeps the requested size above zero when there are no results, and it is left unset.
void *fakequery_execute(t_fakequery *x, t_atom_long *count, t_symbol ***names, t_symbol ***roles) {
    ++x->executed;
    *count = static_cast<t_atom_long>(x->results->size());
    *names = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * (*count + 1)));
    *roles = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * (*count + 1)));
    for (t_atom_long i = 0; i < *count; ++i) {
        (*names)[i] = S((*x->results)[static_cast<size_t>(i)].first);
        (*roles)[i] = S((*x->results)[static_cast<size_t>(i)].second);
    }
    return nullptr;
}

void *fakequery_getlabel(t_fakequery *x, t_symbol **label) {
    *label = x->label;
    return nullptr;
}

// The class is registered at the first call and reused by later ones, so several tests can make
// query objects without registering the name twice.
t_object *fakequery(const char *label,
                    const std::vector<std::pair<const char *, const char *>> &results) {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("qlookup_test_query", nullptr, nullptr, sizeof(t_fakequery), nullptr, 0);
        class_addmethod(c, as_method(fakequery_execute), "execute", ATOM_CCALL, 0);
        class_addmethod(c, as_method(fakequery_getlabel), "getlabel", ATOM_CCALL, 0);
        class_register(S("nobox"), c);
        g_fakequery = c;
    });
    auto *x = static_cast<t_fakequery *>(object_alloc(g_fakequery));
    x->label = S(label);
    x->results = &results;
    x->executed = 0;
    return &x->ob;
}

// The second query object is a plain dictionary without "execute" or "getlabel", and the query
// must pass over it. Without QLOOKUP_QUERY_RUNQUERIES nothing is executed. With it, the three
// results go through the same filter as table entries: "drums" is refused, the other two come back
// sorted by name.
TEST_F(QlookupTest, QueryObjectsAddTheirAcceptedResultsUnderTheirLabel) {
    const std::vector<std::pair<const char *, const char *>> results = {
        {"pitchshift", "patcher"}, {"pads", "patcher"}, {"drums", "patcher"}};
    t_object *queries[] = {fakequery("Patchers", results),
                           reinterpret_cast<t_object *>(dictionary_new())};
    FilterLog p{"p", {}};
    t_hashtab *r = qlookup_query(prefix_filter, &p, 0, 2, queries);
    EXPECT_EQ(reinterpret_cast<t_fakequery *>(queries[0])->executed, 0);
    EXPECT_EQ(result_category(r, "Patchers"), nullptr);
    object_free(r);

    p.calls.clear();
    r = qlookup_query(prefix_filter, &p, QLOOKUP_QUERY_RUNQUERIES, 2, queries);
    t_qlookupcategory *patchers = result_category(r, "Patchers");
    ASSERT_NE(patchers, nullptr);
    EXPECT_EQ(names_of(patchers), (std::vector<std::string>{"pads", "pitchshift"}));
    auto *made = static_cast<t_dictionary *>(linklist_getindex(patchers->entries, 0));
    EXPECT_EQ(text_of(made, "rolename"), "patcher");
    t_atom_long flags = 0;
    dictionary_getlong(made, S("flags"), &flags);
    EXPECT_EQ(flags, QLOOKUP_FLAG_QUERY);
    EXPECT_NE(std::find(p.calls.begin(), p.calls.end(), "drums|-|2|patcher"), p.calls.end());
    object_free(r); // frees the entries it made

    // A prefix that matches nothing leaves the result empty, so a query object whose results are
    // all refused does not add its label. The query objects stay with the caller, who frees them
    // below.
    FilterLog none{"zzz", {}};
    r = qlookup_query(prefix_filter, &none, QLOOKUP_QUERY_RUNQUERIES, 2, queries);
    EXPECT_EQ(hashtab_getsize(r), 0);
    object_free(r);
    object_free(queries[0]);
    object_free(queries[1]);
}

// With no table the query still gives a hash table and not null, and the query object's label is
// its sole category.
TEST_F(QlookupTest, WithoutATableOnlyQueryObjectsContribute) {
    qlookup_free();
    const std::vector<std::pair<const char *, const char *>> results = {{"song", "patcher"}};
    t_object *query = fakequery("Patchers", results);
    FilterLog all{"", {}};
    t_hashtab *r = qlookup_query(prefix_filter, &all, QLOOKUP_QUERY_RUNQUERIES, 1, &query);
    EXPECT_EQ(result_categories(r), (std::vector<std::string>{"Patchers"}));
    object_free(r);
    object_free(query);
}

} // namespace
