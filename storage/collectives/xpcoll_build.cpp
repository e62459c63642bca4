// collective building from disk: a file added as an entry, and beside a plug-in the folder bundle
// of its second-platform build, stored as one entry per part.
#include "storage/collectives/xpcoll_internal.h"

#include <string>

#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_sysmem.h"

namespace {

// Copies files from disk into a collective as entries. A plug-in also brings along its folder
// bundle, found on the search path by its base name and flattened into entries whose names start
// with that base. The file itself goes in first, and the bundle follows only if that worked. Each
// file passes through add_disk, which opens it, hands it to xpcoll_addfile and closes it again.
constexpr t_fourcc kFolder = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_ptr_size kBundleMarker = 4; // the bundle's own entry: four zero bytes

t_xpcentry *add_disk(t_xpcoll *x, t_pathid path, const char *file, const std::string &entry,
                     t_fourcc type, t_atom_long flags, t_atom_ulong date) {
    t_filehandle *f = nullptr;
    if (path_opensysfile(file, path, &f, PATH_READ_PERM) != 0) return nullptr;
    // xpcoll_addfile takes a writable name, hence the copy of the constant string.
    std::string name = entry;
    t_xpcentry *e = xpcoll_addfile(x, name.data(), f, type, flags, date);
    sysfile_close(f);
    return e;
}

// The folder's subfolder, or 0.
t_pathid subfolder(t_pathid folder, const char *name) {
    t_pathid sub = 0;
    return folder && path_getpath(folder, name, &sub) == 0 ? sub : 0;
}

void add_resources(t_xpcoll *x, t_pathid resources, const std::string &base, t_atom_long flags) {
    t_folderiter *it = path_openfolder(resources);
    if (!it) return;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0)) {
        // Only files directly in the folder are stored; subfolders are not entered.
        if (type == kFolder) continue;
        // For base "foo", "foo.rsrc" becomes "foo/resource" and "icon.png" becomes
        // "foo/resfile/icon.png".
        std::string entry =
            std::string(name) == base + ".rsrc" ? base + "/resource" : base + "/resfile/" + name;
        t_atom_ulong date = 0;
        path_getfilemoddate(name, resources, &date);
        add_disk(x, resources, name, entry, 0, flags, date);
    }
    path_closefolder(it);
}

} // namespace

void xpcoll_addmacexternforwin(t_xpcoll *x, const char *filename, t_atom_long flags) {
    char base[MAX_PATH_CHARS];
    strncpy_zero(base, filename, sizeof base);
    t_atom_long types[] = {kXpcPluginType, kXpcOldPluginType};
    // Only the suffixes of the two plug-in types are removed, leaving the base that names the
    // bundle, its executable and all its entries.
    fileformat_stripsuffix(base, types, 2);
    std::string bundle = std::string(base) + ".vko";
    char found[MAX_PATH_CHARS];
    strncpy_zero(found, bundle.c_str(), sizeof found);
    t_pathid parent = 0;
    t_fourcc type = 0;
    t_fourcc want = kFolder;
    t_pathid folder = 0;
    // Finding no bundle is normal and passes silently, while a bundle that lacks a required part
    // posts an error below.
    if (locatefile_extended(found, &parent, &type, &want, 1) != 0 ||
        path_getpath(parent, found, &folder) != 0 || !folder)
        return;
    t_pathid contents = subfolder(folder, "Contents");
    if (!contents) {
        error("xpcoll_addmacexternforwin: %s has no Contents folder", bundle.c_str());
        return;
    }
    t_pathid macos = subfolder(contents, "MacOS");
    if (!macos) {
        error("xpcoll_addmacexternforwin: %s has no MacOS folder in its Contents folder",
              bundle.c_str());
        return;
    }
    t_atom_ulong date = 0;
    // The executable is checked before anything is added, so a bundle without one leaves no
    // entries behind. Its date also serves the marker entry.
    if (path_getfilemoddate(base, macos, &date) != 0) {
        error("xpcoll_addmacexternforwin: unable to find executable %s", base);
        return;
    }
    t_handle *marker = sysmem_newhandleclear(kBundleMarker);
    if (!marker) return;
    xpcoll_addhandle(x, base, marker, kXpcBundleType, 0, 0, flags, date);
    // The marker handle is still owned here after the add, so it is freed here.
    sysmem_freehandle(marker);
    std::string b = base;
    add_disk(x, macos, base, b + "/executable", 0, flags, date);
    t_atom_ulong plistdate = 0;
    // Info.plist and the Resources folder are optional; without them the bundle is stored with
    // fewer entries.
    if (path_getfilemoddate("Info.plist", contents, &plistdate) == 0)
        add_disk(x, contents, "Info.plist", b + "/plist", 0, flags, plistdate);
    if (t_pathid resources = subfolder(contents, "Resources"))
        add_resources(x, resources, b, flags);
}

t_xpcentry *xpcoll_addfromdisk(short path, t_fourcc type, char *filename, t_xpcoll *x,
                               char *entryname, t_atom_ulong date, t_atom_long flags) {
    if (!filename || !x) return nullptr;
    t_xpcentry *e =
        add_disk(x, path, filename, entryname ? entryname : filename, type, flags, date);
    if (e && (type == kXpcPluginType || type == kXpcOldPluginType))
        xpcoll_addmacexternforwin(x, filename, flags);
    return e;
}
