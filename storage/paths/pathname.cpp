// path names: conversion between styles and kinds, full names from path ids and back,
// splitting, and the user's special folders.
#include <cstring>
#include <optional>
#include <string>

#include "runtime/host/platform_files.h"
#include "runtime/host/platform_folders.h"
#include "storage/paths/path_internal.h"
#include "vek_charset.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_sysmem.h"

namespace {

// Longest name accepted, in bytes without the terminator; longer names are refused, since a
// cut name can address another file.
constexpr size_t kNameMax = MAX_PATH_CHARS - 1;

// The system drive is the file system's root: its name is empty and its root in each style is
// that style's boot prefix, so boot names and absolute names of it are the same text.
struct Style {
    char separator;
    const char *relative; // relative prefix
    const char *volume;   // follows a volume name
    const char *boot;     // boot prefix and root of the system drive
};
constexpr Style kColon{':', ":", ":", "^:"};
constexpr Style kSlash{'/', "./", ":/", "/"};
constexpr Style kBackslash{'\\', ".\\", ":\\", "\\"};

enum class Kind { Absolute, Relative, Boot, Support, Desktop, Home, Temp };

// A name in one style: its kind, its text and the length of the kind's prefix in the text.
struct Parsed {
    Kind kind = Kind::Absolute;
    std::string text;
    size_t prefix = 0;
    std::string remainder() const { return text.substr(prefix); }
};

using Name = std::optional<std::string>;

const Style &style_of(t_atom_long style) {
    if (style == PATH_STYLE_COLON) return kColon;
    if (style == PATH_STYLE_BACKSLASH) return kBackslash;
    return kSlash; // the default, the native style here, and any other value
}

bool is_separator(char c) {
    return c == '/' || c == ':' || c == '\\';
}

Kind volume_kind(const std::string &volume) {
    if (volume == "KVO" || volume == "kVO") return Kind::Support;
    if (volume == "Desktop" || volume == "desktop") return Kind::Desktop;
    if (volume == "~") return Kind::Home;
    if (volume == "Tempfolder" || volume == "tempfolder") return Kind::Temp;
    return Kind::Absolute;
}

const char *kind_volume(Kind kind) {
    switch (kind) {
    case Kind::Support: return "KVO";
    case Kind::Desktop: return "Desktop";
    case Kind::Home: return "~";
    default: return "Tempfolder";
    }
}

std::string volume_prefix(const std::string &volume, const Style &st) {
    if (&st == &kBackslash && volume.size() > 1 && volume != "KVO" && volume != "Desktop")
        return "\\\\" + volume + "\\";
    return volume + st.volume;
}

// '../x' and '..' become './../x' and './..' (the parent folder, never a volume named '..'); a
// network name '\\server\share' becomes 'server:' + 'share'. Null for a network name whose
// server is empty, '.' or '..', which would read back as a relative name.
std::optional<std::string> normalised(const std::string &s, const Style &st) {
    if (s == ".." || (s.size() >= 3 && s[0] == '.' && s[1] == '.' && is_separator(s[2])))
        return "./" + s;
    if (s.size() < 2 || s[0] != '\\' || s[1] != '\\') return s;
    size_t end = 2;
    while (end < s.size() && !is_separator(s[end]))
        ++end;
    std::string server = s.substr(2, end - 2);
    if (server.empty() || server == "." || server == "..") return std::nullopt;
    size_t rest = end;
    while (rest < s.size() && is_separator(s[rest]))
        ++rest;
    return server + st.volume + s.substr(rest);
}

// Sets the kind and prefix of a name that begins with a volume; the position after it.
size_t parse_volume(const std::string &s, const Style &st, Parsed &p) {
    size_t end = 0;
    while (end < s.size() && !is_separator(s[end]))
        ++end;
    std::string volume = s.substr(0, end);
    for (int skip = 0; skip < 2 && end < s.size() && is_separator(s[end]); ++skip)
        ++end;
    p.kind = volume_kind(volume);
    p.text = volume_prefix(volume, st);
    return end;
}

// Runs of separators are kept as written. Those that begin the rest of a name are kept only where
// reading the result again skips just the prefix: after a relative prefix, the colon style's boot
// prefix and a volume ending in a separator ('C://a' stays). After a one-character boot prefix, a
// colon-style volume or a network volume a reader skips one more, or the whole run, so the name
// would change when conformed again, or a boot name would read back as a network name; there
// they are dropped.
bool keeps_leading_run(const Parsed &p, const Style &st) {
    switch (p.kind) {
    case Kind::Relative: return true;
    case Kind::Boot: return p.prefix > 1;
    default: return &st != &kColon && p.text.compare(0, 2, "\\\\") != 0;
    }
}

std::optional<Parsed> parse(const char *src, const Style &st) {
    std::optional<std::string> name = normalised(src, st);
    if (!name) return std::nullopt;
    const std::string &s = *name;
    Parsed p;
    if (s.empty()) return p;
    size_t read = 0;
    if (s[0] == ':' || (s.size() >= 2 && s[0] == '.' && (s[1] == '/' || s[1] == '\\'))) {
        p.kind = Kind::Relative;
        p.text = st.relative;
        read = s[0] == ':' ? 1 : 2;
    } else if (s[0] == '/' || s[0] == '\\' || s[0] == '^') {
        p.kind = Kind::Boot;
        p.text = st.boot;
        read = s.size() > 1 && is_separator(s[1]) ? 2 : 1;
    } else {
        read = parse_volume(s, st, p);
    }
    p.prefix = p.text.size();
    if (!keeps_leading_run(p, st)) {
        while (read < s.size() && is_separator(s[read]))
            ++read;
    }
    for (size_t i = read; i < s.size(); ++i)
        p.text += is_separator(s[i]) ? st.separator : s[i];
    if (p.text.size() > kNameMax) return std::nullopt;
    return p;
}

bool reads_back(const std::string &name, const Style &st) {
    std::optional<Parsed> again = parse(name.c_str(), st);
    return again && again->text == name;
}

std::string joined(const std::string &folder, char separator, const std::string &rest) {
    if (rest.empty()) return folder;
    if (!folder.empty() && is_separator(folder.back())) return folder + rest;
    return folder + separator + rest;
}

// The folder's full name in the style.
Name folder_in_style(t_pathid id, t_atom_long style) {
    const t_path *entry = id ? path_indexlookup(id) : nullptr;
    char name[MAX_PATH_CHARS];
    if (!entry || path_nameconform(entry->p_name->s_name, name, style, PATH_TYPE_KEEP) != 0)
        return std::nullopt;
    return std::string(name);
}

t_pathid kind_folder(Kind kind) {
    switch (kind) {
    case Kind::Relative: return path_getapppath();
    case Kind::Support: return path_getsupportpath();
    case Kind::Desktop: return path_desktopfolder();
    case Kind::Home: return path_documentsfolder();
    case Kind::Temp: return path_tempfolder();
    default: return 0;
    }
}

Name absolute(const Parsed &p, const Style &st, t_atom_long style) {
    if (p.kind == Kind::Absolute || p.kind == Kind::Boot) return p.text;
    Name folder = folder_in_style(kind_folder(p.kind), style);
    if (!folder) return std::nullopt;
    return joined(*folder, st.separator, p.remainder());
}

// What follows the folder (and one separator) in the name, when the name lies in it.
Name inside(const std::string &name, const std::string &folder) {
    if (folder.empty() || name.compare(0, folder.size(), folder) != 0) return std::nullopt;
    if (name.size() == folder.size()) return std::string();
    if (is_separator(folder.back())) return name.substr(folder.size());
    if (!is_separator(name[folder.size()])) return std::nullopt;
    return name.substr(folder.size() + 1);
}

Name to_relative(const Parsed &p, const Style &st, t_atom_long style) {
    if (p.kind == Kind::Relative) return p.text;
    if (p.kind != Kind::Absolute && p.kind != Kind::Boot) return std::nullopt;
    Name folder = folder_in_style(path_getapppath(), style);
    Name rest = folder ? inside(p.text, *folder) : std::nullopt;
    return rest ? Name(st.relative + *rest) : std::nullopt;
}

Name to_boot(const Parsed &p, const Style &st, t_atom_long style) {
    if (p.kind == Kind::Boot) return p.text;
    // A name with a volume names another drive, also when its network form begins like the
    // boot prefix ('\\server\x').
    if (p.kind == Kind::Absolute) return std::nullopt;
    Name name = absolute(p, st, style);
    Name rest = name ? inside(*name, st.boot) : std::nullopt;
    if (!rest) return std::nullopt;
    if (!rest->empty() && is_separator(rest->front())) rest->erase(0, 1);
    return st.boot + *rest;
}

// Types 4, 6, 7 and 8: the name as seen from the support, desktop, documents or temp folder.
Name to_special(const Parsed &p, Kind wanted, const Style &st, t_atom_long style) {
    if (p.kind == wanted) return p.text;
    bool convertible = p.kind == Kind::Absolute || p.kind == Kind::Boot ||
                       (wanted == Kind::Support && p.kind != Kind::Relative);
    if (!convertible) return std::nullopt;
    Name name = absolute(p, st, style);
    Name folder = folder_in_style(kind_folder(wanted), style);
    Name rest = name && folder ? inside(*name, *folder) : std::nullopt;
    return rest ? Name(volume_prefix(kind_volume(wanted), st) + *rest) : std::nullopt;
}

Name converted(const Parsed &p, t_atom_long style, t_atom_long type) {
    const Style &st = style_of(style);
    switch (type) {
    case PATH_TYPE_ABSOLUTE:
    case PATH_TYPE_PATH: return absolute(p, st, style);
    case PATH_TYPE_RELATIVE: return to_relative(p, st, style);
    case PATH_TYPE_BOOT: return to_boot(p, st, style);
    case PATH_TYPE_SUPPORT: return to_special(p, Kind::Support, st, style);
    case PATH_TYPE_DESKTOP: return to_special(p, Kind::Desktop, st, style);
    case PATH_TYPE_HOME: return to_special(p, Kind::Home, st, style);
    case PATH_TYPE_TEMP: return to_special(p, Kind::Temp, st, style);
    default: return p.text;
    }
}

std::string native_name(const char *name) {
    char native[MAX_PATH_CHARS];
    if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0) return {};
    std::string result(native);
    while (result.size() > 1 && result.back() == '/' && result[result.size() - 2] != ':')
        result.pop_back();
    return result;
}

short copy_out(const std::string &text, char *out) {
    if (text.size() > kNameMax) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// The folder's id and the last component of a native full name; the folder must exist.
short split_native(const std::string &full, t_pathid *path, char *name) {
    size_t cut = full.find_last_of('/');
    if (cut == std::string::npos || cut + 1 == full.size()) return -1;
    t_pathid folder = path_idfromfoldername(cut == 0 ? "/" : full.substr(0, cut).c_str());
    if (!folder) return -1;
    *path = folder;
    return copy_out(full.substr(cut + 1), name);
}

short from_name(const char *fullname, t_pathid *path, char *name, bool potential) {
    if (!fullname || !path || !name) return -1;
    std::string full = native_name(fullname);
    platform_files::Info info;
    if (full.empty()) return -1;
    if (platform_files::stat(full.c_str(), &info) != 0)
        return potential ? split_native(full, path, name) : -1;
    if (!info.is_folder) return split_native(full, path, name);
    t_pathid folder = path_idfromfoldername(full.c_str());
    if (!folder) return -1;
    *path = folder;
    name[0] = 0;
    return 0;
}

bool is_full_name(const char *name) {
    if (path_nameisrelative(name, nullptr) || name[0] == '/' || name[0] == '\\' || name[0] == '^')
        return true;
    const char *first = std::strpbrk(name, "/:\\");
    return first && *first == ':';
}

t_pathid special_folder(const std::string &name, const char *failure) {
    t_pathid id = name.empty() ? 0 : path_idfromfoldername(name.c_str());
    if (!id && failure) cpost("%s", failure);
    return id;
}

} // namespace

short path_nameconform(const char *src, char *dst, t_atom_long style, t_atom_long type) {
    if (!src || !dst) return -1;
    std::optional<Parsed> parsed;
    if (std::strlen(src) <= kNameMax) parsed = parse(src, style_of(style));
    Name result = parsed ? converted(*parsed, style, type) : std::nullopt;
    // A form joined from a folder and a remainder that begins with separators can read back as
    // another name (the colon style's volume skips one more); such a name has no form there.
    if (result && !reads_back(*result, style_of(style))) result = std::nullopt;
    if (!result || copy_out(*result, dst) != 0) {
        dst[0] = 0;
        return -1;
    }
    return 0;
}

t_atom_long path_getstyle(const char *name) {
    const char *first = name ? std::strpbrk(name, "/:\\") : nullptr;
    if (!first) return -1;
    if (*first == '\\') return PATH_STYLE_BACKSLASH;
    if (*first == '/') return PATH_STYLE_SLASH;
    if (first[1] == '/') return PATH_STYLE_SLASH;
    return first[1] == '\\' ? PATH_STYLE_BACKSLASH : PATH_STYLE_COLON;
}

char path_getseparator(const char *name) {
    switch (path_getstyle(name)) {
    case PATH_STYLE_SLASH: return '/';
    case PATH_STYLE_BACKSLASH: return '\\';
    case PATH_STYLE_COLON: return ':';
    default: return 0;
    }
}

short path_nameisrelative(const char *name, t_atom_long *kind) {
    if (!name) return 0;
    t_atom_long found = 0;
    if (name[0] == ':')
        found = 1;
    else if (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        found = 2;
    if (found && kind) *kind = found;
    return found ? 1 : 0;
}

short path_topotentialname(t_pathid path, const char *name, char *out, short check) {
    if (!out) return -1;
    out[0] = 0;
    const t_path *entry = path_indexlookup(path);
    if (!entry) return -1;
    std::string full = entry->p_name->s_name;
    if (name && name[0]) full = joined(full, '/', name);
    if (check && !platform_files::exists(native_name(full.c_str()).c_str())) return -1;
    return path_nameconform(full.c_str(), out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE);
}

short path_topathname(t_pathid path, const char *name, char *out) {
    return path_topotentialname(path, name, out, 1);
}

short path_topotentialunicodename(t_pathid path, const char *name, unsigned short **out,
                                  t_atom_long *length) {
    char full[MAX_PATH_CHARS];
    if (!out || path_topathname(path, name, full) != 0) return -1;
    t_atom_long units = 0;
    *out = charset_utf8tounicode(full, &units);
    if (!*out) return -1;
    if (length) *length = units;
    return 0;
}

short path_frompathname(const char *fullname, t_pathid *path, char *name) {
    return from_name(fullname, path, name, false);
}

short path_frompotentialpathname(const char *fullname, t_pathid *path, char *name) {
    return from_name(fullname, path, name, true);
}

short path_fromunicodepathname(const unsigned short *fullname, t_pathid *path, char *name,
                               short mustexist) {
    char *utf8 = fullname ? charset_unicodetoutf8(fullname, 0, nullptr) : nullptr;
    if (!utf8) return -1;
    short result = from_name(utf8, path, name, mustexist == 0);
    sysmem_freeptr(utf8);
    return result;
}

short path_resolvefile(char *name, t_pathid path, t_pathid *out) {
    if (!name || !out) return -1;
    std::string full = name;
    if (!is_full_name(name)) {
        const t_path *entry = path_indexlookup(path);
        if (!entry) return -1;
        full = joined(entry->p_name->s_name, '/', name);
    }
    char leaf[MAX_PATH_CHARS];
    t_pathid folder = 0;
    if (from_name(full.c_str(), &folder, leaf, false) != 0) return -1;
    *out = folder;
    strncpy_zero(name, leaf, static_cast<t_atom_long>(std::strlen(name) + 1));
    return 0;
}

short path_getname(t_pathid path, char *name, t_pathid *parent) {
    const t_path *entry = path_indexlookup(path);
    if (!entry || !name || !parent) return -1;
    std::string full = entry->p_name->s_name;
    size_t cut = full.find_last_of('/');
    if (cut == std::string::npos || cut + 1 == full.size()) return -1;
    std::string folder = cut == 0 ? std::string("/") : full.substr(0, cut);
    if (folder.back() == ':') folder += '/';
    t_pathid id = path_idfromfoldername(folder.c_str());
    if (!id) return -1;
    *parent = id;
    return copy_out(full.substr(cut + 1), name);
}

short path_getpath(t_pathid folder, const char *subfolder, t_pathid *out) {
    const t_path *entry = path_indexlookup(folder);
    if (!entry || !subfolder || !out) return -1;
    t_pathid id = path_idfromfoldername(joined(entry->p_name->s_name, '/', subfolder).c_str());
    if (!id) return -1;
    *out = id;
    return 0;
}

t_atom_long path_splitnames(const char *fullname, char *folder, char *name) {
    std::string full = fullname ? fullname : "";
    if (full.size() > 1 && is_separator(full.back())) full.pop_back();
    size_t cut = full.find_last_of("/:\\");
    std::string head = cut == std::string::npos ? full : full.substr(0, cut ? cut : 1);
    std::string tail = cut == std::string::npos ? std::string() : full.substr(cut + 1);
    if (folder) strncpy_zero(folder, head.c_str(), MAX_PATH_CHARS);
    if (name) strncpy_zero(name, tail.c_str(), MAX_PATH_CHARS);
    return static_cast<t_atom_long>(cut == std::string::npos ? head.size() : tail.size());
}

void path_namefromspec(const void *spec, char *name) {
    if (!name) return;
    name[0] = 0;
    if (!spec) return;
    const auto *bytes = static_cast<const unsigned char *>(spec);
    std::memcpy(name, bytes + 1, bytes[0]);
    name[bytes[0]] = 0;
}

short file_getfsspec_from_elaboratedname(const char *, void *) {
    postbug("file_getfsspec_from_elaboratedname: no longer supported");
    return -1;
}

short file_getelaboratedname_from_fsspec(const void *, char *) {
    postbug("file_getelaboratedname_from_fsspec: no longer supported");
    return -1;
}

t_pathid path_desktopfolder() {
    return special_folder(platform_folders::desktop(), "Vek cannot find the Desktop directory!");
}

t_pathid path_documentsfolder() {
    return special_folder(platform_folders::documents(),
                          "Vek cannot find the My Documents directory!");
}

t_pathid path_tempfolder() {
    return special_folder(platform_folders::temp(), nullptr);
}
