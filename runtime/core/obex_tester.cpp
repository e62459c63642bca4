// obex_tester: two demonstration classes of the object system. "obex_tester" is made only from
// a dictionary, answers messages of every argument kind, carries attributes of each storage kind
// with defaults, categories, an attribute of an attribute and a sticky attribute, and marks
// methods as undocumented, obsolete or documentable; "obex_tester_subclass" derives from it and
// calls its superclass's and its own methods.
#include "runtime/core/obex_tester_internal.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "runtime/core/class_internal.h"
#include "runtime/core/method_object_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_method_object.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Room of the array attributes.
constexpr t_atom_long kArrayMax = 10;
// Rounds of the "task" iteration.
constexpr long kTaskRounds = 100000000;

// The t_object header must stay first, because object_alloc's result is used directly as this
// record. The attributes reach the other fields through offsetof, so their order may change but
// their types must match the type names given in add_tester_attributes.
struct t_obex_tester {
    t_object ob;
    char attrchar;
    t_atom_long attrint;
    float attrfloat;
    t_symbol *attrsym;
    // The number of elements of attrintarray in use, at most kArrayMax. Its offset is registered
    // together with the array's, as atomcount's is with attratomarray's.
    t_atom_long intcount;
    t_atom_long attrintarray[kArrayMax];
    t_atom_long atomcount;
    t_atom attratomarray[kArrayMax];
};

// The superclass record comes first, so a pointer to this record also serves as a t_obex_tester
// and the inherited methods and attribute offsets hold unchanged.
struct t_obex_tester_subclass {
    t_obex_tester base;
    t_atom_long anotherattrint;
};

// Both are set only once their class is registered, so null means that the class could not be made
// or has not been made yet.
t_class *g_tester = nullptr;
t_class *g_subclass = nullptr;

// Each message goes to the console and to the debugger output.
[[gnu::format(printf, 2, 3)]] void say(t_obex_tester *x, const char *format, ...) {
    // vsnprintf cuts longer messages to 511 characters plus the terminator.
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The finished text goes through "%s", so a percent sign in a symbol's name is not read as a
    // format again.
    object_post(&x->ob, "%s", text);
    cpost("%s\n", text);
}

// Without a dictionary among the arguments, construction fails with null before anything is
// allocated.
void *tester_new(t_symbol *, t_atom_long ac, t_atom *av) {
    t_object *d = object_dictionaryarg(ac, av);
    if (!d) return nullptr;
    auto *x = static_cast<t_obex_tester *>(object_alloc(g_tester));
    if (!x) return nullptr;
    // The starting values go in before the dictionary is processed, so that entries in it can
    // replace them.
    x->attrchar = 5;
    x->attrfloat = 27.f;
    x->attrsym = gensym("");
    attr_dictionary_process(x, reinterpret_cast<struct dictionary *>(d));
    return x;
}

void *tester_bang(t_obex_tester *x) {
    say(x, "obex tester bang");
    return nullptr;
}

void *tester_int(t_obex_tester *x, t_atom_long n) {
    say(x, "obex tester int %ld", static_cast<long>(n));
    return nullptr;
}

void *tester_float(t_obex_tester *x, double f) {
    say(x, "obex tester float %f", f);
    return nullptr;
}

void *tester_symbol(t_obex_tester *x, t_symbol *s) {
    // The symbol may be null, which "%s" must not be given.
    say(x, "obex tester symbol %s", s ? s->s_name : "");
    return nullptr;
}

void *tester_gimme(t_obex_tester *x, t_symbol *, t_atom_long ac, t_atom *) {
    say(x, "obex tester gimme: ac %ld", static_cast<long>(ac));
    return nullptr;
}

// The answer goes out through rv, which may be null; the function's own result is always null. A
// first argument of 3 posts 3 and answers 9, while an empty list posts 0 and answers -1.
void *tester_gimmeback(t_obex_tester *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    t_atom_long first = ac > 0 && av ? atom_getlong(av) : 0;
    say(x, "obex tester gimmeback av = %ld", static_cast<long>(first));
    if (rv) atom_setlong(rv, ac > 0 && av ? first * first : -1);
    return nullptr;
}

// Serves two selectors, "anything" and "myhiddenmess"; only the symbol printed can tell them
// apart.
void *tester_anything(t_obex_tester *x, t_symbol *s, t_atom_long, t_atom *) {
    say(x, "obex tester anything: %s", s ? s->s_name : "");
    return nullptr;
}

// The loop runs inside the call, so the caller waits until all rounds are done. Each round takes
// the root of sin² + cos², which is 1, so v goes from 0.74 to about 1 in the first round and stays
// there. Feeding v into the next round and printing it at the end makes the result depend on the
// work.
void *tester_task(t_obex_tester *x) {
    say(x, "obex tester starting backgroundtask");
    // A steady clock keeps the measured milliseconds right when the system time is changed
    // meanwhile.
    auto start = std::chrono::steady_clock::now();
    double v = 0.74;
    for (long i = 0; i < kTaskRounds; ++i) {
        double s = std::sin(v), c = std::cos(v);
        v = std::sqrt(s * s + c * c);
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    say(x, "obex tester finished backgroundtask result=%f time=%f", v, took.count());
    return nullptr;
}

// The object is gone after this call, so the message has to be posted first and the caller must
// not use x again.
void *tester_complete(t_obex_tester *x) {
    say(x, "obex tester backgroundtask COMPLETE");
    object_free(x);
    return nullptr;
}

void *tester_cant(t_obex_tester *x) {
    say(x, "obex tester CANT");
    return nullptr;
}

void *tester_notify(t_obex_tester *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    // The class is asked for only when there is a sender; a null sender prints an empty class
    // name.
    t_symbol *cls = sender ? object_classname(sender) : nullptr;
    say(x, "obex tester NOTIFY: sender=%s, msg=%s, class=%s, obj=%lx, data=%lx", s ? s->s_name : "",
        msg ? msg->s_name : "", cls ? cls->s_name : "",
        static_cast<unsigned long>(reinterpret_cast<t_ptr_uint>(sender)),
        static_cast<unsigned long>(reinterpret_cast<t_ptr_uint>(data)));
    return nullptr;
}

// The custom getter of "attrchar": the stored character.
void *tester_getchar(t_obex_tester *x, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // The atom has to exist before it is written. Failure leaves as an error code cast to the
    // pointer result, success as null.
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE)
        return reinterpret_cast<void *>(VEK_ERR_OUT_OF_MEM);
    atom_setlong(*av, x->attrchar);
    *ac = 1;
    return nullptr;
}

// Looks the method up by its selector, so it must run after the class_addmethod call for that
// selector.
void mark_method(t_class *c, const char *selector, const char *attribute) {
    t_atom one;
    atom_setlong(&one, 1);
    method_object_mark(class_methodobject_find(c, gensym(selector)), gensym(attribute), &one);
}

void attr_attr(t_class *c, const char *attr, const char *name, const char *type, const char *text) {
    class_attr_addattr_parse(c, attr, name, gensym(type), 0, text);
}

void add_tester_attributes(t_class *c) {
    // Every attribute made from here on carries the sticky "anotherthing".
    t_atom text;
    atom_setsym(&text, gensym("so damn sticky"));
    t_object *sticky = attribute_new_atoms("anotherthing", gensym("symbol"), 0, 1, &text);
    // If the class does not take the sticky attribute, it is still owned here and must be freed;
    // otherwise it is left to the class.
    if (sticky && class_sticky(c, gensym("sticky_attr"), gensym("anotherthing"), sticky) != 0)
        object_free(sticky);
    class_addattr(c, attr_offset_new("attrchar", gensym("char"), 0, as_method(tester_getchar),
                                     nullptr, offsetof(t_obex_tester, attrchar)));
    class_addattr(c, attr_offset_new("attrint", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester, attrint)));
    class_addattr(c, attr_offset_new("attrfloat", gensym("float32"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester, attrfloat)));
    class_addattr(c, attr_offset_new("attrsym", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester, attrsym)));
    // Takes two offsets, first the count's and then the array's. The limit passed is the constant
    // that sizes the field, which keeps writes within the record.
    class_addattr(c, attr_offset_array_new("attrintarray", gensym("long"), kArrayMax, 0, nullptr,
                                           nullptr, offsetof(t_obex_tester, intcount),
                                           offsetof(t_obex_tester, attrintarray)));
    class_addattr(c, attr_offset_array_new("attratomarray", gensym("atom"), kArrayMax, 0, nullptr,
                                           nullptr, offsetof(t_obex_tester, atomcount),
                                           offsetof(t_obex_tester, attratomarray)));
    // Ends the sticky range, so attributes added to the class later do not get "anotherthing".
    class_sticky_clear(c, gensym("sticky_attr"), nullptr);
    // Repeats the 5 that tester_new stores, as the "27." below repeats its 27; change each pair
    // together.
    attr_attr(c, "attrchar", "default", "char", "5");
    attr_attr(c, "attrchar", "save", "long", "1");
    attr_attr(c, "attrint", "save", "long", "1");
    attr_attr(c, "attrfloat", "default", "float32", "27.");
    attr_attr(c, "attratomarray", "default", "atom", "wacky 2 39. stuff");
    attr_attr(c, "attratomarray", "squigglestuff", "atom", "6 seven 8.");
    for (const char *name : {"attrchar", "attrint", "attrfloat"})
        attr_attr(c, name, "category", "symbol", "group1");
    for (const char *name : {"attrsym", "attrintarray", "attratomarray"})
        attr_attr(c, name, "category", "symbol", "group2");
}

void make_tester() {
    t_class *c = class_new("obex_tester", as_method(tester_new), nullptr, sizeof(t_obex_tester),
                           nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    class_addmethod(c, as_method(tester_bang), "bang", 0);
    // The argument types listed must agree with the function's parameters after x, and a 0 ends
    // the list.
    class_addmethod(c, as_method(tester_int), "int", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(tester_float), "float", ATOM_FLOAT_OPT, 0);
    class_addmethod(c, as_method(tester_symbol), "symbol", ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(tester_gimme), "gimme", ATOM_LISTARGS, 0);
    // ATOM_LISTRESULT goes with the extra rv parameter that tester_gimme lacks.
    class_addmethod(c, as_method(tester_gimmeback), "gimmeback", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(tester_anything), "anything", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(tester_anything), "myhiddenmess", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(tester_task), "task", 0);
    class_addmethod(c, as_method(tester_complete), "complete", 0);
    class_addmethod(c, as_method(tester_cant), "cant", ATOM_CCALL, 0);
    class_addmethod(c, as_method(tester_notify), "notify", ATOM_CCALL, 0);
    mark_method(c, "myhiddenmess", "undocumented");
    mark_method(c, "myhiddenmess", "obsolete");
    mark_method(c, "cant", "documentable");
    add_tester_attributes(c);
    class_register(gensym("nobox"), c);
    g_tester = c;
}

// The superclass's constructor does the shared set-up, and a null from it is passed on.
void *subclass_new(t_symbol *s, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_obex_tester_subclass *>(
        class_super_construct(g_subclass, s, static_cast<t_ptr_int>(ac), av));
    if (x) x->anotherattrint = 93;
    return x;
}

void *subclass_fakebang(t_obex_tester *x) {
    say(x, "obex tester bang");
    return nullptr;
}

// Shows both ways of calling. For 7 the posts are "SUBCLASS int 7", "SUBCLASS calling super int",
// "obex tester int 7" from tester_int, "SUBCLASS calling fakebang" and "obex tester bang".
void *subclass_int(t_obex_tester *x, t_atom_long n) {
    say(x, "SUBCLASS int %ld", static_cast<long>(n));
    say(x, "SUBCLASS calling super int");
    object_super_method(&x->ob, gensym("int"), n);
    say(x, "SUBCLASS calling fakebang");
    object_this_method(&x->ob, gensym("fakebang"));
    return nullptr;
}

void make_subclass() {
    if (!g_tester) return;
    t_class *c = class_new("obex_tester_subclass", as_method(subclass_new), nullptr,
                           sizeof(t_obex_tester_subclass), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // This link to the superclass is what class_super_construct and object_super_method rely on;
    // "int" below then overrides the inherited one.
    class_subclass(g_tester, c);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    class_addmethod(c, as_method(subclass_fakebang), "fakebang", 0);
    class_addmethod(c, as_method(subclass_int), "int", ATOM_LONG_OPT, 0);
    class_addattr(c, attr_offset_new("anotherattrint", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_obex_tester_subclass, anotherattrint)));
    class_register(gensym("nobox"), c);
    g_subclass = c;
}

} // namespace

// The superclass is made first because make_subclass needs g_tester. Later calls return at once,
// unless the superclass could not be made, in which case both are tried again.
void obex_tester_initclass() {
    if (g_tester) return;
    make_tester();
    make_subclass();
}
