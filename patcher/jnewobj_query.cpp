// the object box's completion: what the caret is completing in typed text, the class names of a
// namespace of its own, and the statements sent to the file database's query object with the
// pattern bound as a parameter, never written into the SQL text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/jnewobj.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/servicehooks.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/object.h"
#include "runtime/host/symbol.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A namespace's listing stops at this many names.
constexpr size_t kListMax = 1021;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

bool begins(const char *name, const char *pattern) {
    return std::strncmp(name, pattern, std::strlen(pattern)) == 0;
}

bool same_nocase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

bool contains_nocase(const char *text, const char *pattern) {
    const size_t n = std::strlen(pattern);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < n && text[i] && same_nocase(text[i], pattern[i]))
            ++i;
        if (i == n) return true;
    }
    return false;
}

// Whether a registered class name is offered: mode 0 it begins with the pattern, mode 1 it holds
// the pattern (two characters or more) elsewhere, mode 2 its catalogue description holds the
// pattern, ignoring case, while the name holds it nowhere.
bool class_offered(t_symbol *s, const char *pattern, t_atom_long mode) {
    const char *name = s->s_name;
    if (mode == 0) return begins(name, pattern);
    if (std::strlen(pattern) < 2 || begins(name, pattern)) return false;
    const bool inside = std::strstr(name, pattern) != nullptr;
    if (mode == 1) return inside;
    if (inside || !*pattern) return false;
    const char *description = jnewobj_completionhooks().description(s);
    return description && contains_nocase(description, pattern);
}

// The built-in names the object-creator makes (its method table, less the fallback "anything").
void add_creatornames(std::vector<t_symbol *> &names, const char *pattern, t_atom_long mode) {
    const t_class *c = class_of(objectcreator_get());
    if (!c || !c->c_messlist) return;
    for (const t_messlist *e = c->c_messlist + 1; e->m_sym && names.size() < kListMax; ++e)
        if (e->m_sym != JSYM("anything") && class_offered(e->m_sym, pattern, mode))
            names.push_back(e->m_sym);
}

// The registered class names of a namespace (in "box" with the object-creator's) that the mode
// offers for the pattern, sorted.
std::vector<JnewobjMatch> list_namespace(t_symbol *ns, const char *pattern, t_atom_long mode) {
    std::vector<JnewobjMatch> out;
    t_hashtab *table = class_namespace_table(ns, false);
    if (!table) return out;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(table, &n, &keys) != VEK_ERR_NONE || !keys) return out;
    std::vector<t_symbol *> names;
    for (t_atom_long i = 0; i < n && names.size() < kListMax; ++i)
        if (class_offered(keys[i], pattern, mode)) names.push_back(keys[i]);
    sysmem_freeptr(keys);
    if (ns == JSYM("box")) add_creatornames(names, pattern, mode);
    if (!names.empty()) symbolarray_sort(static_cast<t_atom_long>(names.size()), names.data());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (t_symbol *s : names)
        out.push_back({s, JSYM("object")});
    return out;
}

const char *no_description(t_symbol *) {
    return nullptr;
}

// The query object of class "ezquery", made once it can be (a plug-in supplies the class).
t_object *query_object() {
    static t_object *query = nullptr;
    if (!query && class_findbyname_casefree(JSYM("box"), JSYM("ezquery")))
        query = static_cast<t_object *>(object_new(JSYM("box"), JSYM("ezquery")));
    return query;
}

t_symbol *symbol_of(const t_atom &a) {
    return a.a_type == ATOM_SYM && a.a_value.w_sym ? a.a_value.w_sym : JSYM("");
}

// The records of a query result: name and role of each.
std::vector<JnewobjMatch> read_result(t_object *result) {
    std::vector<JnewobjMatch> out;
    if (!object_method(result, JSYM("getsize"))) return out;
    t_atom_long n = 0;
    t_atom *records = nullptr;
    object_method(result, JSYM("getatoms"), &n, &records);
    for (t_atom_long i = 0; records && i < n; ++i) {
        if (records[i].a_type != ATOM_OBJ || !records[i].a_value.w_obj) continue;
        t_object *record = records[i].a_value.w_obj;
        t_atom name, role;
        atom_setsym(&name, JSYM(""));
        atom_setsym(&role, JSYM(""));
        object_method(record, JSYM("getindex"), t_ptr_int{0}, &name);
        object_method(record, JSYM("getindex"), t_ptr_int{1}, &role);
        out.push_back({symbol_of(name), symbol_of(role)});
    }
    return out;
}

std::vector<JnewobjMatch> ask_database(t_object *query, const char *pattern, t_atom_long mode) {
    std::vector<JnewobjMatch> out;
    const std::string sql = jnewobj_completionsql(mode);
    const std::string value = jnewobj_completionvalue(pattern, mode);
    t_atom args[2], answer;
    atom_setsym(args, gensym(sql.c_str()));
    atom_setsym(args + 1, gensym(value.c_str()));
    atom_setobj(&answer, nullptr);
    if (object_method_typed(query, JSYM("sqlstring"), 2, args, &answer) != VEK_ERR_NONE ||
        answer.a_type != ATOM_OBJ || !answer.a_value.w_obj)
        return out;
    t_object *result = answer.a_value.w_obj;
    for (const JnewobjMatch &m : read_result(result)) {
        bool prefix = begins(m.name->s_name, pattern);
        bool keep = mode == 0   ? prefix
                    : mode == 1 ? !prefix
                                : !prefix && !std::strstr(m.name->s_name, pattern);
        if (keep) out.push_back({m.name, mode == 2 ? JSYM("object") : m.role});
    }
    object_free(result);
    return out;
}

// The names the user history holds for the pattern come first, in its order.
void history_first(std::vector<JnewobjMatch> &matches, const char *pattern) {
    t_atom_long n = 0;
    t_symbol **texts = nullptr, **kinds = nullptr;
    userhistory_hooks().userhistory_getentries(JSYM("newobj"), pattern, &n, &texts, &kinds);
    std::vector<JnewobjMatch> front;
    for (t_atom_long i = 0; i < n; ++i) {
        auto at = std::find_if(matches.begin(), matches.end(),
                               [&](const JnewobjMatch &m) { return m.name == texts[i]; });
        if (at == matches.end()) continue;
        front.push_back(*at);
        matches.erase(at);
    }
    if (texts) sysmem_freeptr(texts);
    if (kinds) sysmem_freeptr(kinds);
    matches.insert(matches.begin(), front.begin(), front.end());
}

// Whether the box makes something of the word alone: a class of the namespace, one of the
// object-creator's names in "box", or there a subpatcher's word.
bool names_something(t_symbol *ns, t_symbol *word) {
    if (class_findbyname(ns, word)) return true;
    if (ns != JSYM("box")) return false;
    if (jnewobj_patcherword(word)) return true;
    const t_class *c = class_of(objectcreator_get());
    for (const t_messlist *e = c && c->c_messlist ? c->c_messlist + 1 : nullptr; e && e->m_sym; ++e)
        if (e->m_sym == word && word != JSYM("anything")) return true;
    return false;
}

// A prefix that is itself a name the box makes comes first among the names it begins, so that
// what was typed is never taken for the start of a longer name.
void typed_name_first(std::vector<JnewobjMatch> &matches, t_symbol *ns, const char *pattern) {
    t_symbol *word = *pattern ? symbol_find(pattern) : nullptr; // a name is a symbol already
    if (!word) return;
    auto at = std::find_if(matches.begin(), matches.end(),
                           [&](const JnewobjMatch &m) { return m.name == word; });
    if (at != matches.end()) return;
    if (names_something(ns, word)) matches.insert(matches.begin(), {word, JSYM("object")});
}

} // namespace

JnewobjCompletionHooks &jnewobj_completionhooks() {
    static JnewobjCompletionHooks hooks{no_description};
    return hooks;
}

t_atom_long jnewobj_tokenmode(const char *text, t_atom_long caret, const char **rest) {
    if (!text) text = "";
    const char *p = text;
    while (blank(*p))
        ++p;
    if (rest) *rest = p;
    const char *q = p;
    while (*q && !blank(*q))
        ++q;
    if (!*q || q - text > caret) return 0;
    while (*q) {
        while (blank(*q))
            ++q;
        if (*q == '@') return 2;
        while (*q && !blank(*q))
            ++q;
    }
    return 1;
}

std::string jnewobj_likepattern(const char *pattern) {
    std::string out;
    for (const char *p = pattern ? pattern : ""; *p; ++p) {
        if (*p == '?' || *p == '%' || *p == '_') out += '?';
        out += *p;
    }
    return out;
}

std::string jnewobj_completionvalue(const char *pattern, t_atom_long mode) {
    const std::string e = jnewobj_likepattern(pattern);
    return mode == 0 ? e + "%" : "%" + e + "%";
}

std::string jnewobj_completionsql(t_atom_long mode) {
    if (mode == 2)
        return "SELECT DISTINCT object_name FROM metadata \t\t\t\tWHERE class = 'description' AND "
               "data LIKE ? ESCAPE '?' \t\t\t\tAND object_role_id_ext  IN (SELECT role_id FROM "
               "roles WHERE rolename = 'object')";
    const std::string t = mode == 1 ? "\t\t\t\t" : "\t\t\t";
    return "SELECT DISTINCT name, rolename FROM objects " + t +
           "JOIN files ON objects.file_id_ext = files.file_id " + t +
           "JOIN roles ON objects.role_id_ext = roles.role_id " + t +
           "WHERE name LIKE ? ESCAPE '?' AND flags < 8 AND " + t +
           "((( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND "
           "(validity > 0) OR flags & 2)) OR " +
           t +
           "( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND "
           "typed_usage_count > 0 AND validity > 0)) " +
           t + "ORDER BY typed_usage_count DESC, name ASC";
}

std::vector<JnewobjMatch> jnewobj_complete(t_jbox *b, const char *pattern, t_atom_long mode) {
    if (!pattern) pattern = "";
    t_symbol *ns = b && b->b_patcher ? b->b_patcher->p_classnamespace : nullptr;
    if (!ns || ns == JSYM("")) ns = JSYM("box");
    // Where the file database is missing or knows no name, the namespace offers its registered
    // classes.
    t_object *query = ns == JSYM("box") ? query_object() : nullptr;
    std::vector<JnewobjMatch> matches;
    if (query) matches = ask_database(query, pattern, mode);
    if (matches.empty()) matches = list_namespace(ns, pattern, mode);
    if (mode == 0) typed_name_first(matches, ns, pattern);
    history_first(matches, pattern);
    return matches;
}
