// jpatcher old format: the messages of old text patchers that act on the last box or cord made
// ("lcolor", "noclick", "fasten"), the ones kept only so old text still evaluates, the
// patcher's errors given in text, and evaluating old text into an existing patcher.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "runtime/host/object.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/bindingscope.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void set_linecolor(t_object *line, const t_jrgba &c) {
    double v[4] = {c.red, c.green, c.blue, c.alpha};
    object_attr_setdouble_array(line, JSYM("color"), 4, v);
}

void *lcolor(t_jpatcher *x, t_atom_long n) {
    t_object *line = x->p_lastline;
    if (!line || !object_valid(line)) return nullptr;
    constexpr double kGrey = 0.6667;
    if (n == 1)
        set_linecolor(line, {kGrey, kGrey, kGrey, 1.0});
    else if (n < 1)
        set_linecolor(line, jpatcher_defaultcolor(x, "default_plcolor", x->p_default_plcolor));
    else
        set_linecolor(line, jbox_tablecolor(n));
    return nullptr;
}

void *noclick(t_jpatcher *x) {
    if (x->p_lastbox && object_valid(&x->p_lastbox->b_ob))
        object_attr_setchar(&x->p_lastbox->b_ob, JSYM("ignoreclick"), 1);
    return nullptr;
}

// "connect" with the first four atoms; pairs of the atoms after them are the cord's midpoints.
void *fasten(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    constexpr t_ptr_int kEnds = 4;
    x->p_lastline = nullptr;
    if (!argv) argc = 0;
    object_method_typed(x, JSYM("connect"), static_cast<t_atom_long>(argc < kEnds ? argc : kEnds),
                        argv, nullptr);
    t_object *line = x->p_lastline;
    if (!line || argc <= kEnds) return nullptr;
    t_ptr_int n = (argc - kEnds) & ~static_cast<t_ptr_int>(1);
    std::vector<t_atom> points(static_cast<size_t>(n));
    for (t_ptr_int i = 0; i < n; ++i)
        atom_setlong(&points[static_cast<size_t>(i)], atom_getlong(argv + kEnds + i));
    if (n > 0)
        object_attr_setvalueof(line, JSYM("midpoints"), static_cast<t_atom_long>(n), points.data());
    return nullptr;
}

void *error_method(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_symbol *text = jpatcher_atomstext(static_cast<t_atom_long>(argc), argv);
    jpatcher_post_obtrusiveerror(&x->p_ob, &x->p_ob, text->s_name, nullptr, nullptr);
    return nullptr;
}

void *origin(t_jpatcher *, t_atom_long, t_atom_long) {
    return nullptr;
}

void *answer_zero(t_jpatcher *) {
    return nullptr;
}

// The patcher's folder comes first on the search path while its text is evaluated; the search
// path's first folder of before comes back after.
class SearchFirst {
  public:
    explicit SearchFirst(t_jpatcher *x) : kept_(path_getdefault()) {
        auto folder = static_cast<t_pathid>(x->p_path);
        if (!folder && !jpatcher_parentpatcher(x)) folder = kept_;
        if (folder < 0) path_setdefault(folder, 0);
    }
    ~SearchFirst() {
        if (kept_ < 0) path_setdefault(kept_, 0);
    }
    SearchFirst(const SearchFirst &) = delete;
    SearchFirst &operator=(const SearchFirst &) = delete;

  private:
    t_pathid kept_;
};

void clear_oldstate(t_jpatcher *x) {
    if (x->p_oldstate) x->p_oldstate->o_value = -1;
    x->p_oldlinecount = 0;
}

} // namespace

t_errcode jpatcher_evalbinbuf(t_jpatcher *x, t_binbuf *b, t_atom_long flag) {
    if (!x || !b) return VEK_ERR_NONE;
    SearchFirst first(x);
    BindingScope patcher(JSYM("patcher"), &x->p_ob);
    clear_oldstate(x);
    {
        BindingScope current(JSYM("#P"), &x->p_ob);
        BindingScope old(JSYM("#PO"));
        if (flag) JSYM("#PO")->s_thing = &x->p_ob;
        binbuf_eval(b, 0, nullptr, nullptr);
    }
    clear_oldstate(x);
    return VEK_ERR_NONE;
}

void jpatcher_addoldformatmethods(t_class *c) {
    class_addmethod(c, fn(origin), "origin", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, fn(answer_zero), "savetohandle", ATOM_CCALL, 0);
    class_addmethod(c, fn(answer_zero), "buildtohandle", ATOM_CCALL, 0);
    class_addmethod(c, fn(lcolor), "lcolor", ATOM_LONG, 0);
    class_addmethod(c, fn(noclick), "noclick", 0);
    class_addmethod(c, fn(error_method), "error", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(fasten), "fasten", ATOM_LISTARGS, 0);
}
