// newobject tests: box text turned into a box dictionary (quoted, with escaped quotes) and sent
// to a patcher as "newobject" with a result atom.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/nativecall_internal.h"
#include "vek.h"

namespace {

// A patcher that answers "newobject" with itself and remembers the box's class and text.
struct Seen {
    std::string vekclass;
    std::string text;
    int calls = 0;
};
Seen g_seen;

void *patcher_new() {
    return nullptr;
}

void *patcher_newobject(t_object *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    ++g_seen.calls;
    t_dictionary *box = nullptr;
    // The count is tested before the atom is read. A call without a "box" entry returns early, so
    // g_seen shows the call but empty strings.
    if (ac < 1 || dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)),
                                           gensym("box"), &box) != VEK_ERR_NONE)
        return nullptr;
    // Both defaults matter: a missing entry is recorded as an empty string, where building a
    // std::string from a null pointer would be undefined.
    t_symbol *s = nullptr;
    const char *text = "";
    dictionary_getsym(box, gensym("vekclass"), &s);
    dictionary_getstring(box, gensym("text"), &text);
    g_seen.vekclass = s ? s->s_name : "";
    g_seen.text = text;
    // The test recognises success by this atom: newobject_fromtext must hand back the very patcher
    // it was given.
    atom_setobj(rv, x);
    return nullptr;
}

t_object *patcher() {
    // The class is built and registered on the first call only; each call allocates a new patcher,
    // which the caller frees.
    static t_class *c = [] {
        t_class *k = class_new("newobjtest_patcher", as_method(patcher_new), nullptr,
                               sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(patcher_newobject), "newobject", ATOM_LISTRESULT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

TEST(NewObject, BoxTextIsQuotedWithItsQuotesEscaped) {
    struct Case {
        const char *typed;
        const char *vekclass;
        const char *text;
    };
    const Case cases[] = {
        {"metro 100", "newobj", "metro 100"},
        {"print \"hi there\"", "newobj", "print \"hi there\""},
    };
    t_object *p = patcher();
    for (const Case &k : cases) {
        // Cleared before each case, so a call that never reached the patcher cannot pass on the
        // strings of the previous one.
        g_seen = {};
        EXPECT_EQ(newobject_fromtext(k.typed, p), p) << k.typed;
        EXPECT_EQ(g_seen.vekclass, k.vekclass) << k.typed;
        EXPECT_EQ(g_seen.text, k.text) << k.typed;
    }
    g_seen = {};
    // With the class and an attribute typed out, the box text is the value "abc", not the whole
    // line.
    EXPECT_EQ(newobject_fromtext("newobj @text abc", p), p);
    EXPECT_EQ(g_seen.vekclass, "newobj");
    EXPECT_EQ(g_seen.text, "abc");
    EXPECT_EQ(newobject_fromtext(nullptr, p), nullptr);
    EXPECT_EQ(newobject_fromtext("a b", nullptr), nullptr);
    object_free(p);
}

TEST(NewObject, SprintfBuildsOneEntryPerName) {
    t_dictionary *d = dictionary_sprintf("@vekclass %s @patching_rect 0 0 100 %d", "toggle", 50);
    ASSERT_NE(d, nullptr);
    t_symbol *s = nullptr;
    dictionary_getsym(d, gensym("vekclass"), &s);
    // Symbols are compared by pointer, which works because gensym gives one symbol per name.
    EXPECT_EQ(s, gensym("toggle"));
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("patching_rect"), &count, &atoms), VEK_ERR_NONE);
    ASSERT_EQ(count, 4);
    // The rectangle is 0 0 100 50, so the number filled in for %d is the fourth atom, at index 3.
    EXPECT_EQ(atom_getlong(atoms + 3), 50);
    object_free(d);
    // An empty format still gives a dictionary, with no entries, and the caller has to free it.
    t_dictionary *empty = dictionary_sprintf("");
    EXPECT_EQ(dictionary_getentrycount(empty), 0);
    object_free(empty);
}

} // namespace
