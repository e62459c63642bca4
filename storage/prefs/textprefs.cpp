// text preference files and the preferences folder: messages to the application object kept
// one per line in files of the per-user folder "Orrelow/Vek 6 Preferences Files".
#include "storage/prefs/preferences.h"

#include <cstdarg>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "runtime/host/platform_files.h"
#include "runtime/host/platform_folders.h"
#include "storage/prefs/appfile.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Collects messages in a binbuf and keeps them as text files, and works out the folder such files
// live in. A writer calls textpreferences_open, adds lines, then calls textpreferences_close,
// which turns the binbuf into CR LF text, writes it and frees the binbuf. A failed append is
// remembered in g_incomplete until close, which then refuses to write. textpreferences_read goes
// the other way, evaluating a file's messages while g_modefixed is held. The folder comes from the
// two overrides below or the configuration folder.
constexpr const char *kMaker = "Orrelow";
constexpr const char *kDefaultName = "Vek 6 Preferences";
// Longest file name, in bytes, that textpreferences_read keeps; the rest is cut off.
constexpr size_t kReadNameMax = 255;

bool g_modefixed = false;
std::string *g_basefolder = nullptr; // in place of the configuration folder, or null
std::string *g_folder = nullptr;     // in place of the preferences folder itself, or null

// Makes the folder when it is missing; true when it exists afterwards.
bool textprefs_folder(const std::string &name, bool create) {
    // Something that exists under this name but is not a folder gives false, even with create set.
    platform_files::Info info;
    if (platform_files::stat(name.c_str(), &info) == 0) return info.is_folder;
    return create && platform_files::make_folder(name.c_str()) == 0;
}

// Texts an append failed on: closing one writes nothing, so no file loses lines.
std::unordered_set<t_binbuf *> &g_incomplete = *new std::unordered_set<t_binbuf *>;

// The mark outlives later successful appends, so one lost atom is enough to make
// textpreferences_close refuse the text.
void textprefs_put(t_binbuf *b, t_atom_long ac, t_atom *av) {
    if (binbuf_append(b, nullptr, ac, av) != VEK_ERR_NONE) g_incomplete.insert(b);
}

// One letter of types takes one argument, which must have exactly the type va_arg names here; an
// integer for 'l' has to be passed as t_atom_long. An unknown letter is skipped without taking an
// argument.
void textprefs_append(t_binbuf *b, const char *types, va_list ap) {
    for (const char *t = types ? types : ""; *t; ++t) {
        t_atom a;
        switch (*t) {
        case 'l': atom_setlong(&a, va_arg(ap, t_atom_long)); break;
        case 'f': atom_setfloat(&a, va_arg(ap, double)); break;
        case 's': atom_setsym(&a, va_arg(ap, t_symbol *)); break;
        case 'o': atom_setobj(&a, va_arg(ap, void *)); break;
        default: continue;
        }
        textprefs_put(b, 1, &a);
    }
}

void textprefs_word(t_binbuf *b, const char *word) {
    t_atom a;
    atom_setsym(&a, gensym(word));
    textprefs_put(b, 1, &a);
}

void textprefs_end(t_binbuf *b) {
    t_atom semi;
    semi.a_type = ATOM_SEMI;
    semi.a_value.w_long = 0;
    textprefs_put(b, 1, &semi);
}

// Every line ends with CR LF.
std::string textprefs_crlf(const char *data, size_t length) {
    std::string out;
    out.reserve(length + length / 8);
    for (size_t i = 0; i < length; ++i) {
        // A line feed that already follows a carriage return is left alone: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) out += '\r';
        out += data[i];
    }
    return out;
}

// With create set, missing parent folders are made too. The error code is not looked at; the
// folder test that follows decides.
t_errcode textprefs_pathof(const std::string &folder, bool create, t_pathid *path) {
    std::error_code ec;
    if (create) std::filesystem::create_directories(folder, ec);
    if (!textprefs_folder(folder, false)) return VEK_ERR_GENERIC;
    char file[MAX_PATH_CHARS];
    t_pathid id = 0;
    if (path_frompathname(folder.c_str(), &id, file) != 0) return VEK_ERR_GENERIC;
    if (path) *path = id;
    return VEK_ERR_NONE;
}

std::string textprefs_base() {
    return g_basefolder ? *g_basefolder : platform_folders::config();
}

// The preferences folder's own name: the one given, else the program's, and " Files".
std::string textprefs_leaf(const char *name) {
    return std::string(name && name[0] ? name : kDefaultName) + " Files";
}

} // namespace

void preferences_setfolder(const char *folder) {
    delete g_folder;
    g_folder = folder && folder[0] ? new std::string(folder) : nullptr;
}

std::string preferences_folder() {
    t_pathid id = 0;
    if (preferences_path(nullptr, 1, &id) != VEK_ERR_NONE) return {};
    char full[MAX_PATH_CHARS];
    return path_topathname(id, "", full) == 0 ? std::string(full) : std::string();
}

// Only composes the name, without touching the disk, so it must stay in step with the levels
// preferences_path builds.
std::string preferences_foldername() {
    if (g_folder) return *g_folder;
    return textprefs_base() + "/" + kMaker + "/" + textprefs_leaf(nullptr);
}

t_errcode preferences_path(const char *name, t_atom_long create, t_pathid *path) {
    // The override stands for the unnamed folder only; a call with a name still goes below the
    // base folder.
    if (g_folder && !(name && name[0])) return textprefs_pathof(*g_folder, create != 0, path);
    std::string base = textprefs_base();
    // The base and "Orrelow" levels are made even when create is 0; only the innermost folder
    // depends on it. For the name "Demo" that one is "Demo Files".
    if (base.empty() || !textprefs_folder(base, true)) return VEK_ERR_GENERIC;
    std::string maker = base + "/" + kMaker;
    if (!textprefs_folder(maker, true)) return VEK_ERR_GENERIC;
    std::string inner = maker + "/" + textprefs_leaf(name);
    if (!textprefs_folder(inner, create != 0)) return VEK_ERR_GENERIC;
    char file[MAX_PATH_CHARS];
    t_pathid id = 0;
    if (path_frompathname(inner.c_str(), &id, file) != 0) return VEK_ERR_GENERIC;
    if (path) *path = id;
    return VEK_ERR_NONE;
}

t_errcode preferences_subpath(const char *name, t_pathid path, t_atom_long create,
                              t_pathid *subpath) {
    if (!name) return VEK_ERR_GENERIC;
    // Looked up first, so an existing subfolder is returned whatever create says.
    if (path_getpath(path, name, subpath) == 0) return VEK_ERR_NONE;
    if (!create) return VEK_ERR_GENERIC;
    return path_createfolder(path, name, subpath) == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_binbuf *textpreferences_open() {
    t_binbuf *b = binbuf_new();
    // A new binbuf can get the address of one that was freed without textpreferences_close; a mark
    // left from that one would stop this text from being written.
    g_incomplete.erase(b);
    return b;
}

// Each line starts with the receiver "vek". Types "sl" with the symbol zoom and the number 3 give
// "vek zoom 3;".
void textpreferences_add(t_binbuf *b, const char *types, ...) {
    if (!b) return;
    textprefs_word(b, "vek");
    va_list ap;
    va_start(ap, types);
    textprefs_append(b, types, ap);
    va_end(ap);
    textprefs_end(b);
}

void textpreferences_addoption(t_binbuf *b, const char *types, ...) {
    if (!b) return;
    textprefs_word(b, "vek");
    textprefs_word(b, "setoption");
    va_list ap;
    va_start(ap, types);
    textprefs_append(b, types, ap);
    va_end(ap);
    textprefs_end(b);
}

void textpreferences_addrect(t_binbuf *b, const char *msg, short a, short b2, short c, short d) {
    if (!b || !msg) return;
    textprefs_word(b, "vek");
    textprefs_word(b, msg);
    t_atom v[4];
    atom_setlong(v, a);
    atom_setlong(v + 1, b2);
    atom_setlong(v + 2, c);
    atom_setlong(v + 3, d);
    textprefs_put(b, 4, v);
    textprefs_end(b);
}

// Adds no receiver of its own, so the arguments must begin with whatever the line is addressed to.
void textpreferences_addraw(t_binbuf *b, const char *types, ...) {
    if (!b) return;
    va_list ap;
    va_start(ap, types);
    textprefs_append(b, types, ap);
    va_end(ap);
    textprefs_end(b);
}

// Takes over b: it is freed on success and on failure, and must not be used afterwards.
t_errcode textpreferences_close(t_binbuf *b, const char *filename, t_pathid path) {
    if (!b) return VEK_ERR_GENERIC;
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size length = 0;
    // erase returns how many marks it removed, so 0 means that no append failed; it also clears
    // the mark for this address.
    bool complete = g_incomplete.erase(b) == 0;
    bool made = complete && h && binbuf_totext(b, h, &length) == 0;
    object_free(b);
    if (!made) {
        if (h) sysmem_freehandle(h);
        error("out of memory writing %s", filename);
        return VEK_ERR_OUT_OF_MEM;
    }
    std::string text = textprefs_crlf(h->h_data, length);
    sysmem_freehandle(h);
    std::string full = pref_fullname(path, filename);
    if (full.empty()) return VEK_ERR_GENERIC;
    int err = appfile_write(full, text);
    if (err) error("error %d writing %s", err, filename);
    return err ? VEK_ERR_GENERIC : VEK_ERR_NONE;
}

t_errcode textpreferences_default() {
    postbug("textprefernces_default: not longer supported");
    return VEK_ERR_GENERIC;
}

t_errcode textpreferences_read(const char *filename, t_pathid path, t_atom_long isdefault) {
    // Only path 0, the preferences folder, is read; another path reports success with nothing
    // done.
    if (path != 0) return VEK_ERR_NONE;
    t_pathid folder = 0;
    t_errcode err = preferences_path(nullptr, 1, &folder);
    if (err != VEK_ERR_NONE) return isdefault ? textpreferences_default() : err;
    char name[kReadNameMax + 1];
    strncpy_zero(name, filename ? filename : "", sizeof name);
    std::string full = pref_fullname(folder, name);
    if (full.empty() || !appfile_exists(full))
        return isdefault ? textpreferences_default() : VEK_ERR_GENERIC;
    t_binbuf *b = binbuf_new();
    // The earlier value is put back instead of false, so a read started by an evaluated message
    // does not release the hold of the outer one.
    bool fixed = g_modefixed;
    g_modefixed = true;
    // Evaluated while the mode is held, since the messages may load patchers.
    if (b && binbuf_read(b, name, folder, 0) == VEK_ERR_NONE) binbuf_eval(b, 0, nullptr, nullptr);
    g_modefixed = fixed;
    if (b) object_free(b);
    return VEK_ERR_NONE;
}

bool textpreferences_modefixed() {
    return g_modefixed;
}

void textpreferences_setmodefixed(bool fixed) {
    g_modefixed = fixed;
}

void preferences_setbasefolder(const char *folder) {
    delete g_basefolder;
    // Only null brings the configuration folder back. An empty string is kept as the base, and
    // preferences_path then fails for folders below it.
    g_basefolder = folder ? new std::string(folder) : nullptr;
}
