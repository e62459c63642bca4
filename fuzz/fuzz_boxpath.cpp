// Box paths: a path of scripting names or box ids, whatever its text, resolves to a box of the
// patcher tree, a patcher of it, or nothing, and never changes the tree.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek.h"
#include "vek_newobject.h"

namespace {

t_jpatcher *g_top = nullptr;
t_jbox *g_boxes[3] = {};
t_jpatcher *g_patchers[3] = {};

t_jbox *named_box(t_jpatcher *p, const char *text) {
    auto *o = newobject_fromtext(text, &p->p_ob);
    return reinterpret_cast<t_jbox *>(o);
}

// top holds "sub" (a subpatcher holding "inner", another holding the message box "knob").
void make_tree() {
    g_top = static_cast<t_jpatcher *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    g_patchers[0] = g_top;
    const char *texts[] = {"p sub", "p inner", "t b"};
    const char *names[] = {"sub", "inner", "knob"};
    t_jpatcher *p = g_top;
    for (int i = 0; i < 3 && p; ++i) {
        g_boxes[i] = named_box(p, texts[i]);
        if (!g_boxes[i]) return;
        object_attr_setsym(&g_boxes[i]->b_ob, gensym("varname"), gensym(names[i]));
        auto *inner = jbox_get_object(&g_boxes[i]->b_ob);
        p = inner && object_classname(inner) == gensym("jpatcher")
                ? reinterpret_cast<t_jpatcher *>(inner)
                : nullptr;
        if (i < 2) g_patchers[i + 1] = p;
    }
}

bool in_tree(const void *x) {
    for (int i = 0; i < 3; ++i)
        if (x == g_boxes[i] || x == g_patchers[i]) return true;
    return false;
}

} // namespace

void fuzz_target_setup() {
    make_tree();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_top) return 0;
    t_symbol *path = gensym(fuzz_text(data, size).c_str());
    t_symbol *attr = nullptr;
    t_jpatcher *holder = nullptr;
    t_jbox *b = jpatcher_resolvebox_ex(g_top, path, &attr, &holder);
    FUZZ_CHECK(!b || in_tree(b));
    FUZZ_CHECK(!holder || in_tree(holder) || holder == jpatcher_parentpatcher(g_top));
    t_jpatcher *p = jpatcher_resolvepatcher(g_top, path);
    FUZZ_CHECK(!p || in_tree(p));
    t_jbox *byid = jpatcher_resolvebox_boxpath(g_top, path);
    FUZZ_CHECK(!byid || in_tree(byid));
    FUZZ_CHECK(jpatcher_getnamedbox(g_top, gensym("sub")) == g_boxes[0]);
    return 0;
}
