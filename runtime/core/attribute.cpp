// attribute objects: the four storage classes of attribute values ("attribute", "attr_offset",
// "attr_offset_array", "attribute_threadspecific"), their shared messages, default accessors and
// the filtering wrappers that apply get and set filters.
#include "vek_attr.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/core/attr_internal.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/method_object_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/critical.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// Atoms the set wrapper copies for its filter; more are cut.
constexpr t_atom_long kFilterAtomsMax = 256;
// Dollar arguments "getformat" hands out at most.
constexpr t_atom_long kFormatMax = 9;
// Above this count "getformat" asks the value for its real count.
constexpr t_atom_long kFormatSizeProbe = 4;
// Added by attr_gettext after text that either limit cut; when it allocates the buffer itself it
// counts these four characters in.
constexpr const char kTruncated[] = " ...";

// Holds its value itself: count elements of a_type packed one after another in data. The
// t_attribute comes first, as in the other three structs, so that a pointer to one can be cast to
// the other.
struct t_attr_plain {
    t_attribute a;
    // Owned by the attribute and freed in plain_free; null together with count 0 is the empty
    // value.
    char *data;
    // Counts elements, not bytes: the block takes count times kind_size bytes.
    t_atom_long count;
    // Null until the first locking operation. attribute_new and plain_clone both set it to null,
    // because critical_once makes the region in this slot.
    t_critical lock;
};

// Describes one value inside another object, offset bytes from the start of that object; the
// attribute itself stores no value.
struct t_attr_offset {
    t_attribute a;
    t_ptr_int offset;
};

// Describes a run of elements inside another object, with an optional field in that object telling
// how many of them are in use.
struct t_attr_array {
    t_attribute a;
    t_ptr_int offset;
    // The capacity in elements. Reads and writes are clamped to it, whatever the count field says.
    t_atom_long size;
    // Byte offset of a t_atom_long in the target object; 0 means there is no such field and the
    // whole capacity counts as present.
    t_ptr_int countoffset;
};

// Keeps one pointer-sized value per thread under a system key.
struct t_attr_thread {
    t_attribute a;
    // A separate block owned by the attribute. It is null when thread_key_new failed, so the
    // getter and setter test it before use.
    t_systhread_key *key;
};

// The members are null until classes_init has run. Their addresses later serve as identity tests
// in attr_isown and the fast readers.
struct Classes {
    t_class *plain = nullptr;
    t_class *offset = nullptr;
    t_class *array = nullptr;
    t_class *thread = nullptr;
};

Classes g_classes;

// Packs an error code or a small number into the pointer-sized result that message methods return;
// result_code is the way back for error codes.
void *as_result(t_ptr_int v) {
    return reinterpret_cast<void *>(v);
}

enum class Kind { Unknown, Char, Long, Float32, Float64, Symbol, Object, Pointer, Atom };

// Compares symbol addresses, so the type must be the interned symbol; a null or unlisted type
// gives Unknown.
Kind kind_of(const t_symbol *type) {
    const AttrSyms &s = attr_syms();
    if (type == s.char_) return Kind::Char;
    if (type == s.long_) return Kind::Long;
    if (type == s.float32) return Kind::Float32;
    if (type == s.float64) return Kind::Float64;
    if (type == s.symbol) return Kind::Symbol;
    if (type == s.object) return Kind::Object;
    if (type == s.pointer) return Kind::Pointer;
    if (type == s.atom) return Kind::Atom;
    return Kind::Unknown;
}

// Unknown has size 0, so element offsets computed for it all stay at 0. attr_typesize uses the 0
// to tell that a type is not known.
size_t kind_size(Kind k) {
    switch (k) {
    case Kind::Char: return 1;
    case Kind::Long: return sizeof(t_atom_long);
    case Kind::Float32: return sizeof(float);
    case Kind::Float64: return sizeof(double);
    case Kind::Symbol:
    case Kind::Object:
    case Kind::Pointer: return sizeof(void *);
    case Kind::Atom: return sizeof(t_atom);
    case Kind::Unknown: break;
    }
    return 0;
}

// Copies bytes instead of dereferencing a typed pointer: an offset given by a class author may be
// unaligned for T, and memcpy has no alignment or aliasing demands.
template <typename T> T load(const char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(char *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Turns one stored element into an atom. Object and pointer kinds both come out as object atoms,
// and an unknown kind gives the long 0 without looking at the memory.
void value_read(Kind k, const char *p, t_atom *a) {
    switch (k) {
    // The byte is read as unsigned, so a stored 0xff gives 255 and not -1.
    case Kind::Char: atom_setlong(a, static_cast<unsigned char>(*p)); break;
    case Kind::Long: atom_setlong(a, load<t_atom_long>(p)); break;
    case Kind::Float32: atom_setfloat(a, load<float>(p)); break;
    case Kind::Float64: atom_setfloat(a, load<double>(p)); break;
    case Kind::Symbol: atom_setsym(a, load<t_symbol *>(p)); break;
    case Kind::Object:
    case Kind::Pointer: atom_setobj(a, load<void *>(p)); break;
    case Kind::Atom: *a = load<t_atom>(p); break;
    case Kind::Unknown: atom_setlong(a, 0); break;
    }
}

// The counterpart of value_read: the atom getters do the conversion, so a float atom can be
// written into a long element. An unknown kind writes nothing.
void value_write(Kind k, char *p, const t_atom *a) {
    switch (k) {
    // Keeps the low eight bits: 300 is stored as 44, and -1 as 0xff, which value_read gives back
    // as 255.
    case Kind::Char: *p = static_cast<char>(atom_getlong(a) & 0xff); break;
    case Kind::Long: store(p, atom_getlong(a)); break;
    case Kind::Float32: store(p, static_cast<float>(atom_getfloat(a))); break;
    case Kind::Float64: store(p, static_cast<double>(atom_getfloat(a))); break;
    case Kind::Symbol: store(p, atom_getsym(a)); break;
    case Kind::Object:
    case Kind::Pointer: store(p, static_cast<void *>(atom_getobj(a))); break;
    case Kind::Atom: store(p, *a); break;
    case Kind::Unknown: break;
    }
}

// The output pair convention of every default getter: the caller's array when it gave one
// (the count cut to its size), else a new array. Null with -4 in *err when allocation fails;
// null with *n 0 for nothing to give.
t_atom *out_prepare(t_atom_long *ac, t_atom **av, t_atom_long need, t_atom_long *n,
                    t_errcode *err) {
    *err = VEK_ERR_NONE;
    // Both the count and the pointer must be set for the caller's array to be used; a count with a
    // null pointer still leads to an allocation. With room for 2 atoms and 3 needed, *n and *ac
    // become 2; with room for 5 they become 3.
    if (*ac && *av) {
        *n = std::min(*ac, need);
        *ac = *n;
        return *av;
    }
    *n = need;
    *ac = need;
    *av = nullptr;
    // An empty value is no error: the caller gets a null array, and *err stays at none.
    if (need <= 0) return nullptr;
    *av = static_cast<t_atom *>(sysmem_newptr(need * static_cast<t_ptr_int>(sizeof(t_atom))));
    // With *n at 0 the getters' loops and tests skip the null array, so they need no check of
    // their own.
    if (!*av) {
        *ac = 0;
        *n = 0;
        *err = VEK_ERR_OUT_OF_MEM;
    }
    return *av;
}

// Offsets count bytes from the start of the object, header included.
char *field(t_object *x, t_ptr_int offset) {
    return reinterpret_cast<char *>(x) + offset;
}

// "attribute": the value lives in the attribute, guarded by its own region, made by the first
// operation that locks (most attributes of attributes are never read while another thread could
// be changing them); racing first lockers keep the first region made. The global region stands
// in when none can be made.
t_critical plain_region(t_attr_plain *x) {
    return critical_once(&x->lock);
}

// Holds a critical region for the life of a scope, so that an early return also leaves it. Copying
// is deleted because a second destructor would exit the region once more than it was entered.
class RegionGuard {
  public:
    explicit RegionGuard(t_critical c) : c_(c) { critical_enter(c_); }
    ~RegionGuard() { critical_exit(c_); }
    RegionGuard(const RegionGuard &) = delete;
    RegionGuard &operator=(const RegionGuard &) = delete;

  private:
    t_critical c_;
};

// Default getter of "attribute". The region is held over the whole copy because plain_store and
// plain_size may free or move data meanwhile. An array made by out_prepare belongs to the caller.
void *plain_get(t_object *, t_attr_plain *x, t_atom_long *ac, t_atom **av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    RegionGuard guard(plain_region(x));
    Kind k = kind_of(x->a.a_type);
    size_t size = kind_size(k);
    t_atom_long n = 0;
    t_errcode err = VEK_ERR_NONE;
    t_atom *out = out_prepare(ac, av, x->count, &n, &err);
    // After a failed allocation n is 0, so out is not touched while it is null.
    for (t_atom_long i = 0; i < n && x->data; ++i)
        value_read(k, x->data + i * size, out + i);
    return as_result(err);
}

// Stores the value; the caller holds the region or is the only one who can see x.
void *plain_store(t_attr_plain *x, t_atom_long ac, t_atom *av) {
    // An empty or null list clears the value; later reads then give no atoms, and the next
    // non-empty store allocates afresh.
    if (ac <= 0 || !av) {
        sysmem_freeptr(x->data);
        x->data = nullptr;
        x->count = 0;
        return as_result(VEK_ERR_NONE);
    }
    Kind k = kind_of(x->a.a_type);
    size_t size = kind_size(k);
    // For another count the old block goes before the new one is requested, so a failed allocation
    // leaves the attribute empty and not with its former value.
    if (ac != x->count || !x->data) {
        sysmem_freeptr(x->data);
        x->data = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(size) * ac));
        x->count = x->data ? ac : 0;
        if (!x->data) return as_result(VEK_ERR_OUT_OF_MEM);
    }
    for (t_atom_long i = 0; i < ac; ++i)
        value_write(k, x->data + i * size, av + i);
    return as_result(VEK_ERR_NONE);
}

// Takes the region and leaves the work to plain_store, which attr_plain_new calls without locking.
void *plain_set(t_object *, t_attr_plain *x, t_atom_long ac, t_atom *av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    RegionGuard guard(plain_region(x));
    return plain_store(x, ac, av);
}

// Default getter of "attr_offset". It reads the field in o directly and takes no region, since the
// value does not live in the attribute.
void *offset_get(t_object *o, t_attr_offset *x, t_atom_long *ac, t_atom **av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    t_atom_long n = 0;
    t_errcode err = VEK_ERR_NONE;
    t_atom *out = out_prepare(ac, av, 1, &n, &err);
    // n is 0 when no output array could be made; otherwise exactly one atom is written, however
    // much room the caller gave.
    if (n > 0) value_read(kind_of(x->a.a_type), field(o, x->offset), out);
    return as_result(err);
}

// Uses the first atom and ignores the rest. Unlike plain_set, an empty list is refused, because a
// field in an object has no empty state; the field keeps its value.
void *offset_set(t_object *o, t_attr_offset *x, t_atom_long ac, t_atom *av) {
    if (!x || ac <= 0 || !av) return as_result(VEK_ERR_INVALID_PTR);
    value_write(kind_of(x->a.a_type), field(o, x->offset), av);
    return as_result(VEK_ERR_NONE);
}

// How many elements a read may give. With a size of 4, a count field of 7 gives 4 and one of -1
// gives 0, so a wild count cannot lead a read beyond the array.
t_atom_long array_present(t_object *o, const t_attr_array *x) {
    if (!x->countoffset) return x->size;
    t_atom_long n = load<t_atom_long>(field(o, x->countoffset));
    return std::clamp<t_atom_long>(n, 0, x->size);
}

// Default getter of "attr_offset_array": the elements present now decide how many atoms the caller
// gets, and none present gives an empty result without error.
void *array_get(t_object *o, t_attr_array *x, t_atom_long *ac, t_atom **av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    Kind k = kind_of(x->a.a_type);
    size_t size = kind_size(k);
    t_atom_long n = 0;
    t_errcode err = VEK_ERR_NONE;
    t_atom *out = out_prepare(ac, av, array_present(o, x), &n, &err);
    for (t_atom_long i = 0; i < n; ++i)
        value_read(k, field(o, x->offset) + i * size, out + i);
    return as_result(err);
}

// Default setter of "attr_offset_array". It writes at most size elements and then makes the end of
// the list visible, either in the count field or by zeroing the rest.
void *array_set(t_object *o, t_attr_array *x, t_atom_long ac, t_atom *av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    Kind k = kind_of(x->a.a_type);
    size_t size = kind_size(k);
    // Six atoms for a size of 4 store four; a null list counts as no atoms, whatever ac says.
    t_atom_long n = av ? std::clamp<t_atom_long>(ac, 0, x->size) : 0;
    char *base = field(o, x->offset);
    for (t_atom_long i = 0; i < n; ++i) {
        // An atom that is no symbol becomes the empty symbol in a symbol array and is not passed
        // through atom_getsym.
        if (k == Kind::Symbol && av[i].a_type != ATOM_SYM)
            store(base + i * size, attr_syms().empty);
        else
            value_write(k, base + i * size, av + i);
    }
    // With a count field the elements behind n keep their old bytes, as array_present hides them.
    // Without one a read gives all size elements, so the rest is zeroed: size 4 and two atoms zero
    // elements 2 and 3. Atom arrays are left out of the zeroing.
    if (x->countoffset) {
        store(field(o, x->countoffset), n);
    } else if (k != Kind::Atom) {
        std::memset(base + n * size, 0, (x->size - n) * size);
    }
    return as_result(VEK_ERR_NONE);
}

// "object" and "pointer" values keep their whole width; the other types are longs.
bool thread_holdspointer(const t_attr_thread *x) {
    return x->a.a_type == attr_syms().object || x->a.a_type == attr_syms().pointer;
}

// Default getter of "attribute_threadspecific": it reads the slot of the calling thread, so two
// threads may see different values of the same attribute.
void *thread_get(t_object *, t_attr_thread *x, t_atom_long *ac, t_atom **av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    t_atom_long n = 0;
    t_errcode err = VEK_ERR_NONE;
    t_atom *out = out_prepare(ac, av, 1, &n, &err);
    // The slot holds the value itself, not an address of it: for the long types the pointer's bits
    // are the number, converted back below.
    void *v = x->key ? systhread_getspecific(*x->key) : nullptr;
    if (n > 0 && thread_holdspointer(x))
        atom_setobj(out, v);
    else if (n > 0)
        atom_setlong(out, static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(v)));
    return as_result(err);
}

// Stores the first atom for the calling thread and leaves other threads' values alone; an empty
// list stores null, which reads back as 0 or a null object.
void *thread_set(t_object *, t_attr_thread *x, t_atom_long ac, t_atom *av) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    void *v = nullptr;
    if (ac > 0 && av && thread_holdspointer(x))
        v = atom_getobj(av);
    else if (ac > 0 && av)
        v = reinterpret_cast<void *>(static_cast<t_ptr_int>(atom_getlong(av)));
    if (x->key) systhread_setspecific(*x->key, v);
    return as_result(VEK_ERR_NONE);
}

t_errcode result_code(void *r) {
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(r));
}

// The filtering wrappers that "getmethod" answers while a filter is installed.
void *filtered_get(t_object *o, t_attribute *x, t_atom_long *ac, t_atom **av) {
    // x->a_get is called directly below. Asking attr_getmethod would give this wrapper again and
    // recurse.
    if (!x || !x->a_filterget) return as_result(VEK_ERR_INVALID_PTR);
    void *r = x->a_get(o, x, ac, av);
    // The filter gets the array itself, so what it writes there is what the caller sees, but the
    // count by value, so it cannot change the length. The result returned is the getter's.
    object_method(x->a_filterget, attr_syms().filter, attr_syms().filter, t_ptr_int{*ac}, *av, o,
                  x);
    return r;
}

void *filtered_set(t_object *o, t_attribute *x, t_atom_long ac, t_atom *av) {
    if (!x || !x->a_filterset) return as_result(VEK_ERR_INVALID_PTR);
    // The filter works on this stack copy, so the caller's atoms stay as they were. A list of 300
    // atoms reaches the filter and the setter as 256.
    t_atom copy[kFilterAtomsMax];
    t_atom_long n = av ? std::clamp<t_atom_long>(ac, 0, kFilterAtomsMax) : 0;
    std::copy_n(av, n, copy);
    object_method(x->a_filterset, attr_syms().filter, attr_syms().filter, t_ptr_int{n}, copy, o, x);
    // The setter runs after the filter and sees the atoms as the filter left them, with the
    // clamped count.
    return x->a_set(o, x, n, copy);
}

// Shared messages.
void *attr_getname(t_attribute *x) {
    return x ? x->a_name : attr_syms().empty;
}

void *attr_gettype(t_attribute *x) {
    return x ? x->a_type : attr_syms().empty;
}

void *attr_getflags(t_attribute *x) {
    return as_result(x ? x->a_flags : 0);
}

void *attr_setflags(t_attribute *x, t_ptr_int flags) {
    if (x) x->a_flags = static_cast<t_atom_long>(flags);
    return nullptr;
}

// attr_make and attr_settype both pass types through here, so the a_type they store is not null; a
// missing or empty type means "atom".
t_symbol *type_or_atom(t_symbol *type) {
    return type && type->s_name[0] ? type : attr_syms().atom;
}

// Changes the attribute's own name alone. A class table that already holds the attribute keeps it
// under the key it was added with.
void *attr_setname(t_attribute *x, t_symbol *name) {
    if (x) x->a_name = name ? name : attr_syms().empty;
    return nullptr;
}

void *attr_settype(t_attribute *x, t_symbol *type) {
    if (x) x->a_type = type_or_atom(type);
    return nullptr;
}

// Answers the accessor to call now, so it depends on the filters installed at this moment; an
// accessor fetched before a filter was installed goes past that filter. Selectors other than "get"
// and "set" give null.
void *attr_getmethod(t_attribute *x, t_symbol *which) {
    if (!x) return nullptr;
    method m = nullptr;
    if (which == attr_syms().get)
        m = x->a_filterget ? as_method(filtered_get) : x->a_get;
    else if (which == attr_syms().set)
        m = x->a_filterset ? as_method(filtered_set) : x->a_set;
    return reinterpret_cast<void *>(m);
}

// Replaces the raw accessor; a filter already installed then wraps the new one. A null method is
// ignored, so this message cannot remove an accessor.
void *attr_setmethod(t_attribute *x, t_symbol *which, method m) {
    if (!x || !m) return nullptr;
    if (which == attr_syms().get) x->a_get = m;
    if (which == attr_syms().set) x->a_set = m;
    return nullptr;
}

// Reads an argument type from the flags: bits 16 to 19 for "get" and 24 to 27 for "set". Flags of
// 0x20000 asked for "get" give (0x20000 >> 16) & 0xf = 2, and so 66.
void *attr_getmethodtype(t_attribute *x, t_symbol *which) {
    if (!x) return as_result(ATOM_LISTARGS);
    int shift = which == attr_syms().get ? 16 : which == attr_syms().set ? 24 : -1;
    if (shift < 0) return as_result(ATOM_LISTARGS);
    t_atom_long bits = (x->a_flags >> shift) & 0xf;
    // The tests run in this order, and the first bit found decides: bits 0xa give 68, not 66.
    if (bits & 0x8) return as_result(68);
    if (bits & 0x2) return as_result(66);
    if (bits & 0x4) return as_result(67);
    if (bits & 0x1) return as_result(65);
    return as_result(ATOM_LISTARGS);
}

// The flags forbid access, so a clear bit answers 1. A null attribute answers 0, as one that
// allows nothing.
void *flag_clear(t_attribute *x, t_atom_long bit) {
    return as_result(x && !(x->a_flags & bit) ? 1 : 0);
}

// The plain and the user questions test separate bits, so an attribute can be open to code and
// closed to the user.
void *attr_canget(t_attribute *x) {
    return flag_clear(x, ATTR_GET_OPAQUE);
}
void *attr_canset(t_attribute *x) {
    return flag_clear(x, ATTR_SET_OPAQUE);
}
void *attr_usercanget(t_attribute *x) {
    return flag_clear(x, ATTR_GET_OPAQUE_USER);
}
void *attr_usercanset(t_attribute *x) {
    return flag_clear(x, ATTR_SET_OPAQUE_USER);
}

// Installs a filter in *slot; -1 for an object without a "filter" method.
void *filter_install(t_attribute *x, t_object **slot, t_object *filter) {
    // Must come before any use of slot, which the two callers pass as null when x is null.
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    // A missing method shows as method_false, not as null. A null filter skips the test and so
    // takes the installed filter out of the slot.
    if (filter && object_getmethod(filter, attr_syms().filter) == as_method(method_false))
        return as_result(VEK_ERR_GENERIC);
    *slot = filter;
    return as_result(VEK_ERR_NONE);
}

// The conditional keeps the address of a member from being formed on a null attribute;
// filter_install then returns the error.
void *attr_filterget(t_attribute *x, t_object *filter) {
    return filter_install(x, x ? &x->a_filterget : nullptr, filter);
}

void *attr_filterset(t_attribute *x, t_object *filter) {
    return filter_install(x, x ? &x->a_filterset : nullptr, filter);
}

// Fetches the accessor through attr_getmethod so that installed filters apply to the "get" message
// too.
method reader(t_attribute *x) {
    return reinterpret_cast<method>(attr_getmethod(x, attr_syms().get));
}

method writer(t_attribute *x) {
    return reinterpret_cast<method>(attr_getmethod(x, attr_syms().set));
}

// The message has the attribute first and the accessor the object first, hence the swap. The
// accessor's error code is dropped, so callers such as attr_gettext judge by the count and array
// they get back.
void *attr_get(t_attribute *x, t_object *o, t_atom_long *ac, t_atom **av) {
    if (method m = reader(x)) m(o, x, ac, av);
    return nullptr;
}

void *attr_set(t_attribute *x, t_object *o, t_atom_long ac, t_atom *av) {
    if (method m = writer(x)) m(o, x, ac, av);
    return nullptr;
}

// Objects, pointers and unknown kinds have no text form; attr_gettext leaves the caller's output
// as it was for them.
bool text_type(Kind k) {
    return k == Kind::Long || k == Kind::Char || k == Kind::Symbol || k == Kind::Float32 ||
           k == Kind::Float64 || k == Kind::Atom;
}

// The atoms as text, in the form of atom_gettext.
std::string atoms_text(t_atom_long ac, const t_atom *av) {
    t_atom_long size = 0;
    char *text = nullptr;
    std::string out;
    // The text is copied into a string so that the block made by atom_gettext can be freed at
    // once; a failure gives an empty string.
    if (atom_gettext(ac, av, &size, &text, 0) == VEK_ERR_NONE && text) out = text;
    sysmem_freeptr(text);
    return out;
}

// The byte length of the first n UTF-8 characters of text.
size_t utf8_prefix(const std::string &text, t_atom_long n) {
    // Each round takes one lead byte and then the continuation bytes, those of the form 10xxxxxx,
    // so a cut does not split a character. For the bytes 61 c3 a9 62 and n = 2 the result is 3.
    size_t i = 0;
    for (t_atom_long c = 0; i < text.size() && c < n; ++c) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80)
            ++i;
    }
    return i;
}

// Reads the value through the filters, turns it into text, applies the atom limit before and the
// character limit after the conversion, then writes into the caller's buffer or a new one that the
// caller owns.
void *attr_gettext(t_attribute *x, t_object *o, t_ptr_size *size, char **text, t_ptr_int atomlimit,
                   t_ptr_int charlimit, t_ptr_int) {
    if (!x || !o || !size || !text) return as_result(VEK_ERR_GENERIC);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    attr_get(x, o, &ac, &av);
    Kind k = kind_of(x->a_type);
    if (ac > 0 && av && text_type(k)) {
        t_atom_long used = ac;
        // Ten longs with a limit of 4 give four numbers and the mark. Symbol and atom values
        // ignore this limit and are cut by characters alone.
        if (atomlimit > 0 && atomlimit < ac && k != Kind::Symbol && k != Kind::Atom)
            used = static_cast<t_atom_long>(atomlimit);
        bool truncated = used < ac;
        std::string value = atoms_text(used, av);
        // The limit counts UTF-8 characters, not bytes, so the byte length of the cut comes from
        // utf8_prefix.
        if (charlimit > 0 && charset_utf8_count(value.c_str(), nullptr) > charlimit) {
            value.resize(utf8_prefix(value, static_cast<t_atom_long>(charlimit)));
            truncated = true;
        }
        // A buffer is allocated unless both the pointer and the size are given. A truncated text
        // of 7 bytes asks for 7 + 1 + 4 = 12.
        if (!*text || !*size) {
            *size = value.size() + 1 + (truncated ? std::strlen(kTruncated) : 0);
            *text = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(*size)));
        }
        // *size is at least 1 here, either given non-zero or computed above, so *size - 1 cannot
        // wrap.
        if (*text) {
            size_t n = std::min(value.size(), *size - 1);
            std::memcpy(*text, value.data(), n);
            (*text)[n] = '\0';
            // strncat adds its own terminator, so the bound leaves it out: with a size of 10 and n
            // = 7, two characters of the mark fit and the terminator takes the last byte.
            if (truncated) std::strncat(*text, kTruncated, *size - 1 - n);
        }
    }
    // attr_get started from a null array, so the default getters allocated this one and nobody
    // else frees it.
    sysmem_freeptr(av);
    return as_result(VEK_ERR_NONE);
}

// Offset and thread-specific attributes hold exactly one value.
void *attr_getsize_fixed(t_attribute *) {
    return as_result(1);
}

// Builds the argument list $1, $2 and so on for a message that sets this attribute, one per
// element, within 1 to 9. Returns the count, or 0 on failure.
void *attr_getformat(t_attribute *x, t_object *o, t_atom_long *ac, t_atom **av) {
    if (!x || !ac || !av) return as_result(0);
    // Asked by message because each attribute class has its own "getsize".
    t_atom_long n = result_code(object_method(x, attr_syms().getsize));
    // An array attribute answers its capacity: with a size of 16 and six elements present, reading
    // the value brings n down to 6. The atoms read are of no use here and are freed at once.
    if (n > kFormatSizeProbe) {
        t_atom_long vc = 0;
        t_atom *vv = nullptr;
        attr_get(x, o, &vc, &vv);
        sysmem_freeptr(vv);
        n = vc;
    }
    // An empty value still gets $1, and 12 elements are cut to $9.
    n = std::clamp<t_atom_long>(n, 1, kFormatMax);
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return as_result(0);
    // The array may be the caller's own and shorter than asked for, so the loop stays within what
    // *ac reports.
    n = std::min(n, *ac);
    for (t_atom_long i = 0; i < n; ++i) {
        (*av)[i].a_type = ATOM_DOLLAR;
        (*av)[i].a_value.w_long = i + 1;
    }
    *ac = n;
    return as_result(n);
}

void *attr_register(t_attribute *x, t_symbol *name_space, t_symbol *name) {
    return object_register(name_space, name, x);
}

void *attr_true(t_attribute *) {
    return as_result(1);
}

// Cloning and freeing. A copy has clones of the attribute's own attributes (label, style,
// saving and the like), so an instance's copy describes the attribute as the class's does.
t_attribute *clone_generic(t_attribute *x) {
    // The byte copy brings along every pointer of the original. This function replaces the
    // filters; the clone methods of the subtypes must replace whatever else the attribute owns.
    auto *copy = reinterpret_cast<t_attribute *>(attr_clone_bytes(&x->a_ob));
    if (!copy) return nullptr;
    method_object_copyattrs(&copy->a_ob, &x->a_ob);
    // Cleared before cloning so that the copy does not share the original's filters, which
    // filters_free would otherwise free twice.
    copy->a_filterget = nullptr;
    copy->a_filterset = nullptr;
    if (x->a_filterget)
        copy->a_filterget =
            static_cast<t_object *>(object_method(x->a_filterget, attr_syms().object_clone));
    if (x->a_filterset)
        copy->a_filterset =
            static_cast<t_object *>(object_method(x->a_filterset, attr_syms().object_clone));
    return copy;
}

// A filter whose o_messlist is null is not handed to object_free.
void filters_free(t_attribute *x) {
    if (x->a_filterget && x->a_filterget->o_messlist) object_free(x->a_filterget);
    if (x->a_filterset && x->a_filterset->o_messlist) object_free(x->a_filterset);
}

t_systhread_key *thread_key_new() {
    auto *key = static_cast<t_systhread_key *>(sysmem_newptrclear(sizeof(t_systhread_key)));
    // If the system gives no key the block is freed too, so callers see either a working key or
    // null.
    if (key && systhread_key_create(key, nullptr) != VEK_ERR_NONE) {
        sysmem_freeptr(key);
        key = nullptr;
    }
    return key;
}

// Holds the original's region so that data and count belong together while they are copied.
void *plain_clone(t_attr_plain *x) {
    RegionGuard guard(plain_region(x));
    auto *copy = reinterpret_cast<t_attr_plain *>(clone_generic(&x->a));
    if (!copy) return nullptr;
    // The byte copy holds the original's region; keeping it would have both attributes lock and
    // later free the same one.
    copy->lock = nullptr;
    size_t bytes = kind_size(kind_of(x->a.a_type)) * x->count;
    // Drops the pointer shared by the byte copy before allocating, so that no path leaves two
    // attributes owning one block.
    copy->data = nullptr;
    if (x->data && bytes) {
        copy->data = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(bytes)));
        if (copy->data) std::memcpy(copy->data, x->data, bytes);
        // Without memory for the data the copy becomes an empty value and does not claim elements
        // it lacks.
        copy->count = copy->data ? x->count : 0;
    }
    return copy;
}

// Frees what the attribute owns besides its own record: filters, value block and region.
void *plain_free(t_attr_plain *x) {
    filters_free(&x->a);
    sysmem_freeptr(x->data);
    critical_free(x->lock);
    return nullptr;
}

void *plain_getsize(t_attr_plain *x) {
    return as_result(x ? x->count : 0);
}

// Resizes the value to n elements, keeping the old ones and zeroing the new. Going from 2 to 4
// longs of 8 bytes, with an old block of 16 bytes, zeroes bytes 16 to 31.
void *plain_size(t_attr_plain *x, t_ptr_int n) {
    if (!x || n < 0) return as_result(VEK_ERR_INVALID_PTR);
    RegionGuard guard(plain_region(x));
    size_t bytes = kind_size(kind_of(x->a.a_type)) * static_cast<size_t>(n);
    size_t old = x->data ? sysmem_ptrsize(x->data) : 0;
    // Zero bytes skip the grow call and give null; the old block is then freed separately below.
    char *data = static_cast<char *>(bytes ? sysmem_growptr(x->data, bytes) : nullptr);
    // Returns before data and count are assigned, so a failed resize leaves both fields as they
    // were.
    if (!data && bytes) return as_result(VEK_ERR_OUT_OF_MEM);
    if (!bytes) sysmem_freeptr(x->data);
    if (bytes > old) std::memset(data + old, 0, bytes - old);
    x->data = data;
    x->count = static_cast<t_atom_long>(n);
    return as_result(VEK_ERR_NONE);
}

// Enough for the offset classes: beyond the common part they hold plain numbers, which the byte
// copy has already carried over.
void *generic_clone(t_attribute *x) {
    return clone_generic(x);
}

void *generic_free(t_attribute *x) {
    filters_free(x);
    return nullptr;
}

// The copy gets a key of its own, since thread_free deletes the key. Values that threads stored
// under the original are not carried over.
void *thread_clone(t_attr_thread *x) {
    auto *copy = reinterpret_cast<t_attr_thread *>(clone_generic(&x->a));
    if (copy) copy->key = thread_key_new();
    return copy;
}

void *thread_free(t_attr_thread *x) {
    filters_free(&x->a);
    // The key is read through the block, so it has to be deleted before the block is freed.
    if (x->key) systhread_key_delete(*x->key);
    sysmem_freeptr(x->key);
    return nullptr;
}

// Answers "size" for thread-specific attributes, whose one value cannot be resized.
void *nothing(t_attribute *) {
    return nullptr;
}

void *offset_setoffset(t_attr_offset *x, t_ptr_int n) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    x->offset = n;
    return nullptr;
}
void *offset_getoffset(t_attr_offset *x) {
    return as_result(x ? x->offset : 0);
}
void *array_setoffset(t_attr_array *x, t_ptr_int n) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    x->offset = n;
    return nullptr;
}
void *array_getoffset(t_attr_array *x) {
    return as_result(x ? x->offset : 0);
}
// An offset of 0 turns the count field off, and reads then give the full size again.
void *array_setoffsetcount(t_attr_array *x, t_ptr_int n) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    x->countoffset = n;
    return nullptr;
}
void *array_getoffsetcount(t_attr_array *x) {
    return as_result(x ? x->countoffset : 0);
}
// Sets how many elements the accessors may touch; negative numbers become 0. The target object's
// memory and count field are not changed.
void *array_setsize(t_attr_array *x, t_ptr_int n) {
    if (!x) return as_result(VEK_ERR_INVALID_PTR);
    x->size = static_cast<t_atom_long>(std::max<t_ptr_int>(n, 0));
    return nullptr;
}
// The capacity and not the elements present, which is why attr_getformat reads the value for
// larger sizes.
void *array_getsize(t_attr_array *x) {
    return as_result(x ? x->size : 0);
}

// Fills the constructor argument of class_new. Attributes are made by attr_make through
// object_alloc and not by this function.
void *attr_alloc_placeholder() {
    return nullptr;
}

// Takes a function of any signature; as_method erases the type. The final 0 ends the type list
// that class_addmethod reads.
void add(t_class *c, auto fn, const char *name) {
    class_addmethod(c, as_method(fn), name, ATOM_CCALL, 0);
}

// Messages all four classes answer alike. Those that differ, such as "getsize" and "object_clone",
// are added per class in classes_init.
void add_common(t_class *c) {
    add(c, attr_getname, "getname");
    add(c, attr_gettype, "gettype");
    add(c, attr_getflags, "getflags");
    add(c, attr_setflags, "setflags");
    add(c, attr_setname, "setname");
    add(c, attr_settype, "settype");
    add(c, attr_getmethod, "getmethod");
    add(c, attr_setmethod, "setmethod");
    add(c, attr_getmethodtype, "getmethodtype");
    add(c, attr_canget, "canget");
    add(c, attr_canset, "canset");
    add(c, attr_usercanget, "usercanget");
    add(c, attr_usercanset, "usercanset");
    add(c, attr_filterget, "filterget");
    add(c, attr_filterset, "filterset");
    add(c, attr_get, "get");
    add(c, attr_set, "set");
    add(c, attr_gettext, "gettext");
    add(c, attr_getformat, "getformat");
    add(c, attr_register, "register");
    add(c, attr_true, "class_attribute");
}

t_class *make_class(const char *name, size_t size, method mfree) {
    t_class *c = class_new(name, as_method(attr_alloc_placeholder), mfree,
                           static_cast<t_atom_long>(size), nullptr, ATOM_CCALL, 0);
    if (c) add_common(c);
    return c;
}

// Runs once, under attr_initclasses: makes the four classes, adds their own messages and registers
// them last, since class_register makes a class's method-object table read-only.
void classes_init() {
    Classes &k = g_classes;
    k.plain = make_class("attribute", sizeof(t_attr_plain), as_method(plain_free));
    k.thread =
        make_class("attribute_threadspecific", sizeof(t_attr_thread), as_method(thread_free));
    k.offset = make_class("attr_offset", sizeof(t_attr_offset), as_method(generic_free));
    k.array = make_class("attr_offset_array", sizeof(t_attr_array), as_method(generic_free));
    // If one class is missing, none gets its own messages or is registered.
    if (!k.plain || !k.thread || !k.offset || !k.array) return;
    add(k.plain, plain_getsize, "getsize");
    add(k.plain, plain_size, "size");
    add(k.plain, plain_clone, "object_clone");
    add(k.thread, attr_getsize_fixed, "getsize");
    add(k.thread, nothing, "size");
    add(k.thread, thread_clone, "object_clone");
    add(k.offset, attr_getsize_fixed, "getsize");
    add(k.offset, offset_setoffset, "offset");
    add(k.offset, offset_getoffset, "getoffset");
    add(k.offset, generic_clone, "object_clone");
    add(k.array, array_setoffset, "offset");
    add(k.array, array_getoffset, "getoffset");
    add(k.array, array_setoffsetcount, "offsetcount");
    add(k.array, array_getoffsetcount, "getoffsetcount");
    add(k.array, array_setsize, "size");
    add(k.array, array_getsize, "getsize");
    add(k.array, generic_clone, "object_clone");
    for (t_class *c : {k.plain, k.thread, k.offset, k.array})
        class_register(attr_syms().nobox, c);
}

// Common part of the four constructors. A null mget or mset picks the default accessor dget or
// dset; the caller then fills the fields of its subtype.
t_attribute *attr_make(t_class *c, const char *name, t_symbol *type, t_atom_long flags, method mget,
                       method mset, auto dget, auto dset) {
    // A class that could not be made shows here as null, so the public constructors return null as
    // well.
    if (!c) return nullptr;
    auto *x = static_cast<t_attribute *>(object_alloc(c));
    if (!x) return nullptr;
    x->a_name = gensym(name ? name : "");
    x->a_type = type_or_atom(type);
    x->a_flags = flags;
    x->a_get = mget ? mget : as_method(dget);
    x->a_set = mset ? mset : as_method(dset);
    return x;
}

} // namespace

// Holds the address of the symbol set once attr_syms_make has built it, and null before that.
std::atomic<const AttrSyms *> g_attr_syms{nullptr};

// The function-local static is built once even when threads race, so each of them stores the same
// address. The release order makes the finished symbols visible to whoever reads the pointer with
// acquire.
const AttrSyms &attr_syms_make() {
    static const AttrSyms s;
    g_attr_syms.store(&s, std::memory_order_release);
    return s;
}

// Makes a new object of the same class and copies everything behind the t_object header, which
// object_alloc has already set up. Pointers are copied as they are, so callers must replace those
// the original owns.
t_object *attr_clone_bytes(t_object *x) {
    t_class *c = object_class(x);
    auto *copy = c ? static_cast<t_object *>(object_alloc(c)) : nullptr;
    if (!copy) return nullptr;
    std::memcpy(reinterpret_cast<char *>(copy) + sizeof(t_object),
                reinterpret_cast<char *>(x) + sizeof(t_object), c->c_size - sizeof(t_object));
    return copy;
}

// Tells whether a pointer may be cast to t_attribute. The test of c keeps an object without a
// class from matching members that are still null before classes_init.
bool attr_isown(t_object *attr) {
    t_class *c = attr ? class_of(attr) : nullptr;
    const Classes &k = g_classes;
    return c && (c == k.offset || c == k.plain || c == k.array || c == k.thread);
}

// Calls attr_getmethod directly for the four classes here and sends "getmethod" to attributes of
// other classes, whose layout is not known.
method attr_accessor(t_object *attr, t_symbol *which) {
    if (attr_isown(attr))
        return reinterpret_cast<method>(
            attr_getmethod(reinterpret_cast<t_attribute *>(attr), which));
    return method_fromresult(object_method(attr, attr_syms().getmethod, which));
}

t_ptr_int attr_flags(t_object *attr) {
    if (attr_isown(attr)) return reinterpret_cast<t_attribute *>(attr)->a_flags;
    return reinterpret_cast<t_ptr_int>(object_method(attr, gensym("getflags")));
}

t_symbol *attr_name(t_object *attr) {
    if (attr_isown(attr))
        return static_cast<t_symbol *>(attr_getname(reinterpret_cast<t_attribute *>(attr)));
    return static_cast<t_symbol *>(object_method(attr, attr_syms().getname));
}

// True when the unfiltered default getter is in place. Those getters go through out_prepare, so
// they fill an array the caller supplies and cut the count to its size; a custom getter gives no
// such promise.
bool attr_getfillsroom(t_object *attr) {
    if (!attr_isown(attr)) return false;
    const t_attribute *a = reinterpret_cast<t_attribute *>(attr);
    return !a->a_filterget &&
           (a->a_get == as_method(plain_get) || a->a_get == as_method(offset_get) ||
            a->a_get == as_method(array_get) || a->a_get == as_method(thread_get));
}

// Reads the first element without building an array. -1 means the ordinary getter must be used,
// because of another class, a filter or a custom getter; 0 means the value is empty, and 1 that
// *first was set.
int attr_plain_readfirst(t_object *attr, t_atom *first) {
    if (class_of(attr) != g_classes.plain) return -1;
    auto *x = reinterpret_cast<t_attr_plain *>(attr);
    if (x->a.a_filterget || x->a.a_get != as_method(plain_get)) return -1;
    RegionGuard guard(plain_region(x));
    if (x->count <= 0 || !x->data) return 0;
    value_read(kind_of(x->a.a_type), x->data, first);
    return 1;
}

// The test to make before attr_offset_readfirst: right class, no filter and the default getter.
bool attr_offset_readsdirect(t_object *attr) {
    if (class_of(attr) != g_classes.offset) return false;
    const t_attribute *a = reinterpret_cast<t_attribute *>(attr);
    return !a->a_filterget && a->a_get == as_method(offset_get);
}

// Checks nothing itself: it relies on attr having passed attr_offset_readsdirect and on target
// being an object the offset belongs to.
void attr_offset_readfirst(t_object *attr, t_object *target, t_atom *first) {
    const auto *x = reinterpret_cast<t_attr_offset *>(attr);
    value_read(kind_of(x->a.a_type), field(target, x->offset), first);
}

bool attr_userallows(t_object *attr, t_symbol *question) {
    if (attr_isown(attr)) {
        // Any question other than "usercanget" is taken as the one about setting.
        t_atom_long bit =
            question == attr_syms().usercanget ? ATTR_GET_OPAQUE_USER : ATTR_SET_OPAQUE_USER;
        return !(reinterpret_cast<t_attribute *>(attr)->a_flags & bit);
    }
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(object_method(attr, question))) !=
           0;
}

// Each public constructor calls this first. call_once makes other threads wait until the classes
// are complete.
void attr_initclasses() {
    static std::once_flag once;
    std::call_once(once, classes_init);
}

// The byte size of one element, or 0 with a posted message for a type not in the list.
t_ptr_size attr_typesize(t_symbol *type) {
    size_t size = kind_size(kind_of(type));
    if (!size) post("attribute: unknown type '%s'", type ? type->s_name : "NULL");
    return size;
}

// Makes an "attribute" that starts with one zeroed element of its type; null accessors select
// plain_get and plain_set.
t_object *attribute_new(const char *name, t_symbol *type, t_atom_long flags, method mget,
                        method mset) {
    attr_initclasses();
    auto *x = reinterpret_cast<t_attr_plain *>(
        attr_make(g_classes.plain, name, type, flags, mget, mset, plain_get, plain_set));
    if (!x) return nullptr;
    x->lock = nullptr;
    x->count = 1;
    size_t size = kind_size(kind_of(x->a.a_type));
    // An unknown type has size 0, so at least one byte is requested.
    x->data = static_cast<char *>(sysmem_newptrclear(static_cast<t_ptr_int>(size ? size : 1)));
    return &x->a.a_ob;
}

// Replaces the initial element with the given atoms, or with the empty value when argc is 0. No
// region is taken, as no other thread can see the new attribute yet.
t_object *attr_plain_new(const char *name, t_symbol *type, t_atom_long flags, t_atom_long argc,
                         t_atom *argv) {
    t_object *attr = attribute_new(name, type, flags, nullptr, nullptr);
    if (attr) plain_store(reinterpret_cast<t_attr_plain *>(attr), argc, argv);
    return attr;
}

// The object itself is not needed here: the accessors add the offset to whichever object they are
// called with.
t_object *attr_offset_new(const char *name, t_symbol *type, t_atom_long flags, method mget,
                          method mset, t_ptr_int offset) {
    attr_initclasses();
    auto *x = reinterpret_cast<t_attr_offset *>(
        attr_make(g_classes.offset, name, type, flags, mget, mset, offset_get, offset_set));
    if (!x) return nullptr;
    x->offset = offset;
    return &x->a.a_ob;
}

// The offset of the count field comes before that of the elements, and both have the same type, so
// the compiler will not notice them swapped.
t_object *attr_offset_array_new(const char *name, t_symbol *type, t_atom_long size,
                                t_atom_long flags, method mget, method mset, t_ptr_int offsetcount,
                                t_ptr_int offset) {
    attr_initclasses();
    auto *x = reinterpret_cast<t_attr_array *>(
        attr_make(g_classes.array, name, type, flags, mget, mset, array_get, array_set));
    if (!x) return nullptr;
    x->offset = offset;
    // A negative size becomes 0, since the accessors use it as an upper bound for std::clamp.
    x->size = std::max<t_atom_long>(size, 0);
    x->countoffset = offsetcount;
    return &x->a.a_ob;
}

t_object *attribute_threadspecific_new(const char *name, t_symbol *type, t_atom_long flags,
                                       method mget, method mset) {
    attr_initclasses();
    auto *x = reinterpret_cast<t_attr_thread *>(
        attr_make(g_classes.thread, name, type, flags, mget, mset, thread_get, thread_set));
    if (!x) return nullptr;
    // Each attribute has its own key. The attribute is returned even if the key could not be made,
    // with key null.
    x->key = thread_key_new();
    return &x->a.a_ob;
}
