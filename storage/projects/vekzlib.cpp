// vekzlib: the zip object (class "vekzlib", namespace "nobox") that writes a folder into a
// project archive and unpacks one, over the toolkit's zip reader and writer.
#include "storage/projects/vekzlib.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <filesystem>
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

// The entry name for the console: bytes outside UTF-8 as "\xNN".
std::string printable_name(const juce::String &name) {
    std::string text(name.toRawUTF8());
    if (charset_isvalidutf8(text.data(), static_cast<t_atom_long>(text.size()), nullptr))
        return text;
    std::string out;
    for (char c : text) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string(hex);
    }
    return out;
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
    if (zip.getNumEntries() == 0 || !entries_safe(zip)) return -1;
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
