// patcher find tests: which boxes of a patcher and which counts of its subpatchers the "find"
// message answers for a text under each choice of fields, case and whole-text matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "runtime/host/nativecall.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The field bits, as the table of cases uses them: 0x1 searches class names, 0x2 box texts and 0x4
// scripting names.
constexpr t_atom_long kAllFields = 0x7;
// Both matching modes sit above the low 16 bits, so they can be or-ed onto 65535 (0xFFFF) without
// disturbing a field bit.
constexpr t_atom_long kCase = 0x10000;
constexpr t_atom_long kWhole = 0x20000;

struct Found {
    std::vector<t_object *> boxes;
    std::vector<std::pair<std::string, t_atom_long>> subpatchers; // unique key, count
};

// An object holding one subpatcher, made from the boxes given to the next one made.
struct Holder {
    t_object ob;
    t_jpatcher *sub;
};
t_class *g_holder = nullptr;
// The JSON reaches holder_new through this global because that constructor takes no arguments. It
// must be set before the box is made, and it keeps its value for the next holder.
std::string g_nextboxes;

void *holder_new() {
    auto *h = static_cast<Holder *>(object_alloc(g_holder));
    if (h) h->sub = patcher_fromjson(R"({"patcher": {"boxes": [)" + g_nextboxes + "]}}");
    return h;
}

void *holder_free(Holder *h) {
    if (h->sub) object_free(&h->sub->p_ob);
    return nullptr;
}

// Answers index 0 with the subpatcher and other indices with a null object, so a caller counting
// up from 0 gets one subpatcher and then null.
void *holder_subpatcher(Holder *h, t_symbol *, t_ptr_int argc, t_atom *argv, t_atom *rv) {
    atom_setobj(rv, argc > 0 && atom_getlong(argv) == 0 && h->sub ? &h->sub->p_ob : nullptr);
    return nullptr;
}

// The class outlives a single test while the fixture is set up for each one, so later calls return
// early instead of registering it again.
void holder_initclass() {
    if (g_holder) return;
    g_holder = class_new("findtest_holder", as_method(holder_new), as_method(holder_free),
                         sizeof(Holder), nullptr, 0);
    class_addmethod(g_holder, as_method(holder_subpatcher), "subpatcher", ATOM_LISTRESULT, 0);
    class_register(S("box"), g_holder);
}

Found find(t_jpatcher *x, const char *text, t_atom_long flags) {
    // Starting at -1 makes both loops below run zero times if the message leaves the counts
    // unwritten.
    t_atom_long count = -1, subcount = -1;
    t_atom *matches = nullptr, *pairs = nullptr;
    object_method(&x->p_ob, S("find"), text, static_cast<t_ptr_int>(flags), &count, &matches,
                  &subcount, &pairs);
    Found f;
    for (t_atom_long i = 0; i < count; ++i)
        f.boxes.push_back(static_cast<t_object *>(atom_getobj(matches + i)));
    // Each subpatcher takes two atoms, its key and then its count: for i = 1 these are atoms 2 and
    // 3.
    for (t_atom_long i = 0; i < subcount; ++i)
        f.subpatchers.emplace_back(atom_getsym(pairs + 2 * i)->s_name,
                                   atom_getlong(pairs + 2 * i + 1));
    // Both arrays are the caller's to free. Their contents have been copied into f by now.
    if (matches) sysmem_freeptr(matches);
    if (pairs) sysmem_freeptr(pairs);
    return f;
}

class PatcherFindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher_test_initclasses();
        x = new_patcher();
        metro = box(R"("vekclass": "ptest_text", "text": "Metro 500", "varname": "clock")");
        gen = box(R"("vekclass": "ptest_color", "varname": "OSCgen")");
        osc = box(R"("vekclass": "ptest_text", "text": "osc~ 440")");
        // The two spellings differ in case on purpose: "osc" counts 2 here when case is ignored
        // and 1 when it matters.
        two = holder(R"({"box": {"vekclass": "ptest_text", "text": "osc~ 220"}},
            {"box": {"vekclass": "ptest_text", "text": "OSC~ 330"}})");
        // Only the scripting name contains "osc", so this subpatcher drops out of a search limited
        // to texts.
        one = holder(R"({"box": {"vekclass": "ptest_text", "text": "phasor~ 1",
            "varname": "osc_inner"}})");
    }
    void TearDown() override { object_free(&x->p_ob); }

    t_object *box(const std::string &fields) { return &new_box(x, "{" + fields + "}")->b_ob; }
    // A box holding an object with a subpatcher of the boxes.
    t_object *holder(const std::string &boxes) {
        holder_initclass();
        g_nextboxes = boxes;
        return box(R"("vekclass": "newobj", "text": "findtest_holder")");
    }
    // Valid only for boxes made by holder(), whose b_firstin is a Holder.
    static t_jpatcher *sub(t_object *box) {
        return reinterpret_cast<Holder *>(reinterpret_cast<t_jbox *>(box)->b_firstin)->sub;
    }
    static std::string key(t_object *box) { return sub(box)->p_uniquekey->s_name; }

    t_jpatcher *x = nullptr;
    t_object *metro = nullptr, *gen = nullptr, *osc = nullptr, *two = nullptr, *one = nullptr;
};

TEST_F(PatcherFindTest, EachFlagChoosesTheTextsAndTheWayTheyMatch) {
    using Subs = std::vector<std::pair<t_object *, t_atom_long>>; // holding box, count
    const Subs both{{two, 2}, {one, 1}};
    struct Case {
        const char *text;
        t_atom_long flags;
        std::vector<t_object *> boxes;
        Subs subpatchers;
    };
    // Answers come in the order of the patcher's box list.
    const std::vector<t_jbox *> list = jpatcher_boxes(x);
    // Gives the index in the box list, which serves as the sort key for the expected answers.
    auto position = [&](t_object *b) {
        return std::find(list.begin(), list.end(), reinterpret_cast<t_jbox *>(b)) - list.begin();
    };
    // In the first row gen matches through its scripting name "OSCgen" and the box osc through its
    // text. With kCase added gen drops out, and the count for two falls from 2 to 1 because "OSC~
    // 330" no longer matches.
    const Case cases[] = {
        {"osc", 65535, {gen, osc}, both}, // any case, every field, contained
        {"osc", 65535 | kCase, {osc}, {{two, 1}, {one, 1}}},
        {"osc", 0x2, {osc}, {{two, 2}}}, // texts only
        {"oscgen", 0x4, {gen}, {}},      // scripting names only
        {"PTEST_COLOR", 0x1, {gen}, {}}, // class names, in any case
        {"metro 500", kAllFields | kWhole, {metro}, {}},
        {"metro", kAllFields | kWhole, {}, {}}, // whole text only
        {"Metro", kAllFields | kWhole | kCase, {}, {}},
        {"zzz", 65535, {}, {}},
        {"", 65535, {}, {}},
        {"~ 330", 0x2, {}, {{two, 1}}}, // a match that ends with the text
        {"~ 3300", 0x2, {}, {}},        // one that would run past its end
        {"phasor~ 1x", 0x2, {}, {}},
    };
    // Taken by value because the expected lists are sorted in place while the table is const.
    for (Case c : cases) {
        std::sort(c.boxes.begin(), c.boxes.end(),
                  [&](t_object *l, t_object *r) { return position(l) < position(r); });
        std::sort(c.subpatchers.begin(), c.subpatchers.end(),
                  [&](auto &l, auto &r) { return position(l.first) < position(r.first); });
        std::vector<std::pair<std::string, t_atom_long>> keys;
        // The keys exist only once the patchers are made, so the table names holding boxes and
        // they are translated here.
        for (const auto &[holder, count] : c.subpatchers)
            keys.emplace_back(key(holder), count);
        const Found f = find(x, c.text, c.flags);
        EXPECT_EQ(f.boxes, c.boxes) << c.text << " " << c.flags;
        EXPECT_EQ(f.subpatchers, keys) << c.text << " " << c.flags;
    }
}

TEST_F(PatcherFindTest, ASubpatcherIsFoundByTheKeyItsCountsCarry) {
    const Found f = find(x, "osc", 65535);
    // Without this check an empty answer would skip the loop and pass.
    ASSERT_EQ(f.subpatchers.size(), 2u);
    for (const auto &[key, count] : f.subpatchers)
        EXPECT_EQ(jpatcher_findbykey(S(key.c_str())), &sub(count == 2 ? two : one)->p_ob);
    EXPECT_EQ(jpatcher_findbykey(S("pat-no-such")), nullptr);
}

TEST_F(PatcherFindTest, ASearchTextLongerThan2047CharactersIsCutThere) {
    box(R"("vekclass": "ptest_text", "text": ")" + std::string(2047, 'a') + "\"");
    // The "b" is character 2048. The box holds only the 2047 "a"s, so it can match only if the "b"
    // is dropped from the search text.
    const std::string longer = std::string(2047, 'a') + "b";
    EXPECT_EQ(find(x, longer.c_str(), 65535).boxes.size(), 1u);
}

} // namespace
