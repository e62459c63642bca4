// path resolution tests: boxes, objects and patchers found by paths of scripting names (with
// "parent", "global" and instance steps) and by paths of box ids.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// "poly~": a box object holding three instance patchers, answered by "subpatcher" index.
struct Poly {
    // The object header has to stay the first member: the tests cast the t_object pointer that
    // jbox_get_object returns straight to Poly.
    t_object ob;
    t_jpatcher *instances[3];
};

t_class *g_poly = nullptr;

// The three patchers belong to the object and are released by poly_free, so a test must not free
// an instance itself.
void *poly_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<Poly *>(object_alloc(g_poly));
    for (t_jpatcher *&p : x->instances)
        p = new_patcher();
    return x;
}

void poly_free(Poly *x) {
    for (t_jpatcher *p : x->instances)
        object_free(p);
}

// The index counts from zero while paths count from one: "voice.3" is expected to end at
// instances[2]. An index outside 0 to 2 answers null, and the tests expect "voice.4::gain" to find
// nothing.
void *poly_subpatcher(Poly *x, t_atom_long index, void *) {
    return index >= 0 && index < 3 ? x->instances[index] : nullptr;
}

// "rstest_knob": a box object with a long attribute "value".
struct Knob {
    t_object ob;
    t_atom_long value;
};

t_class *g_knob = nullptr;

void *knob_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_knob);
}

// Every Tree calls this, but the classes are registered once per process, so tests may run in any
// order or alone.
void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_poly = class_new("poly~", as_method(poly_new), as_method(poly_free), sizeof(Poly),
                           nullptr, ATOM_LISTARGS, 0);
        class_addmethod(g_poly, as_method(poly_subpatcher), "subpatcher", ATOM_CCALL, 0);
        class_register(S("box"), g_poly);
        g_knob = class_new("rstest_knob", as_method(knob_new), nullptr, sizeof(Knob), nullptr,
                           ATOM_LISTARGS, 0);
        // This attribute lets a path go one step past a box: "sub::inner::knob::value" gives the
        // knob and the attribute name, while "nosuch" in the same place makes the whole path fail.
        class_addattr(g_knob, attr_offset_new("value", S("long"), 0, nullptr, nullptr,
                                              offsetof(Knob, value)));
        class_register(S("box"), g_knob);
    });
}

// The three strings are pasted into the JSON unescaped, so they must hold no quotes or
// backslashes. An empty name is written as an empty "varname".
t_jbox *object_box(t_jpatcher *x, const std::string &text, const std::string &name,
                   const std::string &id) {
    return new_box(x, R"({"vekclass": "newobj", "text": ")" + text +
                          R"(", "patching_rect": [10, 10, 80, 22], "varname": ")" + name +
                          R"(", "id": ")" + id + R"("})");
}

// The cast is unchecked: use it only for boxes whose object is itself a patcher, such as "p sub".
// The object of "voice" is a Poly and is cast separately.
t_jpatcher *inner_of(t_jbox *b) {
    return reinterpret_cast<t_jpatcher *>(jbox_get_object(&b->b_ob));
}

// top: "sub" (p, obj-1) holding "inner" (p, obj-2) holding "knob" (obj-3); "voice" (poly~,
// obj-4) whose instances each hold a "gain"; "a:b" a knob whose name holds colons; "obj-9" a
// knob named like the id of another box.
struct Tree {
    t_jpatcher *top;
    t_jbox *sub, *inner, *knob, *voice, *colons, *obj9named, *obj9;
    t_jbox *gains[3];
    // Outer boxes come first, because inner_of(sub) and inner_of(inner) need the patchers those
    // boxes hold.
    Tree() {
        init_classes();
        top = new_patcher();
        sub = object_box(top, "p sub", "sub", "obj-1");
        inner = object_box(inner_of(sub), "p inner", "inner", "obj-2");
        knob = object_box(inner_of(inner), "rstest_knob", "knob", "obj-3");
        voice = object_box(top, "poly~", "voice", "obj-4");
        auto *poly = reinterpret_cast<Poly *>(jbox_get_object(&voice->b_ob));
        // Each gain has the id "obj-1", the same as "sub" in the top patcher, so a box path that
        // forgot to step into the instance would find the wrong box.
        for (int i = 0; i < 3; ++i)
            gains[i] = object_box(poly->instances[i], "rstest_knob", "gain", "obj-1");
        colons = object_box(top, "rstest_knob", "a:b", "obj-5");
        obj9named = object_box(top, "rstest_knob", "obj-9", "obj-6");
        obj9 = object_box(top, "rstest_knob", "", "obj-9");
    }
    // Only the top patcher is freed here; the box pointers are borrowed and must not be used once
    // the Tree is gone.
    ~Tree() { object_free(top); }
};

// The holder is the patcher in which the walk ended, and it can be set when no box is found:
// "sub::inner::parent" steps down twice and back up once, giving a null box and the patcher of
// "sub". The form without the holder must agree on the box for each path.
TEST(ResolveBox, NamePathsFindBoxesAttributesAndHolders) {
    Tree t;
    struct Case {
        const char *path;
        t_jbox *box;
        const char *attr; // "" none
        t_jpatcher *holder;
    };
    t_jpatcher *sub = inner_of(t.sub);
    t_jpatcher *inner = inner_of(t.inner);
    auto *poly = reinterpret_cast<Poly *>(jbox_get_object(&t.voice->b_ob));
    // One colon separates steps as two do, yet "a:b" must still find the box whose own name holds
    // the colon. "voice" without a number means the first instance. "voice.3" with nothing after
    // it gives the box itself, but its third instance as holder. "parent::sub" fails because the
    // top patcher has nothing above it.
    const Case cases[] = {
        {"sub", t.sub, "", t.top},
        {"sub::inner::knob", t.knob, "", inner},
        {"sub:inner:knob", t.knob, "", inner},
        {"a:b", t.colons, "", t.top},
        {"voice.3::gain", t.gains[2], "", poly->instances[2]},
        {"voice.1::gain", t.gains[0], "", poly->instances[0]},
        {"voice.4::gain", nullptr, "", nullptr},
        {"voice::gain", t.gains[0], "", poly->instances[0]},
        {"voice.3", t.voice, "", poly->instances[2]},
        {"sub::inner::knob::value", t.knob, "value", inner},
        {"sub::inner::knob::nosuch", nullptr, "", nullptr},
        {"sub::nobody::knob", nullptr, "", nullptr},
        {"parent::sub", nullptr, "", nullptr},
        {"sub::parent::voice", t.voice, "", t.top},
        {"sub::inner::parent", nullptr, "", sub},
        {"", nullptr, "", nullptr},
        {":::", nullptr, "", nullptr},
    };
    for (const Case &c : cases) {
        // This starts as a real symbol because s_name is read below even for paths that find
        // nothing.
        t_symbol *attr = S("");
        t_jpatcher *holder = reinterpret_cast<t_jpatcher *>(&attr); // must be overwritten
        EXPECT_EQ(jpatcher_resolvebox_ex(t.top, S(c.path), &attr, &holder), c.box) << c.path;
        EXPECT_STREQ(attr->s_name, c.attr) << c.path;
        EXPECT_EQ(holder, c.holder) << c.path;
        EXPECT_EQ(jpatcher_resolvebox(t.top, S(c.path), nullptr), c.box) << c.path;
    }
    EXPECT_EQ(jpatcher_resolvebox(nullptr, S("sub"), nullptr), nullptr);
}

TEST(ResolveBox, GlobalNamesStartAWalk) {
    Tree t;
    t_jpatcher *inner = inner_of(t.inner);
    // The global name goes to the innermost patcher, so reaching "knob" from the top without
    // naming "sub" or "inner" shows that the walk began there.
    object_attr_setsym(&inner->p_ob, S("globalpatchername"), S("rstest_mixer"));
    for (const char *path : {"::rstest_mixer::knob", "global::rstest_mixer::knob"}) {
        t_jpatcher *holder = nullptr;
        EXPECT_EQ(jpatcher_resolvebox_ex(t.top, S(path), nullptr, &holder), t.knob) << path;
        EXPECT_EQ(holder, inner) << path;
    }
    // A path that stops at the global name has no box to give, but its patcher still comes back as
    // the holder and from jpatcher_resolvepatcher.
    t_jpatcher *holder = nullptr;
    EXPECT_EQ(jpatcher_resolvebox_ex(t.top, S("global::rstest_mixer"), nullptr, &holder), nullptr);
    EXPECT_EQ(holder, inner);
    EXPECT_EQ(jpatcher_resolvepatcher(t.top, S("::rstest_mixer")), inner);
    EXPECT_EQ(jpatcher_resolvebox(t.top, S("global::rstest_nobody::knob"), nullptr), nullptr);
}

TEST(ResolveBox, ObjectsAndPatchers) {
    Tree t;
    auto *poly = reinterpret_cast<Poly *>(jbox_get_object(&t.voice->b_ob));
    struct Case {
        const char *path;
        t_object *object;
        t_jpatcher *patcher;
    };
    // Object and patcher are separate answers. For "sub" they are the same thing; "voice.2" gives
    // the poly~ object but the patcher instances[1]; a knob has an object and no patcher;
    // "sub::parent" ends at the top patcher, which is reached without a box and so has no object.
    const Case cases[] = {
        {"sub", &inner_of(t.sub)->p_ob, inner_of(t.sub)},
        {"sub::inner::knob", jbox_get_object(&t.knob->b_ob), nullptr},
        {"voice.2", &poly->ob, poly->instances[1]},
        {"voice", &poly->ob, poly->instances[0]},
        {"sub::parent", nullptr, t.top},
        {"nobody", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jpatcher_resolveobj(t.top, S(c.path), nullptr), c.object) << c.path;
        EXPECT_EQ(jpatcher_resolvepatcher(t.top, S(c.path)), c.patcher) << c.path;
    }
}

TEST(ResolveBox, BoxPathsFollowIds) {
    Tree t;
    auto *poly = reinterpret_cast<Poly *>(jbox_get_object(&t.voice->b_ob));
    struct Case {
        const char *path;
        t_jbox *box;
    };
    // An instance number works after an id too: "obj-4.2::obj-1" enters instances[1] and gives
    // gains[1], and without the number the first instance is used.
    const Case cases[] = {
        {"obj-1", t.sub},
        {"obj-1::obj-2::obj-3", t.knob},
        {"obj-9", t.obj9}, // the id, not the box named obj-9
        {"obj-4.2::obj-1", t.gains[1]},
        {"obj-4::obj-1", t.gains[0]},
        {"obj-5::obj-1", nullptr}, // a knob holds no patcher
        {"sub::inner", nullptr},   // names mean nothing here
        {"parent::obj-1", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jpatcher_resolvebox_boxpath(t.top, S(c.path)), c.box) << c.path;
        // The expected object is derived from the expected box, so a path without a box must give
        // a null object as well.
        t_object *o = c.box ? jbox_get_object(&c.box->b_ob) : nullptr;
        EXPECT_EQ(jpatcher_resolveobj_boxpath(t.top, S(c.path)), o) << c.path;
    }
    (void)poly;
}

TEST(ResolveBox, PathsBeyondTheLimitsResolveToNothing) {
    Tree t;
    // Two kinds of excess are built: a single name of 600 characters, and a path of 301 steps,
    // which comes to 300 * 5 + 4 = 1504 characters.
    std::string longname(600, 'k');
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "sub::";
    deep += "knob";
    // The long name is tried alone, after a step that does resolve, and with an instance number,
    // so that it meets the resolvers at different points of the walk.
    for (const std::string &path : {longname, "sub::" + longname, deep, longname + ".2::gain"}) {
        EXPECT_EQ(jpatcher_resolvebox(t.top, S(path.c_str()), nullptr), nullptr);
        EXPECT_EQ(jpatcher_resolvepatcher(t.top, S(path.c_str())), nullptr);
        EXPECT_EQ(jpatcher_resolvebox_boxpath(t.top, S(path.c_str())), nullptr);
    }
}

} // namespace
