// querykind: the canned queries of the file database, objects of class "querykind" that run a
// fixed statement on the file database's engine and answer file names with their role names.
#include "storage/filedb/querykind.h"

#include <cstring>
#include <mutex>

#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "storage/filedb/filedb_internal.h"
#include "storage/filedb/querykind_internal.h"
#include "storage/filedb/sqldb.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Written once inside querykind_initclass; querykind_new calls that before reading it.
t_class *g_class = nullptr;

// The shape of a kind's statement. Role reads the objects table by a bound role name. Tag reads
// metadata for patchers carrying a tag. Intersect also demands the tag "abstraction".
// CodeGenerator demands the tag "zif" instead and does not restrict the role.
enum class Form { Role, Tag, Intersect, CodeGenerator };

// One canned query. The label is the text handed to translation, and separator is used by
// Form::Tag alone; the other forms have theirs fixed in the code.
struct KindRow {
    const char *name;
    const char *label;
    Form form;
    const char *tag; // the role name for Form::Role
    const char *separator;
};

// Separators between the clauses of the multi-line statements, as the statements were written.
constexpr const char *kSpace = " ";
// The separators change only the text of a statement, not its answer, since SQL treats any run of
// blanks alike.
constexpr const char *kFiveTabs = " \t\t\t\t\t";
constexpr const char *kFourTabs = " \t\t\t\t   ";

// The order of the rows is the order in which querykind_getlist hands out the kinds. Names must be
// unique, because findrow stops at the first match.
constexpr KindRow kKinds[] = {
    {"patcher", "Patchers", Form::Role, "patcher", kFourTabs},
    {"bpatchers", "Bpatchers", Form::Tag, "bpatcher", kFiveTabs},
    {"abstractions", "Abstractions", Form::Tag, "abstraction", kFourTabs},
    {"pfft_abstractions", "pfft~ Abstractions", Form::Tag, "pfft", kFourTabs},
    {"poly_abstractions", "poly~ Abstractions", Form::Tag, "poly", kFourTabs},
    {"midi_abstractions", "MIDI Abstractions", Form::Intersect, "midi", kSpace},
    {"xol_abstractions", "Audio Abstractions", Form::Intersect, "xol", kSpace},
    {"qom_abstractions", "Vantel Abstractions", Form::Intersect, "vantel", kSpace},
    {"dsp_zif", "zif~ Patchers", Form::CodeGenerator, "dsp", kSpace},
    {"qom_zif", "qom.zif Patchers", Form::CodeGenerator, "vantel", kSpace},
};

constexpr const char *kSelectMetadata = "SELECT DISTINCT name, rolename FROM metadata";
constexpr const char *kSelectObjects = "SELECT DISTINCT name, rolename FROM objects";
// These are inner joins: an entry without a matching object, file or role drops out of the answer.
constexpr const char *kJoinObjects = "JOIN objects ON metadata.object_id_ext = objects.object_id";
constexpr const char *kJoinFiles = "JOIN files ON objects.file_id_ext = files.file_id";
constexpr const char *kJoinRoles = "JOIN roles ON objects.role_id_ext = roles.role_id";
// Clauses ending in AND need another condition after them, so their order in statement() matters.
constexpr const char *kWhereShown = "WHERE flags < 8 AND";
constexpr const char *kPatcherRole =
    "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND";
constexpr const char *kBoundRole =
    "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND";
// A row with validity -1 and flags 1 is left out, but with flags 3 it stays, because bit 2
// overrides validity.
constexpr const char *kValid = "((validity > 0) OR flags & 2)";
constexpr const char *kOrder = "ORDER BY name ASC";

// Puts the separator between clauses only, with none at either end.
std::string joined(std::initializer_list<std::string> clauses, const char *separator) {
    std::string out;
    for (const std::string &clause : clauses)
        out += (out.empty() ? "" : separator) + clause;
    return out;
}

// The tag goes into the text unescaped, so it must hold no quote; it comes from the fixed table.
// Without wildcards LIKE compares the whole value, ignoring ASCII case: "midi" matches "MIDI" but
// not "midi2".
std::string tagclause(const char *tag, bool more) {
    return std::string("class = 'tag' AND data LIKE '") + tag + (more ? "' AND" : "'");
}

// The second half of the two-part statements: every object carrying the tag.
std::string intersected(const char *tag) {
    // SQL allows a compound statement one ORDER BY, after its last part, so the first halves in
    // statement() end without one. INTERSECT compares name and role name, not object ids.
    return joined({"INTERSECT", kSelectMetadata, kJoinObjects, kJoinFiles, kJoinRoles,
                   std::string("WHERE ") + tagclause(tag, false), kOrder},
                  kSpace);
}

std::string statement(const KindRow &row) {
    switch (row.form) {
    case Form::Role: return querykind_rolestatement();
    case Form::Tag:
        return joined({kSelectMetadata, kJoinObjects, kJoinFiles, kJoinRoles, kWhereShown,
                       kPatcherRole, tagclause(row.tag, true), kValid, kOrder},
                      row.separator);
    case Form::Intersect:
        return joined({kSelectMetadata, kJoinObjects, kJoinFiles, kJoinRoles, kWhereShown,
                       kPatcherRole, tagclause(row.tag, true), kValid, intersected("abstraction")},
                      kSpace);
    case Form::CodeGenerator:
        return joined({kSelectMetadata, kJoinObjects, kJoinFiles, kJoinRoles, kWhereShown,
                       tagclause(row.tag, true), kValid, intersected("zif")},
                      kSpace);
    }
    return {};
}

// Exact and case-sensitive. name must not be null.
const KindRow *findrow(const char *name) {
    for (const KindRow &row : kKinds)
        if (!std::strcmp(row.name, name)) return &row;
    return nullptr;
}

// The rowset is chosen by the bound value, so a role name may contain quotes. Passing the
// statement through "%s" keeps it from being read as a format.
t_errcode runrole(t_object **result, const char *rolename) {
    return db_querybound(result, {rolename}, "%s", querykind_rolestatement().c_str());
}

// The query of every kind: its statement, or the query by role for the role kind.
t_errcode query_canned(t_querykind *x, t_object **result) {
    // The row is found through the object's own name, so an object made with this function but a
    // name outside the table answers with an error.
    const KindRow *row = findrow(x->name->s_name);
    if (!row) return VEK_ERR_GENERIC;
    if (row->form == Form::Role) return runrole(result, row->tag);
    return db_query(result, "%s", statement(*row).c_str());
}

// Callers ask only for a count above zero. The array is cleared sysmem memory, to be released with
// sysmem_freeptr.
t_symbol **newsymbols(t_atom_long count) {
    return static_cast<t_symbol **>(sysmem_newptrclear(sizeof(t_symbol *) * count));
}

t_symbol *valuesym(t_object *result, t_atom_long record, t_atom_long column) {
    const char *text = sqlresult_value(result, record, column);
    return gensym(text ? text : "");
}

// Answers through its out parameters and always returns null. Arrays are filled only when names is
// given; roles is optional. An error, a missing engine or an empty result gives count 0 and null
// arrays.
void *querykind_execute(t_querykind *x, t_atom_long *count, t_symbol ***names, t_symbol ***roles) {
    t_object *result = nullptr;
    t_errcode e = db_engine() && x->query ? x->query(x, &result) : VEK_ERR_GENERIC;
    t_atom_long n = e == VEK_ERR_NONE ? sqlresult_numrecords(result) : 0;
    t_symbol **outnames = n > 0 && names ? newsymbols(n) : nullptr;
    t_symbol **outroles = n > 0 && roles ? newsymbols(n) : nullptr;
    if (n > 0 && (!outnames || (roles && !outroles))) n = 0; // no memory: nothing answered
    for (t_atom_long i = 0; i < n; ++i) {
        outnames[i] = valuesym(result, i, 0);
        if (outroles) outroles[i] = valuesym(result, i, 1);
    }
    // One array may have been allocated when the other was not, so both are released.
    if (n == 0) {
        sysmem_freeptr(outnames);
        sysmem_freeptr(outroles);
        outnames = outroles = nullptr;
    }
    if (count) *count = n;
    if (names) *names = outnames;
    if (roles) *roles = outroles;
    // The names outlive the result because gensym interned them as symbols.
    if (result) object_free(result);
    return nullptr;
}

void *querykind_getlabel(t_querykind *x, t_symbol **label) {
    if (label) *label = x->label;
    return nullptr;
}

} // namespace

std::string querykind_statement(const char *name) {
    const KindRow *row = name ? findrow(name) : nullptr;
    return row ? statement(*row) : std::string();
}

std::string querykind_rolestatement() {
    return joined({kSelectObjects, kJoinFiles, kJoinRoles, kWhereShown, kBoundRole, kValid, kOrder},
                  kFourTabs);
}

// call_once lets several threads ask for the class while it is registered only once.
void querykind_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("querykind", nullptr, nullptr, sizeof(t_querykind), nullptr, 0);
        class_addmethod(c, as_method(querykind_execute), "execute", ATOM_CCALL, 0);
        class_addmethod(c, as_method(querykind_getlabel), "getlabel", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_fn query) {
    querykind_initclass();
    auto *x = static_cast<t_querykind *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->name = name;
    x->label = label;
    x->query = query;
    return x;
}

void querykind_getlist(t_linklist **list) {
    if (!list) return;
    *list = linklist_new();
    // *list is already set here, so without an engine the caller gets an empty list rather than
    // null.
    if (!*list || !db_engine()) return;
    for (const KindRow &row : kKinds)
        if (t_querykind *kind = querykind_new(
                gensym(row.name), translation_hooks().gensym_tr(row.label), query_canned))
            linklist_append(*list, kind);
}

// With kind set, "bpatchers" runs its tag statement and "patcher" the role query bound to
// "patcher". With kind 0, "bpatchers" is looked up as a role name. A null rolename counts as an
// empty one.
t_errcode querykind_queryrole(t_object **result, const char *rolename, t_atom_long kind) {
    if (result) *result = nullptr;
    if (!db_engine()) return VEK_ERR_GENERIC;
    if (!rolename) rolename = "";
    const KindRow *row = kind ? findrow(rolename) : nullptr;
    if (row && row->form != Form::Role) return db_query(result, "%s", statement(*row).c_str());
    return runrole(result, row ? row->tag : rolename);
}
