// reference pages: the page name of a class, the documented messages of a class and their
// quick-reference order.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/loader/nametab_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_refpage.h"
#include "vek_symbol.h"

namespace {

// Bytes of the help name an object writes, and symbols of "undocumentedfor" read at most.
constexpr size_t kHelpNameSize = 512;
constexpr t_atom_long kUndocumentedForMax = 32;

// Classes whose reference page is named otherwise, when the name table records no file.
constexpr std::pair<const char *, const char *> kPageNames[] = {{"jpatcher", "patcher"}};

// The module's table of kPageNames, from start-up (or first use) to shutdown.
t_hashtab *g_pagenames = nullptr;

// The order of these names is the sort order, because rank returns a name's index in this array.
constexpr const char *kFirstSelectors[] = {"bang", "int", "float", "list", "anything"};
// These selectors are hidden whatever the flags are.
constexpr const char *kAlwaysSystem[] = {"assist", "preset",  "userconnect",
                                         "enable", "sendbox", "stdargs"};
// Hidden only when the caller passes REFPAGE_HIDE_USER_SYSTEM.
constexpr const char *kUserSystem[] = {"message",    "help",        "reference", "openquery",
                                       "subpatcher", "understands", "bfixwidth"};
// Hidden only when REFPAGE_ASK_MATRIX is set and REFPAGE_KEEP_STATE is not.
constexpr const char *kStateSelectors[] = {"getattributes", "getstate",    "summary",
                                           "importattrs",   "exportattrs", "exportsummary",
                                           "register",      "qom_matrix",  "outputmatrix"};

template <size_t N> bool among(t_symbol *s, const char *const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names),
                       [s](const char *n) { return std::strcmp(s->s_name, n) == 0; });
}

// Place of a selector: the five first ones by their order, every other one after them.
size_t rank(const t_symbol *s) {
    // "float" gives 2, while "assist" matches nothing and gives 5, the same as every other
    // unlisted selector.
    for (size_t i = 0; i < std::size(kFirstSelectors); i++)
        if (std::strcmp(s->s_name, kFirstSelectors[i]) == 0) return i;
    return std::size(kFirstSelectors);
}

// Nonzero when entry a may stay before entry b.
t_atom_long method_order(void *a, void *b) {
    t_symbol *sa = static_cast<t_messlist *>(a)->m_sym, *sb = static_cast<t_messlist *>(b)->m_sym;
    size_t ra = rank(sa), rb = rank(sb);
    if (ra != rb) return ra < rb;
    // Equal ranks below 5 mean the same selector, so either order will do. At rank 5 the names are
    // compared byte by byte, which puts "append" before "zoom" and capitals before small letters.
    return ra < std::size(kFirstSelectors) || std::strcmp(sa->s_name, sb->s_name) <= 0;
}

// The method's pointer-sized return value is read as a number, so both a missing method and a
// count of 0 mean no signal inlets.
bool answers_signal(t_object *x) {
    method m = zgetfn(x, gensym("nsiginlets"));
    return m && reinterpret_cast<t_ptr_int>(method_as<void *(*)(t_object *)>(m)(x)) != 0;
}

bool is_system(t_symbol *s, t_object *x, bool userlevel) {
    // "signal" depends on the object and not on a table: it stays visible only where there are
    // signal inlets.
    if (s == gensym("signal")) return !answers_signal(x);
    return among(s, kAlwaysSystem) || (userlevel && among(s, kUserSystem));
}

using matrix_test = t_ptr_int (*)(t_object *, t_symbol *);

bool matrix_hides(t_symbol *s, t_object *x) {
    // If the bridge cannot be started, nothing is hidden on its account. A function it does not
    // supply is skipped in the same way, and a nonzero answer from either one hides the message.
    if (!matrixbridge_init()) return false;
    for (t_matrixbridge_fn which :
         {MATRIXBRIDGE_METHOD_IS_ATTR, MATRIXBRIDGE_METHOD_IS_UNDOCUMENTED})
        if (method m = matrixbridge_function(which))
            if (method_as<matrix_test>(m)(x, s)) return true;
    return false;
}

// Compares selectors rather than entries, so a message found in a second table is not listed
// twice.
bool listed(t_linklist *list, t_symbol *s) {
    for (t_linklist_node *n = list->l_head; n; n = n->n_next)
        if (static_cast<t_messlist *>(n->n_item)->m_sym == s) return true;
    return false;
}

// A message must pass every test to be listed. The method object's own marks are looked at only
// when a class was given and has such an object; otherwise that test is passed over.
bool documented(t_messlist *m, t_class *c, t_object *x, t_atom_long flags) {
    if (m->m_type[0] == ATOM_CCALL) return false;
    if (is_system(m->m_sym, x, flags & REFPAGE_HIDE_USER_SYSTEM)) return false;
    if (t_object *mo = c ? class_getmethod_object(c, m->m_sym) : nullptr)
        if (object_refpage_method_is_undocumented(x, mo)) return false;
    if (flags & REFPAGE_ASK_MATRIX) {
        if (matrix_hides(m->m_sym, x)) return false;
        if (!(flags & REFPAGE_KEEP_STATE) && among(m->m_sym, kStateSelectors)) return false;
    }
    return true;
}

t_symbol *helpname(t_object *x) {
    method m = x ? zgetfn(x, gensym("helpname")) : nullptr;
    if (!m) return nullptr;
    char name[kHelpNameSize] = "";
    method_as<void *(*)(t_object *, char *)>(m)(x, name);
    // Ends the text inside the buffer even if the method filled it to the last byte. A method that
    // writes more than 512 bytes would overrun it, so that is the limit for every "helpname".
    name[kHelpNameSize - 1] = 0;
    return gensym(name);
}

} // namespace

void object_refpage_init() {
    // Repeated calls keep the existing table, and a failed allocation leaves the pointer null so
    // that a later call can try again.
    if (g_pagenames || !(g_pagenames = hashtab_new(0))) return;
    // The stored values are symbols cast to object pointers, so the table must not own or free
    // them.
    hashtab_flags(g_pagenames, OBJ_FLAG_REF);
    for (const auto &[classname, page] : kPageNames)
        hashtab_store(g_pagenames, gensym(classname), reinterpret_cast<t_object *>(gensym(page)));
}

void object_refpage_free() {
    if (g_pagenames) hashtab_chuck(g_pagenames);
    // With the pointer null again, a later object_refpage_getname would build a new table instead
    // of using the old one.
    g_pagenames = nullptr;
    object_method(gensym("vek")->s_thing, gensym("killjargon"));
}

// The name table's file comes first, then kPageNames, then the class name itself. So "jpatcher"
// gives "patcher" when no file is recorded, and a class found nowhere gives its own name.
t_symbol *object_refpage_getname(t_symbol *classname) {
    if (!classname) return gensym("");
    char file[kHelpNameSize];
    if (nametab_lookupfilename(classname, file)) return gensym(file);
    // Makes the table on first use, so the lookup does not depend on start-up having run.
    object_refpage_init();
    t_object *page = nullptr;
    if (g_pagenames && hashtab_lookup(g_pagenames, classname, &page) == VEK_ERR_NONE)
        return reinterpret_cast<t_symbol *>(page);
    return classname;
}

t_atom_long object_refpage_method_is_groupreference(t_object *mo) {
    return mo && object_attr_getlong(mo, gensym("groupreference")) ? 1 : 0;
}

t_atom_long object_refpage_method_is_undocumented(t_object *x, t_object *mo) {
    if (!mo) return 0;
    if (object_attr_getlong(mo, gensym("undocumented")) ||
        object_attr_getlong(mo, gensym("obsolete")))
        return 1;
    t_symbol *names[kUndocumentedForMax] = {};
    t_atom_long n =
        object_attr_getsym_array(mo, gensym("undocumentedfor"), kUndocumentedForMax, names);
    // The object is asked for its help name only when the attribute lists at least one.
    t_symbol *help = n > 0 ? helpname(x) : nullptr;
    // The count is capped at the array's size: if 40 were reported, only the 32 symbols there is
    // room for are searched.
    t_symbol **end = names + std::min(n, kUndocumentedForMax);
    return help && std::find(names, end, help) != end ? 1 : 0;
}

// Can be called several times with the same list, to gather the tables of several classes. The
// list refers to entries inside the tables and does not copy them, so each table must outlive it.
t_errcode object_refpage_collect(t_messlist *table, t_linklist **list, t_class *c, t_object *x,
                                 t_atom_long count, t_atom_long flags) {
    if (!list) return VEK_ERR_GENERIC;
    if (!*list) {
        if (!(*list = linklist_new())) return VEK_ERR_GENERIC;
        linklist_flags(*list, OBJ_FLAG_REF);
    }
    // A null table or object is not an error: the caller still gets a list, empty if it was made
    // here.
    if (!table || !x) return VEK_ERR_NONE;
    // The table ends at count or at the first entry without a selector, whichever comes first.
    for (t_atom_long i = 0; i < count && table[i].m_sym; i++)
        if (documented(&table[i], c, x, flags) && !listed(*list, table[i].m_sym))
            linklist_append(*list, &table[i]);
    // Sorts the whole list, including entries from earlier calls, so the order holds after each
    // call.
    linklist_sort(*list, method_order);
    return VEK_ERR_NONE;
}

// The tests run in a fixed order and the first match wins, so a 3D class with a parameter still
// gives "qom.group-gl".
t_symbol *object_refpage_groupname(t_object *x) {
    if (!x) return nullptr;
    if (zgetfn(x, gensym("this_is_the_qom_class3d"))) return gensym("qom.group-gl");
    if (class_adornment_get(object_class(x), gensym("qom_mop"))) return gensym("qom.group-mop");
    t_object *parameter = nullptr;
    // The attribute alone is not enough: the object must also have a "_parameter" object attached,
    // or null is returned.
    if (object_attr_getlong(x, gensym("parameter_enable")) &&
        object_obex_lookup(x, gensym("_parameter"), &parameter) == VEK_ERR_NONE && parameter)
        return gensym("paraminspector");
    return nullptr;
}
