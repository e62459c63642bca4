// symbol table: interns names once so that they compare by pointer, and never frees them.
#include "vek_symbol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vek_commonsyms.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_random.h"
#include "vek_sysmem.h"
#include "runtime/host/servicehooks.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/runtime_init.h"
#include "runtime/core/symbol_internal.h"
#include "runtime/core/sysmem_internal.h"

namespace {

constexpr t_atom_ulong kStaticSlots = 1973;
constexpr size_t kMaxNameLength = 32767;
constexpr size_t kHashedChars = 8;
constexpr size_t kReuseThreshold = 10000; // given-up unique names kept before one is reused
constexpr size_t kUniqueDigits = 9;

// Names the runtime's own code uses as constants: found without touching the dynamic table.
// "vek" comes first, then "new"; the empty name comes last.
constexpr const char *kStaticNames[] = {
    "vek",
    "new",
    "int",
    "float",
    "bang",
    "list",
    "symbol",
    "anything",
    "set",
    "assist",
    "click",
    "dblclick",
    "enable",
    "update",
    "monitor",
    "in1",
    "in2",
    "in3",
    "in4",
    "in5",
    "in6",
    "in7",
    "in8",
    "in9",
    "ft1",
    "ft2",
    "ft3",
    "ft4",
    "ft5",
    "ft6",
    "ft7",
    "ft8",
    "ft9",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "free",
    "notify",
    "loadbang",
    "closebang",
    "dsp",
    "dictionary",
    "string",
    "atomarray",
    "linklist",
    "hashtab",
    "hashtab_entry",
    "nobox",
    "box",
    "obex_container",
    "attribute",
    "attr_offset",
    "attr_offset_array",
    "attribute_threadspecific",
    "attr_modified",
    "getattr",
    "setattr",
    "get",
    "getname",
    "getvalueof",
    "setvalueof",
    "getinfo",
    "info",
    "name",
    "value",
    "text",
    "type",
    "long",
    "char",
    "object",
    "pointer",
    "atom",
    "double",
    "float32",
    "float64",
    "int32",
    "objptr",
    "dumpout",
    "defer",
    "dirty",
    "clear",
    "append",
    "insert",
    "remove",
    "delete",
    "read",
    "write",
    "open",
    "close",
    "save",
    "saveas",
    "load",
    "quit",
    "print",
    "post",
    "error",
    "warning",
    "debug",
    "register",
    "unregister",
    "attach",
    "detach",
    "willfree",
    "retain",
    "release",
    "global",
    "local",
    "send",
    "receive",
    "value_changed",
    "scheduler",
    "clock",
    "qelem",
    "proxy",
    "inlet",
    "outlet",
    "dll",
    "patcher",
    "newobj",
    "newex",
    "message",
    "button",
    "toggle",
    "slider",
    "number",
    "flonum",
    "comment",
    "metro",
    "delay",
    "pack",
    "unpack",
    "makenote",
    "pipe",
    "trigger",
    "t",
    "route",
    "select",
    "sel",
    "gate",
    "switch",
    "counter",
    "prepend",
    "zl",
    "coll",
    "table",
    "funbuff",
    "bag",
    "seq",
    "mtr",
    "timer",
    "tempo",
    "line",
    "random",
    "drunk",
    "expr",
    "if",
    "loadmess",
    "thispatcher",
    "pcontrol",
    "bpatcher",
    "p",
    "vpatcher",
    "noteout",
    "notein",
    "ctlin",
    "ctlout",
    "bendin",
    "bendout",
    "pgmin",
    "pgmout",
    "midiin",
    "midiout",
    "key",
    "keyup",
    "mousestate",
    "umenu",
    "ubutton",
    "fpic",
    "panel",
    "lcd",
    "dial",
    "kslider",
    "hslider",
    "uslider",
    "rslider",
    "matrixctrl",
    "multislider",
    "preset",
    "pattr",
    "jbox",
    "jpatcher",
    "jpatchline",
    "jpatchercontroller",
    "vekapplication",
    "vekwindow",
    "#N",
    "#P",
    "#T",
    "#K",
    "#L",
    "#X",
    "#B",
    "#C",
    "#I",
    "#BP",
    "#Palette",
    "#TR",
    "#TL",
    "#TA",
    "",
};

consteval bool static_names_are_distinct() {
    for (size_t i = 0; i < std::size(kStaticNames); ++i)
        for (size_t j = i + 1; j < std::size(kStaticNames); ++j)
            if (std::string_view(kStaticNames[i]) == kStaticNames[j]) return false;
    return true;
}

// A static record placed twice would only waste a slot, but it hints at a mistake in the list.
static_assert(static_names_are_distinct(), "every static name appears once");
static_assert(std::string_view(kStaticNames[std::size(kStaticNames) - 1]).empty());
static_assert(std::size(kStaticNames) < kStaticSlots, "the static table keeps an empty slot");

// The static symbols are placed once, when the table is first used, and only read after that;
// the dynamic ones are found without a lock. The context digits are read without one too.
// A bit per length (up to 31) and pair of first characters that some static name has: a clear
// bit spares the search of the static table, whose hash is slow to compute, for most names.
class StaticFilter {
  public:
    void add(std::string_view name) { bits_[key(name) / 64] |= uint64_t{1} << key(name) % 64; }
    bool may_hold(std::string_view name) const {
        return bits_[key(name) / 64] >> key(name) % 64 & 1;
    }

  private:
    static size_t key(std::string_view name) {
        auto at = [name](size_t i) { return i < name.size() ? static_cast<size_t>(name[i]) : 0; };
        return std::min<size_t>(name.size(), 31) << 6 | ((at(0) * 31 + at(1)) & 63);
    }
    std::array<uint64_t, 32> bits_{};
};

struct SymbolTable {
    std::array<t_symbol, std::size(kStaticNames)> statics{};
    std::array<t_symbol *, kStaticSlots> staticSlots{};
    StaticFilter staticFilter;
    SymbolIndex index;
    std::atomic<uint32_t> context{'0' | '0' << 8 | '0' << 16}; // the three digits, first lowest
    std::atomic<short> useContext{0};

    SymbolTable();
};

// Inlined into every lookup: after the first use it is a test and a load.
[[gnu::always_inline]] inline SymbolTable &table() {
    static SymbolTable &t = *new SymbolTable; // never destroyed: names are made until the end
    return t;
}

struct ReuseList {
    std::mutex lock;
    std::deque<t_symbol *> names; // oldest first
};

ReuseList &reuse() {
    static ReuseList &r = *new ReuseList;
    return r;
}

std::atomic<t_atom_long> g_uniqueCounter{0};

bool same_name(const char *stored, std::string_view name) {
    return std::strncmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

void place_static(SymbolTable &t, t_symbol *s) {
    t_atom_ulong slot = symbol_static_slot(symbol_hash(s->s_name));
    while (t.staticSlots[slot])
        slot = (slot + 1) % kStaticSlots;
    t.staticSlots[slot] = s;
}

SymbolTable::SymbolTable() {
    for (size_t i = 0; i < std::size(kStaticNames); ++i) {
        statics[i].s_name = const_cast<char *>(kStaticNames[i]);
        statics[i].s_thing = nullptr;
        place_static(*this, &statics[i]);
        staticFilter.add(kStaticNames[i]);
    }
}

// The search proper, kept out of the lookups: the filter turns most names away before it.
[[gnu::noinline]] t_symbol *search_static(const SymbolTable &t, std::string_view name) {
    for (t_atom_ulong slot = symbol_static_slot(symbol_hash(name)); t.staticSlots[slot];
         slot = (slot + 1) % kStaticSlots) {
        if (same_name(t.staticSlots[slot]->s_name, name)) return t.staticSlots[slot];
    }
    return nullptr;
}

[[gnu::always_inline]] inline t_symbol *find_static(const SymbolTable &t, std::string_view name) {
    return t.staticFilter.may_hold(name) ? search_static(t, name) : nullptr;
}

// Three dashes and then no fourth one: the dashes become the context digits. The text is cut
// before the lookup, so that the same long text finds the record made the first time.
[[gnu::noinline]] std::string_view context_text(const SymbolTable &t, const char *text) {
    bool prefixed = text[1] == '-' && text[2] == '-' && text[3] != '-';
    if (!prefixed || !t.useContext.load(std::memory_order_relaxed))
        return {text, strnlen(text, kMaxNameLength)};
    thread_local std::string working;
    uint32_t digits = t.context.load(std::memory_order_relaxed);
    working = {static_cast<char>(digits), static_cast<char>(digits >> 8),
               static_cast<char>(digits >> 16)};
    working.append(text + 3, strnlen(text + 3, kMaxNameLength));
    return std::string_view(working).substr(0, kMaxNameLength);
}

// A text that begins with a dash may take the context digits; no other does.
[[gnu::always_inline]] inline std::string_view working_text(const SymbolTable &t,
                                                            const char *text) {
    if (text[0] == '-') return context_text(t, text);
    return {text, strnlen(text, kMaxNameLength)};
}

t_symbol *take_reused_name() {
    ReuseList &r = reuse();
    std::lock_guard guard(r.lock);
    if (r.names.size() <= kReuseThreshold) return nullptr;
    t_symbol *s = r.names.front();
    r.names.pop_front();
    return s;
}

bool symbol_name_less(const t_symbol *a, const t_symbol *b) {
    return std::strcmp(a->s_name, b->s_name) < 0;
}

} // namespace

t_atom_ulong symbol_hash(std::string_view text) {
    t_atom_ulong h = 1;
    for (size_t i = 0; i < text.size() && i < kHashedChars && text[i]; ++i) {
        auto c = static_cast<t_atom_ulong>(static_cast<signed char>(text[i]));
        h = (h + c) * c;
    }
    return h;
}

t_atom_ulong symbol_static_slot(t_atom_ulong hash) {
    return hash % kStaticSlots;
}

void mess_init() {
    table();
    startclass_hooks().builtin_symbols_init();
    common_symbols_init();
}

namespace {

// The symbol of the text; a new one only when make is set.
[[gnu::always_inline]] inline t_symbol *symbol_lookup(const char *text, bool make) {
    if (!text) return nullptr;
    SymbolTable &t = table();
    std::string_view name = working_text(t, text);
    if (t_symbol *s = find_static(t, name)) return s;
    return make ? t.index.intern(name) : t.index.find(name);
}

} // namespace

t_symbol *gensym(const char *text) {
    return symbol_lookup(text, true);
}

t_symbol *symbol_find(const char *text) {
    return symbol_lookup(text, false);
}

void utils_setcontext(t_atom_long n) {
    auto digit = [](t_atom_long d) { return static_cast<uint32_t>('0' + d % 10); };
    table().context.store(digit(n / 100) | digit(n / 10) << 8 | digit(n) << 16,
                          std::memory_order_relaxed);
}

short utils_usecontext(short flag) {
    return table().useContext.exchange(flag, std::memory_order_relaxed);
}

t_symbol *symbol_unique() {
    if (t_symbol *s = take_reused_name()) {
        if (runtime_debugging()) post("symbol_unique: reusing %s", s->s_name);
        return s;
    }
    t_atom_long count = ++g_uniqueCounter;
    char text[32];
    std::snprintf(text, sizeof text, "u%03d%06d", static_cast<int>(rerand() % 1000),
                  static_cast<int>(count));
    return gensym(text);
}

bool symbol_is_unique_name(const t_symbol *s) {
    if (!s || s->s_name[0] != 'u') return false;
    const char *digits = s->s_name + 1;
    size_t n = std::strspn(digits, "0123456789");
    return n == kUniqueDigits && digits[n] == '\0';
}

void symbol_unique_giveback(t_symbol *s) {
    if (!s) return;
    ReuseList &r = reuse();
    std::lock_guard guard(r.lock);
    r.names.push_back(s);
}

void symbol_unique_clear_reuse() {
    ReuseList &r = reuse();
    std::lock_guard guard(r.lock);
    r.names.clear();
}

t_errcode symbolarray_sort(t_atom_long count, t_symbol **symbols) {
    if (count < 0 || (count > 0 && !symbols)) return VEK_ERR_GENERIC;
    if (std::find(symbols, symbols + count, nullptr) != symbols + count) return VEK_ERR_GENERIC;
    std::sort(symbols, symbols + count, symbol_name_less);
    return VEK_ERR_NONE;
}

namespace {

// The deferred halves: the name travels as the selector, so nothing is copied.
void symbol_errornow(void *x, t_symbol *s, short, t_atom *) {
    object_error(static_cast<t_object *>(x), "%s", s->s_name);
}

void symbol_postnow(void *x, t_symbol *s, short, t_atom *) {
    object_post(static_cast<t_object *>(x), "%s", s->s_name);
}

} // namespace

void error_sym(void *x, t_symbol *s) {
    if (s) defer_medium(x, as_method(symbol_errornow), s, 0, nullptr);
}

void post_sym(void *x, t_symbol *s) {
    if (s) defer_medium(x, as_method(symbol_postnow), s, 0, nullptr);
}

t_atom_long symbol_poststats() {
    post("%ld static symbols", static_cast<long>(kStaticSlots));
    return static_cast<t_atom_long>(kStaticSlots + table().index.count());
}
