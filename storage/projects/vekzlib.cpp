// vekzlib: the zip object (class "vekzlib", namespace "nobox") that writes a folder into a
// project archive and unpacks one, over the toolkit's zip reader and writer.
#include "storage/projects/vekzlib.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCompressionLevel = 9;
constexpr const char *kProjectSuffix = ".vekproj";

t_class *g_zipclass = nullptr;

// An entry name taken apart: its parts, and whether a trailing separator makes it a folder.
struct EntryName {
    std::vector<std::string> parts;
    bool folder = false;
};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The entry name's parts; false for a name that is not one place below the destination: not
// UTF-8, absolute, with a drive, or with a part that is empty, "." or ".." (a name such as
// "a//b" or "a/." would be unpacked under a name the archive does not hold).
bool split_entry(const juce::String &name, EntryName *out) {
    std::string text(name.toRawUTF8()); // the bytes as the archive holds them
    if (text.empty() ||
        !charset_isvalidutf8(text.data(), static_cast<t_atom_long>(text.size()), nullptr))
        return false;
    if (is_separator(text[0]) || (text.size() > 1 && text[1] == ':')) return false;
    out->folder = is_separator(text.back());
    if (out->folder) text.pop_back();
    for (size_t start = 0;;) {
        size_t end = text.find_first_of("/\\", start);
        std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        out->parts.push_back(part);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The entry name for the console: bytes outside UTF-8 (and zero bytes) as "\xNN".
std::string printable_bytes(const std::string &text) {
    if (text.find('\0') == std::string::npos &&
        charset_isvalidutf8(text.data(), static_cast<t_atom_long>(text.size()), nullptr))
        return text;
    std::string out;
    for (char c : text) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        const auto byte = static_cast<unsigned char>(c);
        out += byte && byte < 0x80 ? std::string(1, c) : std::string(hex);
    }
    return out;
}

std::string printable_name(const juce::String &name) {
    return printable_bytes(name.toRawUTF8());
}

// Adds every file below root (links are stored never, nor followed) under the folder's name.
bool add_folder(juce::ZipFile::Builder &builder, const fs::path &root) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    const std::string top = root.filename().string();
    for (const fs::directory_entry &e : it) {
        if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
        std::string relative = top + "/" + fs::relative(e.path(), root, ec).generic_string();
        if (ec) return false;
        builder.addFile(juce::File(e.path().string()), kCompressionLevel, relative);
    }
    return true;
}

void *zip_new() {
    return object_alloc(g_zipclass);
}

t_ptr_int zip_vekzip(t_object *, const char *folder, const char *archive) {
    if (!folder || !archive) return -1;
    fs::path root = fs::path(folder);
    if (root.filename().empty()) root = root.parent_path();
    juce::ZipFile::Builder builder;
    if (!add_folder(builder, root)) return -1;
    juce::File target(archive);
    juce::TemporaryFile temp(target);
    {
        juce::FileOutputStream out(temp.getFile());
        if (out.failedToOpen() || !builder.writeToStream(out, nullptr)) return -1;
        out.flush();
        if (out.getStatus().failed()) return -1;
    }
    return temp.overwriteTargetFileWithTemporary() ? 0 : -1;
}

// A folder below the destination, made when missing; refused when any part is a link or no
// folder.
bool make_folders(const fs::path &dest, const std::vector<std::string> &parts, size_t count) {
    fs::path at = dest;
    std::error_code ec;
    for (size_t i = 0; i < count; ++i) {
        at /= parts[i];
        fs::file_status st = fs::symlink_status(at, ec);
        if (fs::is_symlink(st)) return false;
        if (fs::exists(st)) {
            if (!fs::is_directory(st)) return false;
            continue;
        }
        if (!fs::create_directory(at, ec)) return false;
    }
    return true;
}

// Writes one entry below the destination: first under a temporary name, then in its place.
bool extract_entry(juce::ZipFile &zip, int index, const fs::path &dest) {
    EntryName name;
    if (!split_entry(zip.getEntry(index)->filename, &name)) return false;
    const std::vector<std::string> &parts = name.parts;
    if (!make_folders(dest, parts, parts.size() - (name.folder ? 0 : 1))) return false;
    if (name.folder) return true;
    fs::path target = dest;
    for (const std::string &p : parts)
        target /= p;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec)) || fs::is_directory(target, ec))
        return false;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (!in) return false;
    juce::File file(target.string());
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        if (out.failedToOpen() || out.writeFromInputStream(*in, -1) < 0) return false;
        out.flush();
        if (out.getStatus().failed()) return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

uint32_t read_le(const char *p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// The entry names of the archive's central directory as stored, zero bytes and all (the
// toolkit's entries end a name at its first zero byte); false when no directory is found. The
// directory's end record is looked for as the toolkit does, in the last megabyte.
bool stored_names(const juce::File &source, std::vector<std::string> *names) {
    std::ifstream in(source.getFullPathName().toStdString(), std::ios::binary);
    const auto size = static_cast<int64_t>(source.getSize());
    constexpr int64_t kRecord = 22, kSearched = 1048576 + kRecord;
    const int64_t tail = std::min(size, kSearched);
    std::string end(static_cast<size_t>(tail), '\0');
    if (!in.seekg(size - tail) || !in.read(end.data(), tail)) return false;
    for (int64_t at = tail - kRecord; at >= 0; --at) {
        const char *r = end.data() + at;
        if (read_le(r, 4) != 0x06054b50) continue;
        const uint32_t count = read_le(r + 10, 2);
        int64_t offset = read_le(r + 16, 4);
        std::string dir(static_cast<size_t>(std::max<int64_t>(0, size - offset)), '\0');
        if (offset >= size || !in.seekg(offset) ||
            !in.read(dir.data(), static_cast<std::streamsize>(dir.size())))
            return false;
        for (size_t pos = 0; names->size() < count && pos + 46 <= dir.size();) {
            const char *e = dir.data() + pos;
            const size_t length = read_le(e + 28, 2);
            if (pos + 46 + length > dir.size()) break;
            names->emplace_back(e + 46, length);
            pos += 46 + length + read_le(e + 30, 2) + read_le(e + 32, 2);
        }
        return true;
    }
    return false;
}

// Every entry's name is whole: the toolkit sees the stored entries, and no name holds a zero
// byte (the entry would be unpacked under the part before it).
bool names_whole(const juce::File &source, juce::ZipFile &zip) {
    std::vector<std::string> names;
    if (!stored_names(source, &names) || names.size() != size_t(zip.getNumEntries())) {
        error("vekzlib: damaged archive %s", source.getFullPathName().toRawUTF8());
        return false;
    }
    for (const std::string &name : names)
        if (name.find('\0') != std::string::npos) {
            error("vekzlib: refused archive entry %s", printable_bytes(name).c_str());
            return false;
        }
    return true;
}

bool entries_safe(juce::ZipFile &zip) {
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const juce::ZipFile::ZipEntry *e = zip.getEntry(i);
        EntryName name;
        if (!e || !split_entry(e->filename, &name) || e->isSymbolicLink) {
            error("vekzlib: refused archive entry %s",
                  e ? printable_name(e->filename).c_str() : "");
            return false;
        }
    }
    return true;
}

// The project file of the archive: the first ".vekproj" entry one folder deep.
juce::String project_entry(juce::ZipFile &zip) {
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        EntryName name;
        if (split_entry(zip.getEntry(i)->filename, &name) && !name.folder &&
            name.parts.size() == 2 && name.parts[1].ends_with(kProjectSuffix))
            return juce::String::fromUTF8((name.parts[0] + "/" + name.parts[1]).c_str());
    }
    return {};
}

t_ptr_int zip_unvekzip(t_object *, const char *archive, const char *destination, char *name,
                       t_pathid *folder) {
    if (!archive || !destination) return -1;
    juce::File source(archive), dest(destination);
    if (!source.existsAsFile() || !dest.isDirectory()) return -1;
    juce::ZipFile zip(source);
    if (zip.getNumEntries() == 0 || !names_whole(source, zip) || !entries_safe(zip)) return -1;
    fs::path root(dest.getFullPathName().toStdString());
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (!extract_entry(zip, i, root)) {
            error("vekzlib: could not unpack %s",
                  printable_name(zip.getEntry(i)->filename).c_str());
            return -1;
        }
    juce::String project = project_entry(zip);
    if (name) name[0] = 0;
    if (folder) *folder = 0;
    if (project.isEmpty()) return 0;
    juce::File file = dest.getChildFile(project);
    char leaf[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (path_frompathname(file.getParentDirectory().getFullPathName().toRawUTF8(), &path, leaf) !=
        0)
        return 0;
    if (name) strncpy_zero(name, file.getFileName().toRawUTF8(), MAX_PATH_CHARS);
    if (folder) *folder = path;
    return 0;
}

} // namespace

void vekzlib_initclass() {
    if (g_zipclass) return;
    t_class *c = class_new("vekzlib", as_method(zip_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(zip_vekzip), "vekzip", ATOM_CCALL, 0);
    class_addmethod(c, as_method(zip_unvekzip), "unvekzip", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_zipclass = c;
}
