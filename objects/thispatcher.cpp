// thispatcher: passes messages to the patcher it was made in, on the main thread, and lends the
// patcher its two outlets for the answers while each message runs; carries the window lines of
// the old text format.

#include "objects/oldclass.h"
#include "runtime/host/narrow.h"
#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

struct t_thispatcher {
    t_object t_ob;
    t_object *t_patcher; // bound to "#P" at creation
    t_outlet *t_left;
    t_outlet *t_right;
    short t_reserved;
    short t_savewindow;
};

t_oldclass g_thispatcher = nullptr;

// The outlets of the thispatcher whose message runs; the patcher's methods answer through them.
t_outlet *g_out = nullptr;
t_outlet *g_out2 = nullptr;

t_symbol *sym_q() {
    static t_symbol *s = gensym("#Q");
    return s;
}

// The outlet places are restored, not cleared, so a message that reaches another thispatcher
// hands the outer one its outlets back.
void thispatcher_run(t_thispatcher *x, t_symbol *s, short argc, t_atom *argv) {
    if (!x->t_patcher || !object_valid(x->t_patcher)) {
        object_error(&x->t_ob, "%s: not in a patcher", s->s_name);
        return;
    }
    t_outlet *outer = g_out;
    t_outlet *outer2 = g_out2;
    g_out = x->t_left;
    g_out2 = x->t_right;
    t_messlist *e = typedmess_lookup(x->t_patcher, s, 0);
    if (e && e->m_type[0] == ATOM_CCALL)
        object_error(&x->t_ob, "%s: the patcher takes this only from code, not as a message",
                     s->s_name);
    else if (e)
        typedmess_call(argv, x->t_patcher, e, s, argc);
    g_out = outer;
    g_out2 = outer2;
}

// Messages that replace or close the patcher wait for the current message to finish.
bool thispatcher_waits(t_thispatcher *x, t_symbol *s) {
    if (s == gensym("replace") || s == gensym("patcher") || s == gensym("wclose")) return true;
    return s == gensym("window") && sym_q()->s_thing != &x->t_ob;
}

void thispatcher_anything(t_thispatcher *x, t_symbol *s, t_ptr_int ac, t_atom *argv) {
    short argc = argv && ac > 0 ? narrow_clamped<short>(ac) : 0;
    if (thispatcher_waits(x, s))
        defer_low(x, as_method(thispatcher_run), s, argc, argv);
    else
        defer_medium(x, as_method(thispatcher_run), s, argc, argv);
}

void thispatcher_end(t_thispatcher *x) {
    if (sym_q()->s_thing == &x->t_ob) sym_q()->s_thing = nullptr;
}

void thispatcher_savewindow(t_thispatcher *x, t_atom_long flag) {
    x->t_savewindow = flag ? 1 : 0;
}

void thispatcher_save(t_thispatcher *x, t_binbuf *b) {
    binbuf_vinsert(b, "ss", gensym("#N"), gensym("thispatcher"));
    if (x->t_savewindow && x->t_patcher && object_valid(x->t_patcher)) {
        object_method(x->t_patcher, gensym("savewindow"), b, sym_q());
        binbuf_vinsert(b, "ssl", sym_q(), gensym("savewindow"), static_cast<t_atom_long>(1));
    }
    binbuf_vinsert(b, "ss", sym_q(), gensym("end"));
}

void thispatcher_assist(t_thispatcher *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    const char *text = msg == 1   ? " Messages (write,dispose,etc.) to Send to Patcher"
                       : arg == 0 ? " Output From window info Messages"
                                  : " Pathname If patcher Is a File";
    oldclass_assist(dst, text);
}

// "#Q" must not outlive the object it names.
void thispatcher_free(t_thispatcher *x) {
    thispatcher_end(x);
}

void thispatcher_define() {
    setup(&g_thispatcher, as_method(thispatcher_new), as_method(thispatcher_free),
          sizeof(t_thispatcher), nullptr, ATOM_LISTARGS, 0);
    addmess(as_method(thispatcher_end), "end", 0);
    addmess(as_method(thispatcher_savewindow), "savewindow", ATOM_LONG, 0);
    addmess(as_method(thispatcher_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(thispatcher_save), "save", ATOM_CCALL, 0);
    addmess(as_method(thispatcher_assist), "assist", ATOM_CCALL, 0);
    gensym("g_thispatcher_out")->s_thing = reinterpret_cast<t_object *>(&g_out);
    gensym("g_thispatcher_out2")->s_thing = reinterpret_cast<t_object *>(&g_out2);
}

} // namespace

void *thispatcher_new(t_symbol *, t_ptr_int, t_atom *) {
    if (!oldclass_define(&g_thispatcher, "thispatcher", thispatcher_define)) return nullptr;
    auto *x = static_cast<t_thispatcher *>(newobject(g_thispatcher));
    if (!x) return nullptr;
    x->t_patcher = gensym("#P")->s_thing;
    x->t_right = outlet_construct(&x->t_ob, nullptr);
    x->t_left = outlet_construct(&x->t_ob, nullptr);
    sym_q()->s_thing = &x->t_ob;
    return x;
}
