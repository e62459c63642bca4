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
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/runtime_init.h"
#include "runtime/core/symbol_internal.h"
#include "runtime/core/sysmem_internal.h"

namespace {

constexpr t_atom_ulong kStaticSlots = 1973;
constexpr size_t kChainHeads = 32768;
constexpr t_atom_ulong kChainsUsed = 32749;
constexpr size_t kRecordsPerBlock = 160;
constexpr size_t kPoolBytes = 32768;
constexpr size_t kMaxNameLength = kPoolBytes - 1;
constexpr size_t kHashedChars = 8;
constexpr size_t kContextDigits = 3;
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

struct DynamicSymbol {
    t_symbol sym;
    DynamicSymbol *next; // next record of the same chain
};

// The dynamic symbols by a hash of their whole name, open addressed and at most half full: the
// chains hash only the first characters, so names that share them (numbered names) would make
// one long chain.
struct NameIndex {
    std::vector<t_symbol *> slots;
    size_t used = 0;
};

struct SymbolTable {
    std::mutex lock;
    bool built = false;
    std::array<t_symbol, std::size(kStaticNames)> statics{};
    std::array<t_symbol *, kStaticSlots> staticSlots{};
    std::array<DynamicSymbol *, kChainHeads> chains{};
    NameIndex index;
    DynamicSymbol *block = nullptr;
    size_t blockUsed = kRecordsPerBlock;
    char *pool = nullptr;
    size_t poolUsed = kPoolBytes;
    char context[kContextDigits] = {'0', '0', '0'};
    short useContext = 0;
    std::string working; // context-prefixed text, used under the lock
};

SymbolTable &table() {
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

void build_static_table(SymbolTable &t) {
    if (t.built) return;
    for (size_t i = 0; i < std::size(kStaticNames); ++i) {
        t.statics[i].s_name = const_cast<char *>(kStaticNames[i]);
        t.statics[i].s_thing = nullptr;
        place_static(t, &t.statics[i]);
    }
    t.built = true;
}

t_symbol *find_static(const SymbolTable &t, std::string_view name, t_atom_ulong hash) {
    for (t_atom_ulong slot = symbol_static_slot(hash); t.staticSlots[slot];
         slot = (slot + 1) % kStaticSlots) {
        if (same_name(t.staticSlots[slot]->s_name, name)) return t.staticSlots[slot];
    }
    return nullptr;
}

constexpr size_t kIndexFirstSlots = 1 << 15;

size_t whole_hash(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

// The slot of the name, or the empty slot where it would go.
size_t index_slot(const NameIndex &x, std::string_view name) {
    size_t mask = x.slots.size() - 1;
    size_t slot = whole_hash(name) & mask;
    while (x.slots[slot] && !same_name(x.slots[slot]->s_name, name))
        slot = (slot + 1) & mask;
    return slot;
}

t_symbol *find_dynamic(const SymbolTable &t, std::string_view name) {
    return t.index.slots.empty() ? nullptr : t.index.slots[index_slot(t.index, name)];
}

void index_grow(NameIndex &x) {
    std::vector<t_symbol *> old(std::max(kIndexFirstSlots, x.slots.size() * 2), nullptr);
    old.swap(x.slots);
    for (t_symbol *s : old)
        if (s) x.slots[index_slot(x, s->s_name)] = s;
}

void index_add(NameIndex &x, t_symbol *s) {
    if ((x.used + 1) * 2 > x.slots.size()) index_grow(x);
    x.slots[index_slot(x, s->s_name)] = s;
    ++x.used;
}

bool reserve_record(SymbolTable &t) {
    if (t.blockUsed < kRecordsPerBlock) return true;
    auto *block =
        static_cast<DynamicSymbol *>(sysmem_newptr(kRecordsPerBlock * sizeof(DynamicSymbol)));
    if (!block) return false;
    t.block = block;
    t.blockUsed = 0;
    return true;
}

// The rest of a pool too small for the name is abandoned.
bool reserve_text(SymbolTable &t, size_t bytes) {
    if (kPoolBytes - t.poolUsed >= bytes) return true;
    char *pool = static_cast<char *>(sysmem_newptr(kPoolBytes));
    if (!pool) return false;
    t.pool = pool;
    t.poolUsed = 0;
    return true;
}

t_symbol *make_symbol(SymbolTable &t, std::string_view name, t_atom_ulong hash) {
    // The table's blocks stay for good: never cut from a carving scope's blocks.
    sysmem_carve_pause(true);
    bool reserved = reserve_record(t) && reserve_text(t, name.size() + 1);
    sysmem_carve_pause(false);
    if (!reserved) return nullptr;
    char *text = t.pool + t.poolUsed;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    t.poolUsed += name.size() + 1;
    DynamicSymbol *d = &t.block[t.blockUsed++];
    d->sym.s_name = text;
    d->sym.s_thing = nullptr;
    DynamicSymbol *&head = t.chains[symbol_chain(hash)];
    d->next = head;
    head = d;
    index_add(t.index, &d->sym);
    return &d->sym;
}

// Three dashes and then no fourth one: the dashes become the context digits.
std::string_view working_text(SymbolTable &t, const char *text) {
    std::string_view name = text;
    if (t.useContext && name.starts_with("---") && text[3] != '-') {
        t.working.assign(t.context, kContextDigits);
        t.working.append(name.substr(3));
        name = t.working;
    }
    // Cut before the lookup, so that the same long text finds the record made the first time.
    return name.substr(0, kMaxNameLength);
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

t_atom_ulong symbol_chain(t_atom_ulong hash) {
    return hash % kChainsUsed;
}

void mess_init() {
    {
        SymbolTable &t = table();
        std::lock_guard guard(t.lock);
        build_static_table(t);
    }
    common_symbols_init();
}

namespace {

// The symbol of the text; a new one only when make is set.
t_symbol *symbol_lookup(const char *text, bool make) {
    if (!text) return nullptr;
    SymbolTable &t = table();
    std::lock_guard guard(t.lock);
    build_static_table(t);
    std::string_view name = working_text(t, text);
    t_atom_ulong hash = symbol_hash(name);
    if (t_symbol *s = find_static(t, name, hash)) return s;
    if (t_symbol *s = find_dynamic(t, name)) return s;
    return make ? make_symbol(t, name, hash) : nullptr;
}

} // namespace

t_symbol *gensym(const char *text) {
    return symbol_lookup(text, true);
}

t_symbol *symbol_find(const char *text) {
    return symbol_lookup(text, false);
}

void utils_setcontext(t_atom_long n) {
    SymbolTable &t = table();
    std::lock_guard guard(t.lock);
    t.context[0] = static_cast<char>('0' + n / 100 % 10);
    t.context[1] = static_cast<char>('0' + n / 10 % 10);
    t.context[2] = static_cast<char>('0' + n % 10);
}

short utils_usecontext(short flag) {
    SymbolTable &t = table();
    std::lock_guard guard(t.lock);
    short previous = t.useContext;
    t.useContext = flag;
    return previous;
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
    SymbolTable &t = table();
    std::lock_guard guard(t.lock);
    t_atom_long dynamic = 0;
    for (const DynamicSymbol *head : t.chains)
        for (const DynamicSymbol *d = head; d; d = d->next)
            ++dynamic;
    return static_cast<t_atom_long>(kStaticSlots) + dynamic;
}
