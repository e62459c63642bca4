// symbol objects (a symbol that can sit in a list) and the string-list table of the retired
// resource-string calls.
#include "runtime/containers/symobject_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysipc.h"

namespace {

// Makes objects that each carry one symbol, and separately looks up numbered strings by list id
// and index. The class must be registered before an object is allocated, so symobject_new runs the
// set-up and then calls symobject_make, which is also the class's constructor. A string lookup
// turns the id into a decimal symbol, finds the list under it and steps through its items.
t_class *g_symobject = nullptr;

void *symobject_make(t_symbol *sym) {
    auto *x = static_cast<t_symobject *>(object_alloc(g_symobject));
    if (!x) return nullptr;
    // A null argument becomes the empty symbol, so sym is set from the start.
    x->sym = sym ? sym : gensym("");
    x->flags = 0;
    x->thing = nullptr;
    return x;
}

// Lists are kept as a 16-bit count followed by that many strings of a length byte and the
// characters; nothing ever stores one.
t_hashtab *stringlists() {
    static t_hashtab *table = [] {
        t_hashtab *t = hashtab_new(0);
        if (t) hashtab_readonly(t, 1);
        return t;
    }();
    return table;
}

// Returns the address of the item's length byte, or null outside 1 to count. For the bytes 2, 0,
// 2, h, i, 3, y, e, s the count is 2, low byte first; index 2 starts at the first length byte,
// skips 1 + 2 bytes and lands on the 3 before "yes".
const unsigned char *stringlist_item(const unsigned char *list, t_atom_long index) {
    unsigned count = static_cast<unsigned>(list[0]) | static_cast<unsigned>(list[1]) << 8;
    if (index < 1 || index > static_cast<t_atom_long>(count)) return nullptr;
    const unsigned char *p = list + 2;
    for (t_atom_long i = 1; i < index; ++i)
        p += 1 + *p;
    return p;
}

} // namespace

void symobject_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("symobject", as_method(symobject_make), nullptr, sizeof(t_symobject),
                               nullptr, ATOM_SYM_OPT, 0);
        if (!c) return;
        class_register(gensym("nobox"), c);
        g_symobject = c;
    });
}

t_symobject *symobject_new(t_symbol *sym) {
    symobject_initclass();
    return static_cast<t_symobject *>(symobject_make(sym));
}

// b is the symbol itself, not another symbol object. Comparing pointers is enough, as gensym gives
// equal names the same symbol.
t_atom_long symobject_linklist_match(void *a, void *b) {
    auto *x = static_cast<t_symobject *>(a);
    return x && x->sym == static_cast<t_symbol *>(b) ? 1 : 0;
}

t_errcode stringlist_get(char *out, t_ptr_size size, t_atom_long id, t_atom_long index) {
    if (out && size > 0) out[0] = 0;
    t_object *found = nullptr;
    t_hashtab *table = stringlists();
    std::string key = std::to_string(static_cast<long>(id));
    if (!table || hashtab_lookup(table, gensym(key.c_str()), &found) != 0 || !found)
        return VEK_ERR_GENERIC;
    const unsigned char *item =
        stringlist_item(reinterpret_cast<const unsigned char *>(found), index);
    if (!item) return VEK_ERR_GENERIC;
    if (out && size > 0) {
        // One byte is kept for the closing zero: "yes" into 3 bytes gives "ye".
        size_t n = std::min<size_t>(*item, size - 1);
        std::memcpy(out, item + 1, n);
        out[n] = 0;
    }
    return VEK_ERR_NONE;
}
