// file database searches: documentation searches written as JSON result files, and the dump,
// export and import of tables.
#include "storage/filedb/filedb_state_internal.h"

#include <cstdio>
#include <cstring>

#include "storage/prefs/preferences.h"
#include "storage/servicehooks.h"
#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"

namespace {

// A text line of a result is kept within this many characters.
constexpr size_t kLineMax = 4095;

// The order here is the order of the sections in vek_db_simpledocsearch's result. "helpfile" is
// the kind whose records are written without document text.
constexpr const char *kKinds[] = {"reffile", "tutorial", "vignette", "helpfile"};

std::string text_of(const t_atom *a) {
    return a && a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym->s_name : "";
}

void append_control(std::string &out, unsigned char c) {
    char code[8];
    snprintf(code, sizeof code, "\\u%04x", c);
    out += code;
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4 bytes; no overlong forms and no
// surrogates), or 0.
size_t utf8_length(const std::string &text, size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    // C0 and C1 are left out because they could begin just overlong forms, and lead bytes above F4
    // because they would pass U+10FFFF.
    size_t n = c >= 0xC2 && c < 0xE0    ? 2
               : c >= 0xE0 && c < 0xF0  ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    // The length is checked before the loop, so a sequence cut off by the end of the text is
    // refused without reading past it.
    if (!n || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    auto second = static_cast<unsigned char>(text[i + 1]);
    // The second byte settles what the lead byte leaves open: E0 9F would be overlong, ED A0 would
    // start a surrogate, and F4 90 would lie above U+10FFFF. "C3 A9" passes every test and returns
    // 2.
    bool low = (c == 0xE0 && second < 0xA0) || (c == 0xF0 && second < 0x90);
    bool high = (c == 0xED && second > 0x9F) || (c == 0xF4 && second > 0x8F);
    return low || high ? 0 : n;
}

// The JSON form of the character at text[i] and its length in bytes: quotes, backslashes and
// control characters escaped, a byte that begins no valid UTF-8 sequence written as the
// character of that number.
std::string json_piece(const std::string &text, size_t i, size_t *length) {
    // The unsigned type matters: as a signed char, a byte from 80 up would be negative and fall
    // into the control character branch.
    auto c = static_cast<unsigned char>(text[i]);
    *length = 1;
    std::string piece;
    if (c == '"' || c == '\\') {
        piece = std::string("\\") + text[i];
    } else if (c < 0x20 || c == 0x7F) {
        append_control(piece, c);
    } else if (c < 0x80) {
        piece = text.substr(i, 1);
    } else if (size_t n = utf8_length(text, i)) {
        piece = text.substr(i, n);
        *length = n;
    } else {
        append_control(piece, c);
    }
    return piece;
}

// A name as the inside of a JSON string.
std::string json_escaped(const std::string &text) {
    std::string out;
    size_t length = 1;
    // The step is the length json_piece reports, so the later bytes of a multi-byte character are
    // not read again as stray bytes. It is at least 1, which keeps the loop moving.
    for (size_t i = 0; i < text.size(); i += length)
        out += json_piece(text, i, &length);
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The cleaned text as JSON pieces, one per character kept: white space at the start dropped,
// later runs one blank, any run of backslashes two backslashes, quotes and control characters
// escaped.
std::vector<std::string> cleaned_pieces(const std::string &text) {
    // For two blanks, "a", a blank, a tab, "b", two backslashes and "c" the pieces are a, one
    // blank, b, one escaped backslash, c. White space at the end is not dropped but becomes one
    // blank.
    std::vector<std::string> pieces;
    bool started = false, inspace = false, inslash = false;
    size_t length = 1;
    for (size_t i = 0; i < text.size(); i += length) {
        // Reset on each round, because the branches that continue early consume one byte and do
        // not set it.
        length = 1;
        char ch = text[i];
        if (is_space(ch)) {
            if (started && !inspace) pieces.emplace_back(" ");
            inspace = true;
            inslash = false;
            continue;
        }
        started = true;
        inspace = false;
        if (ch == '\\') {
            // The piece is two characters, the JSON form of one backslash. White space or another
            // character ends the run, so a later backslash is written again.
            if (!inslash) pieces.emplace_back("\\\\");
            inslash = true;
            continue;
        }
        inslash = false;
        pieces.push_back(json_piece(text, i, &length));
    }
    return pieces;
}

// "\t\t\t\"text\" : \"...\"" kept within kLineMax characters: a longer text is cut at a whole
// piece and the line closed with a double quote.
std::string text_line(const std::string &text) {
    std::string line = "\t\t\t\"text\" : \"";
    for (const std::string &piece : cleaned_pieces(text)) {
        // The 1 leaves room for the closing quote. The opening part takes 13 bytes, so up to 4081
        // bytes of text fit. Stopping between pieces keeps an escape or a multi-byte character
        // from being split.
        if (line.size() + piece.size() + 1 > kLineMax) break;
        line += piece;
    }
    return line + "\"";
}

// Owns the handle of one result file: the constructor creates the file, line() appends to it, and
// the destructor fixes its length and closes it. Creation can fail, in which case the error is
// posted and ok() is false; callers must test ok() before calling line(). Copying is disabled
// because two copies would close the same handle.
class ResultFile {
  public:
    ResultFile(const std::string &fullname) {
        char name[MAX_PATH_CHARS] = "";
        t_pathid path = 0;
        if (path_frompotentialpathname(fullname.c_str(), &path, name) != 0) {
            cpost("error with db.search getting a proper path/name combination\n");
            return;
        }
        name_ = name;
        short err = path_createsysfile(name, path, VEK_FOURCC('T', 'E', 'X', 'T'), &fh_);
        if (err != 0) {
            cpost("error with db.search: %s - error %ld creating temp file", name,
                  static_cast<long>(err));
            // Keeps ok() false and stops the destructor from closing a handle that was not opened.
            fh_ = nullptr;
        }
    }
    ~ResultFile() {
        if (!fh_) return;
        // Sets the file's length to the bytes written, so no content remains after the last line.
        t_errcode err = sysfile_seteof(fh_, written_);
        if (err != 0)
            cpost("error with db.search: %s - error %d creating eof", name_.c_str(),
                  static_cast<int>(err));
        sysfile_close(fh_);
    }
    ResultFile(const ResultFile &) = delete;
    ResultFile &operator=(const ResultFile &) = delete;

    bool ok() const { return fh_ != nullptr; }
    void line(const std::string &text) {
        std::string bytes = text + "\n";
        t_ptr_size count = bytes.size();
        t_errcode err = sysfile_write(fh_, &count, bytes.data());
        if (err != 0)
            cpost("error with db.search: error writing search results (%d)", static_cast<int>(err));
        // Adds count as it stands after the call, which received it by address; the sum becomes
        // the file's length in the destructor.
        written_ += count;
    }

  private:
    t_filehandle *fh_ = nullptr;
    std::string name_;
    t_ptr_size written_ = 0;
};

// Reads the columns by position, in the order search_kind selects them: name, filename,
// doc_content. withtext must be false for "helpfile", whose result has no third column; its "text"
// is then written empty.
void write_records(ResultFile &file, t_object *result, bool withtext) {
    t_atom_long n = sqlresult_numrecords(result);
    for (t_atom_long r = 0; r < n; ++r) {
        const char *name = sqlresult_value(result, r, 0);
        const char *filename = sqlresult_value(result, r, 1);
        const char *text = withtext ? sqlresult_value(result, r, 2) : nullptr;
        file.line("\t\t{");
        file.line("\t\t\t\"name\" : \"" + json_escaped(name ? name : "") + "\",");
        file.line("\t\t\t\"filename\" : \"" + json_escaped(filename ? filename : "") + "\",");
        file.line(text_line(text ? text : ""));
        // JSON allows no comma after the last element, so the last record closes without one.
        file.line(r + 1 < n ? "\t\t}," : "\t\t}");
    }
}

// A LIKE pattern that finds the text anywhere: '%' around the escaped text.
std::string contains(const std::string &text) {
    // The escaping makes a typed '%' count as itself: "50%" becomes "%50#%%", where the outer
    // signs are the wildcards.
    return "%" + db_likeescape(text) + "%";
}

t_errcode search_kind(t_object **result, const std::string &text, const char *kind,
                      bool withtitle) {
    bool help = !strcmp(kind, "helpfile");
    // The column list is formatted into the statement because a '?' can stand for a value but not
    // for a column. Both lists are fixed texts; the search text and the kind are bound.
    const char *columns = help ? "name, filename" : "name, filename, doc_content";
    if (withtitle)
        return db_querysafe(result, {contains(text), contains(text), kind},
                            "SELECT DISTINCT %s FROM docs \t\t\t\t\tJOIN objects on "
                            "docs.object_id_ext = objects.object_id \t\t\t\t\tJOIN files on "
                            "objects.file_id_ext = files.file_id \t\t\t\t\tWHERE ((doc_content "
                            "LIKE ? ESCAPE '#') or (doc_title LIKE ? ESCAPE '#')) AND role_id_ext "
                            "IN \t\t\t\t\t(SELECT role_id FROM roles WHERE rolename = ?) AND "
                            "VALIDITY = 1",
                            columns);
    return db_querysafe(
        result, {contains(text), kind},
        "SELECT DISTINCT %s FROM docs \t\t\t\tJOIN objects on docs.object_id_ext = "
        "objects.object_id \t\t\t\tJOIN files on objects.file_id_ext = "
        "files.file_id \t\t\t\tWHERE doc_content LIKE ? ESCAPE '#' AND role_id_ext "
        "IN \t\t\t\t(SELECT role_id FROM roles WHERE rolename = ?) AND VALIDITY = 1",
        columns);
}

std::string preferences_file(const char *name) {
    t_pathid prefs = 0;
    char full[MAX_PATH_CHARS] = "";
    // Either failure gives "", which metadata_file passes on and its callers test before using the
    // name.
    if (preferences_getpath("", 1, &prefs) != 0 || path_topotentialname(prefs, name, full, 0) != 0)
        return "";
    return full;
}

// The first atom when it is a symbol, else the preferences folder's "exported-metadata.json".
std::string metadata_file(t_atom_long ac, t_atom *av) {
    if (ac > 0 && av[0].a_type == ATOM_SYM) return av[0].a_value.w_sym->s_name;
    return preferences_file("exported-metadata.json");
}

// Asks the result for its field names and returns the position of the given one, or -1 when it is
// absent.
t_atom_long field_index(t_object *result, const char *name) {
    auto n = reinterpret_cast<t_ptr_int>(object_method(result, gensym("numfields")));
    for (t_ptr_int i = 0; i < n; ++i) {
        auto field =
            static_cast<const char *>(object_method(result, gensym("fieldnamebyindex"), i));
        if (field && !strcmp(field, name)) return static_cast<t_atom_long>(i);
    }
    return -1;
}

// Finds the columns by name, so their order in the file does not matter; if one of the four is
// missing, nothing is imported. Each record then goes through db_addmetadata with its role id, so
// known duplicates are skipped and the objects' summaries are refreshed.
void import_records(t_object *result) {
    const char *names[] = {"class", "data", "object_name", "object_role_id_ext"};
    t_atom_long index[4];
    for (int i = 0; i < 4; ++i)
        if ((index[i] = field_index(result, names[i])) < 0) return;
    db_send("starttransaction");
    while (auto record = static_cast<char **>(object_method(result, gensym("nextrecord")))) {
        t_atom_long role = static_cast<t_atom_long>(strtol(record[index[3]], nullptr, 10));
        // Without an engine db_addmetadata would put the record on the metadata queue; this test
        // drops it instead.
        if (db_engine())
            db_addmetadata(record[index[2]], nullptr, role, record[index[0]], record[index[1]],
                           true);
    }
    db_send("endtransaction");
}

// Splits the given path into folder and name, or asks with a save dialog when there is no
// argument. A false return covers a path that cannot be resolved as well as a nonzero dialog
// result, and leaves *name unchanged.
bool dump_target(t_atom_long ac, t_atom *av, t_pathid *path, std::string *name) {
    char leaf[MAX_PATH_CHARS] = "";
    if (ac > 0) {
        if (path_frompotentialpathname(text_of(av).c_str(), path, leaf) != 0) return false;
    } else {
        t_fourcc json = VEK_FOURCC('J', 'S', 'O', 'N');
        t_fourcc type = 0;
        if (saveasdialog_extended(leaf, path, &type, &json, 1) != 0) return false;
    }
    *name = leaf;
    return true;
}

} // namespace

void *vek_db_search(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac != 3) return nullptr;
    std::string role = text_of(av + 1);
    t_object *result = nullptr;
    // The arguments are result file, role and search text. The query runs before the file is
    // created, so a failed search creates no result file.
    if (search_kind(&result, text_of(av + 2), role.c_str(), false) != 0) {
        cpost("error with db.search query\n");
        return nullptr;
    }
    {
        // The inner block ends the file's life here, so its length is set and it is closed before
        // the result is freed.
        ResultFile file(text_of(av));
        if (file.ok()) {
            file.line("{");
            file.line("\t\"results\" : [");
            write_records(file, result, role != "helpfile");
            file.line("\t]");
            file.line("}");
        }
    }
    if (result) object_free(result);
    return nullptr;
}

void *vek_db_simpledocsearch(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac != 2) return nullptr;
    ResultFile file(text_of(av));
    if (!file.ok()) return nullptr;
    file.line("{");
    file.line("\t\"results\" : {");
    // Results with records are gathered first, because the comma after a section depends on
    // whether another follows. With hits for "tutorial" and "helpfile", the first section ends in
    // "]," and the second in "]".
    std::vector<std::pair<const char *, t_object *>> found;
    for (const char *kind : kKinds) {
        t_object *result = nullptr;
        if (search_kind(&result, text_of(av + 1), kind, true) != 0) {
            cpost("error with db.search query\n");
            // A kind whose query fails is left out and the remaining kinds are still searched.
            continue;
        }
        if (sqlresult_numrecords(result) > 0)
            found.emplace_back(kind, result);
        else if (result)
            object_free(result);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        file.line(std::string("\t\t\"") + found[i].first + "\" : [");
        write_records(file, found[i].second, strcmp(found[i].first, "helpfile") != 0);
        file.line(i + 1 < found.size() ? "\t\t]," : "\t\t]");
        // The list took over the results that had records, so they are freed here once written;
        // those without records were freed in the loop above.
        object_free(found[i].second);
    }
    file.line("\t}\n}");
    return nullptr;
}

void *vek_db_dump(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!db_engine()) return nullptr;
    t_pathid path = 0;
    std::string name;
    if (!dump_target(ac, av, &path, &name)) {
        error("vek cannot create file for database dump");
        return nullptr;
    }
    const char *tables[] = {"environment", "files", "metadata", "objects",
                            "paths",       "roles", "types"};
    for (const char *table : tables) {
        t_object *result = nullptr;
        db_query(&result, "SELECT * FROM %s", table);
        char file[512];
        // Each table gets its own file: the name "backup" gives "backup.files.vekdbtable" for the
        // table files.
        snprintf(file, sizeof file, "%s.%s.vekdbtable", name.c_str(), table);
        char full[MAX_PATH_CHARS] = "";
        if (result && path_topotentialname(path, file, full, 0) == 0)
            object_method(result, gensym("export"), gensym(full));
        if (result) object_free(result);
    }
    return nullptr;
}

void *vek_db_exportmetadata(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    t_object *result = nullptr;
    db_query(&result, "SELECT * FROM metadata");
    std::string file = metadata_file(ac, av);
    // A result exists only if the query delivered one, so without an engine no file is written.
    if (result && !file.empty()) object_method(result, gensym("export"), gensym(file.c_str()));
    if (result) object_free(result);
    return nullptr;
}

void *vek_db_importmetadata(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    // The class is looked up before an instance is made, so the message ends quietly when it is
    // not registered.
    if (!class_findbyname(gensym("nobox"), gensym("sqlite_result"))) return nullptr;
    auto result = static_cast<t_object *>(object_new(gensym("nobox"), gensym("sqlite_result")));
    if (!result) return nullptr;
    std::string file = metadata_file(ac, av);
    // A zero from "import" means the file was read into the result object, and its records can
    // then be stepped through.
    if (!file.empty() && !object_method(result, gensym("import"), gensym(file.c_str())))
        import_records(result);
    object_free(result);
    return nullptr;
}
