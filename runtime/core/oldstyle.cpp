// old-style classes: definitions built from a setup call and one call per method, completed
// into a class whose method table is its identifier; and the quit tasks.
#include "vek_oldstyle.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/oldstyle_internal.h"
#include "runtime/runtime_init.h"
#include "vek_class.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Entry flags of the "filevolume" extra: never freed by the table.
constexpr t_atom_long kEntryKeep = 2;
// The object-creator's methods that may name a built-in class start at this index.
constexpr t_atom_long kCreatorFirstMethod = 4;

// One definition in progress; definitions nest while a plug-in's main defines classes.
struct SetupRecord {
    // Methods in the order they were added; table_make copies them in the same order behind the
    // table's header entry.
    std::vector<t_messlist> entries;
    t_class built{};
    std::vector<t_symbol *> aliases;
    t_messlist *entry = nullptr; // names the class in its first field
    short path = 0;
    t_symbol *filename = nullptr;
    // Where the finished method table is stored for the plug-in, unless setup_end is given an
    // address of its own.
    t_oldclass *ident = nullptr;
    t_messlist ctor{};
    bool defined = false; // setup was called
    // Set when setup turns the definition down; setup_end then drops the record without building
    // or looking up a class.
    bool refused = false;
    SetupRecord *previous = nullptr;
};

// Definitions run on the main thread only.
SetupRecord *g_top = nullptr;

struct QuitTask {
    QuitTask *next;
    method fun;
    void *arg;
};

// Tasks may be installed from any thread (a worker pool starts on its first use), so the list
// has a lock; tasks run outside it.
std::mutex g_quitlock;
QuitTask *g_quittasks = nullptr;

t_symbol *sym_sendbox() {
    static t_symbol *s = gensym("sendbox");
    return s;
}

// With no definition open, or without a selector, the method is dropped silently. The type list
// starts out zeroed before entry_settypes fills it from the n types.
void record_append(t_symbol *selector, method f, const int *types, int n) {
    if (!g_top || !selector) return;
    t_messlist e{selector, f, {}};
    entry_settypes(&e, types, n);
    g_top->entries.push_back(e);
}

// An inlet number out of range is reported and then treated as 1, so the method is still added,
// under the first inlet's selector. Prefix "in" with n = 3 gives "in3"; the buffer has room for
// one digit only.
t_symbol *inlet_selector(const char *prefix, short n) {
    if (n < 1 || n > kInletsMax) {
        error("inlet method out of range");
        n = 1;
    }
    char name[4] = {prefix[0], prefix[1], static_cast<char>('0' + n), 0};
    return gensym(name);
}

// The class has to outlive the setup record, which record_pop deletes, so it moves to a block of
// its own. A failed allocation is tried once more before null is returned.
t_class *class_copyout(const t_class &built) {
    auto *c = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (!c) c = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (c) *c = built;
    return c;
}

t_messlist *entry_copy(const t_messlist &e) {
    auto *copy = static_cast<t_messlist *>(sysmem_newptr(sizeof(t_messlist)));
    if (copy) *copy = e;
    return copy;
}

// Header {class, 0, tag 0}, the entries, "sendbox", then the terminator.
t_messlist *table_make(t_class *c, const std::vector<t_messlist> &entries) {
    // Counts the methods plus "sendbox"; the block adds two more entries, for header and
    // terminator. With 3 methods count is 4 and the block has 6 entries: header at 0, methods at 1
    // to 3, "sendbox" at 4, and the cleared entry 5 as terminator.
    size_t count = entries.size() + 1;
    auto *table = static_cast<t_messlist *>(sysmem_newptrclear((count + 2) * sizeof(t_messlist)));
    if (!table) return nullptr;
    // The class pointer travels in the symbol field of the header; newobject and class_noinlet
    // cast it back from ident[0].
    table[0].m_sym = reinterpret_cast<t_symbol *>(c);
    for (size_t i = 0; i < entries.size(); ++i)
        table[i + 1] = entries[i];
    const int listargs = ATOM_LISTARGS;
    table[count] = t_messlist{sym_sendbox(), class_sendbox_method(), {}};
    entry_settypes(&table[count], &listargs, 1);
    return table;
}

// A built-in class named like one of the object-creator's methods takes that method as its
// constructor (the last match counts).
void take_creator_entry(t_class *c) {
    t_class *creator = class_of(objectcreator_get());
    if (!creator || !creator->c_messlist) return;
    const t_messlist *match = nullptr;
    // The scan stops at the first entry without a selector, even if c_messcount reaches further.
    // It does not stop at a match, so a later entry of the same name replaces an earlier one.
    for (t_atom_long i = kCreatorFirstMethod; i < creator->c_messcount; ++i) {
        const t_messlist &e = creator->c_messlist[i];
        if (!e.m_sym) break;
        if (e.m_sym == c->c_sym) match = &e;
    }
    if (!match) return;
    c->c_flags |= CLASS_FLAG_BOX;
    t_messlist *copy = entry_copy(*match);
    if (!copy) return;
    // Without a constructor of its own the class has c_newmess pointing at the method table
    // itself, which stays in use and must not be freed here.
    if (c->c_newmess != c->c_messlist) sysmem_freeptr(c->c_newmess); // the set-up's own copy
    c->c_newmess = copy;
}

// Makes, names and registers the class of a definition; null when it cannot be made.
t_class *record_complete(SetupRecord &r, t_oldclass *place) {
    // The class is copied out first because the table's header needs its final address. On failure
    // nothing is registered and the plug-in's variable keeps its old value, since the table is
    // stored there only once both blocks exist.
    t_class *c = class_copyout(r.built);
    if (!c) {
        postbug("extern class install: out of memory");
        return nullptr;
    }
    t_messlist *table = table_make(c, r.entries);
    c->c_newmess = r.ctor.m_fun ? entry_copy(r.ctor) : nullptr;
    if (!table) {
        sysmem_freeptr(c->c_newmess);
        sysmem_freeptr(c);
        return nullptr;
    }
    *place = table;
    c->c_messlist = table;
    // The 3 are the header, "sendbox" and the terminator, so this equals the number of entries
    // table_make allocated: 3 methods give 6.
    c->c_messcount = static_cast<t_atom_long>(r.entries.size()) + 3;
    // Keeps c_newmess from being null when there is no constructor copy. The header entry has no
    // function, so object_new finds m_fun null and returns null instead of calling anything.
    if (!c->c_newmess) c->c_newmess = table;
    // The path number itself is stored in the pointer, not the address of an object; the keep flag
    // stops the table from freeing it as one.
    class_extra_storeflags(c, gensym("filevolume"),
                           reinterpret_cast<t_object *>(static_cast<t_ptr_int>(r.path)),
                           kEntryKeep);
    if (r.path != 0) {
        c->c_flags |= CLASS_FLAG_BOX;
        // Adds to the aliases of the record on top of the stack, so it has to run before setup_end
        // registers them and pops the record.
        class_aliasfilename(r.filename ? r.filename->s_name : c->c_sym->s_name, c->c_sym->s_name);
    } else {
        take_creator_entry(c);
    }
    class_register(gensym((c->c_flags & CLASS_FLAG_BOX) ? "box" : "nobox"), c);
    return c;
}

// The class a plug-in registered itself: by its file name without suffix, else by the class
// name the loader asked for. Looked up without loading anything.
t_class *record_findregistered(const SetupRecord &r) {
    // The file name is tried first; the name in the loader's entry counts only if there is no file
    // name or no class is found under it.
    t_symbol *box = gensym("box");
    if (r.filename)
        if (t_class *c = class_findregistered(box, class_stripsuffix(r.filename), false)) return c;
    if (r.entry && r.entry->m_sym) return class_findregistered(box, r.entry->m_sym, false);
    return nullptr;
}

// The class's own name is skipped, compared as a symbol pointer. The list is emptied afterwards,
// so a second call would add no alias twice.
void record_registeraliases(SetupRecord &r, t_class *c) {
    if (c->c_filename) classloading_hooks().nametab_aliasfile(c->c_filename);
    for (t_symbol *name : r.aliases)
        if (name != c->c_sym) class_alias(c, name);
    r.aliases.clear();
}

// Needs an open definition: g_top is read without a test, which setup_end makes beforehand.
void record_pop() {
    SetupRecord *r = g_top;
    g_top = r->previous;
    delete r;
}

} // namespace

// Each call needs its setup_end; until then the new record hides the enclosing definition, and the
// add calls go to the new one.
void setup_begin(t_messlist *entry, short path, t_symbol *filename, void *) {
    auto *r = new SetupRecord;
    r->entries.reserve(10);
    r->entry = entry;
    r->path = path;
    r->filename = filename;
    r->previous = g_top;
    g_top = r;
}

// An address passed here wins over the one given to setup. With an address and a setup call the
// class is built; with no address at all, a class the plug-in registered itself is looked up. An
// address without a setup call yields nothing. The record is popped in every case, and the result
// is VEK_ERR_NONE even if no class was made.
t_errcode setup_end(t_oldclass *ident, t_atom_long) {
    SetupRecord *r = g_top;
    if (!r) return VEK_ERR_NONE;
    t_oldclass *place = ident ? ident : r->ident;
    t_class *c = nullptr;
    if (!r->refused && place && r->defined)
        c = record_complete(*r, place);
    else if (!r->refused && !place)
        c = record_findregistered(*r);
    if (c) record_registeraliases(*r, c);
    record_pop();
    return VEK_ERR_NONE;
}

void setup_setbox() {
    if (g_top) g_top->built.c_flags |= CLASS_FLAG_BOX;
}

bool setup_current(t_symbol **filename, short *path) {
    if (!g_top) return false;
    if (filename) *filename = g_top->filename;
    if (path) *path = g_top->path;
    return true;
}

// Compares twice: a file name equal to the class name as it stands, or once its suffix is
// stripped, needs no alias.
void class_aliasfilename(const char *filename, const char *classname) {
    if (!g_top || !filename || !classname || std::strcmp(filename, classname) == 0) return;
    t_symbol *stripped = class_stripsuffix(gensym(filename));
    if (std::strcmp(stripped->s_name, classname) != 0) g_top->aliases.push_back(stripped);
}

void setup(t_oldclass *ident, method makefun, method freefun, short size, method menufun,
           short type, ...) {
    SetupRecord *r = g_top;
    if (!r || !r->entry || !r->entry->m_sym) {
        postbug("extern class install: no newmess defined");
        return;
    }
    t_symbol *name = r->entry->m_sym;
    // Refusing only marks the record: the plug-in's main goes on running, its later add calls are
    // still collected, and setup_end discards them.
    if (menufun) {
        error("%s: old user interface objects not supported", name->s_name);
        r->refused = true;
        return;
    }
    int types[kConstructorTypesMax];
    va_list ap;
    va_start(ap, type);
    int n = read_types(types, kConstructorTypesMax, type, ap);
    va_end(ap);
    // The fields are overwritten, not merged, so names set by class_setname before this call are
    // lost.
    r->built.c_sym = name;
    r->built.c_filename = r->filename ? r->filename : name;
    r->built.c_freefun = freefun;
    r->built.c_size = size;
    r->built.c_flags = CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES;
    r->ctor = t_messlist{name, makefun, {}};
    entry_settypes(&r->ctor, types, n);
    r->ident = ident;
    r->defined = true;
}

void addmess(method f, const char *selector, short type, ...) {
    int types[kMethodTypesMax];
    va_list ap;
    va_start(ap, type);
    int n = read_types(types, kMethodTypesMax, type, ap);
    va_end(ap);
    record_append(selector ? gensym(selector) : nullptr, f, types, n);
}

void addbang(method f) {
    record_append(gensym("bang"), f, nullptr, 0);
}

void addint(method f) {
    const int types[] = {ATOM_LONG};
    record_append(gensym("int"), f, types, 1);
}

void addfloat(method f) {
    const int types[] = {ATOM_FLOAT};
    record_append(gensym("float"), f, types, 1);
}

void addinx(method f, short n) {
    const int types[] = {ATOM_LONG};
    record_append(inlet_selector("in", n), f, types, 1);
}

void addftx(method f, short n) {
    const int types[] = {ATOM_FLOAT};
    record_append(inlet_selector("ft", n), f, types, 1);
}

// Takes the name as given, suffix included; one equal to the class name is sorted out in
// record_registeraliases.
void alias(const char *name) {
    if (g_top && name) g_top->aliases.push_back(gensym(name));
}

// Has to follow setup, which writes both names itself. The constructor entry is renamed along with
// the class so that the two agree; either argument may be null to leave that name alone.
void class_setname(const char *classname, const char *filename) {
    if (!g_top) return;
    if (classname) {
        g_top->built.c_sym = gensym(classname);
        g_top->ctor.m_sym = g_top->built.c_sym;
    }
    if (filename) g_top->built.c_filename = gensym(filename);
}

// Works once setup_end has stored the table in ident, because the class is reached through the
// table's header.
void class_noinlet(t_oldclass ident) {
    if (!ident) return;
    if (auto *c = reinterpret_cast<t_class *>(ident[0].m_sym)) c->c_noinlet = 1;
}

// New tasks go to the front, so the last one installed runs first. If memory runs out the task is
// dropped without a report.
void quittask_install(method f, void *arg) {
    auto *task = static_cast<QuitTask *>(sysmem_newptr(sizeof(QuitTask)));
    if (!task) return;
    std::lock_guard<std::mutex> guard(g_quitlock);
    *task = QuitTask{g_quittasks, f, arg};
    g_quittasks = task;
}

namespace {

// Removes at most one task, the most recently installed match; a task installed twice stays once.
// Walking the links rather than the nodes lets the head be unlinked like any other.
template <typename Match> void quittask_removeif(Match match) {
    std::lock_guard<std::mutex> guard(g_quitlock);
    for (QuitTask **slot = &g_quittasks; *slot; slot = &(*slot)->next) {
        if (!match(**slot)) continue;
        QuitTask *task = *slot;
        *slot = task->next;
        sysmem_freeptr(task);
        return;
    }
}

// The task leaves the list before it runs, so a removal during its run cannot free it under the
// caller.
QuitTask *quittask_takefirst() {
    std::lock_guard<std::mutex> guard(g_quitlock);
    QuitTask *task = g_quittasks;
    if (task) g_quittasks = task->next;
    return task;
}

} // namespace

void quittask_remove(method f) {
    quittask_removeif([f](const QuitTask &t) { return t.fun == f; });
}

void quittask_remove2(method f, void *arg) {
    quittask_removeif([f, arg](const QuitTask &t) { return t.fun == f && t.arg == arg; });
}

// Takes one task at a time rather than a copy of the list, so a task installed by a running one is
// run too, ahead of the older ones.
void quittask_runall() {
    while (QuitTask *task = quittask_takefirst()) {
        task->fun(task->arg);
        sysmem_freeptr(task);
    }
}
