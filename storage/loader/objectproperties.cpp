// object properties: the JSON dictionary a plug-in file carries in its "KVOOBJECTPROPERTIES"
// section, read as data (the plug-in is never loaded for it) and cached per file.
#include <atomic>
#include <cstring>
#include <string>

#include "runtime/host/platform_elfsection.h"
#include "storage/projects/project.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/loader/loader_internal.h"
#include "storage/paths/locatefile_internal.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

constexpr const char *kSection = "KVOOBJECTPROPERTIES";
// Table flag: its values (symbols) are never freed.
constexpr t_atom_long kNeverFree = 0x1;

// Made on first use, kept for the life of the program; the main thread uses it.
t_hashtab *g_cache = nullptr;
std::atomic<t_atom_long> g_reads{0};

// Finds the file through the context project when there is one, otherwise through the general
// search, accepting a single file type. It works on a copy because the locate calls take a
// writable name, and that same buffer then builds the path. The caller's full must hold
// MAX_PATH_CHARS characters.
bool properties_locate(t_symbol *filename, char *full) {
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, filename->s_name, sizeof name);
    t_fourcc types[] = {VEK_FOURCC('i', 'L', 'a', 'F')};
    t_fourcc type = 0;
    t_pathid path = 0;
    t_atom_long local = 0;
    t_object *project = project_getcontextproject();
    bool found =
        project ? project_locatefile_extended(name, project, &path, &type, types, 1, &local) == 0
                : locatefile_extended_flags(name, &path, &type, types, 1, 0) == 0;
    return found && path_topathname(path, name, full) == 0;
}

// Counts the attempt before the file is located, so a file that is missing or has no such section
// counts too. In those cases the table is left empty.
void properties_read(t_symbol *filename, t_hashtab *table) {
    ++g_reads;
    char full[MAX_PATH_CHARS];
    std::string data;
    if (!properties_locate(filename, full)) return;
    if (!elfsection_readfile(full, kSection, &data)) return;
    objectproperties_parse(data.data(), data.size(), table);
}

// Copies only symbol values: from {"a": "x", "b": 2} the table gets "a" alone. The key array
// belongs to this call and is handed back after the loop.
void dictionary_copysymbols(t_dictionary *d, t_hashtab *table) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &count, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_atom value;
        if (dictionary_getatom(d, keys[i], &value) == VEK_ERR_NONE && value.a_type == ATOM_SYM)
            hashtab_store(table, keys[i], reinterpret_cast<t_object *>(value.a_value.w_sym));
    }
    dictionary_freekeys(d, count, keys);
}

} // namespace

void objectproperties_parse(const char *data, size_t size, t_hashtab *table) {
    if (!data || !table || size == 0) return;
    // The section may be padded after its text. With 4096 bytes and the first NUL at offset 120,
    // the parser gets 120 bytes; with no NUL it gets all 4096.
    const void *end = std::memchr(data, 0, size);
    size_t length = end ? static_cast<size_t>(static_cast<const char *>(end) - data) : size;
    if (length == 0) return;
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return;
    t_atom result;
    // The parser's return value is not used, so the result starts as ATOM_NONE. If nothing was
    // parsed, the test below fails and the table stays as it was.
    result.a_type = ATOM_NONE;
    result.a_value.w_obj = nullptr;
    jsonreader_parse_len(reader, data, static_cast<t_ptr_int>(length), &result);
    if (result.a_type == ATOM_OBJ && result.a_value.w_obj) {
        t_object *value = result.a_value.w_obj;
        if (object_classname(value) == gensym("dictionary"))
            dictionary_copysymbols(reinterpret_cast<t_dictionary *>(value), table);
        // Whatever object the parser made is freed here, dictionary or not. The table keeps only
        // symbols, which outlive the dictionary they were read from.
        object_free(value);
    }
    object_free(reader);
}

// Uses two levels of tables: file name to property table, then key to symbol. The first question
// about a file reads it, and later ones are answered from memory. A missing file and a missing key
// both give null.
t_symbol *objectproperties_lookup(t_symbol *filename, t_symbol *key) {
    if (!filename || !key) return nullptr;
    if (!g_cache && !(g_cache = hashtab_new(0))) return nullptr;
    t_object *found = nullptr;
    hashtab_lookup(g_cache, filename, &found);
    auto *table = reinterpret_cast<t_hashtab *>(found);
    if (!table) {
        if (!(table = hashtab_new(0))) return nullptr;
        // The values are shared symbols that the table does not own, so this flag must be set
        // before any are stored.
        hashtab_flags(table, kNeverFree);
        // Cached before the read and whatever its outcome, so a file that yields no properties
        // keeps an empty table and is not opened again.
        hashtab_store(g_cache, filename, reinterpret_cast<t_object *>(table));
        properties_read(filename, table);
    }
    t_object *value = nullptr;
    hashtab_lookup(table, key, &value);
    return reinterpret_cast<t_symbol *>(value);
}

t_atom_long objectproperties_readcount() {
    return g_reads.load();
}
