// jdrag files: the items of a drag of files from the desktop, each naming a file by its full path
// and carrying the role of its kind.
#include "patcher/jdrag_files.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// One dropped file: its full path ("getname") and its role.
struct t_filedragitem {
    t_object ob;
    t_symbol *name;
    t_symbol *dragrole;
};

// Written a single time, inside the call_once of filedragitem_class; other code reaches the class
// through that function, so it is set before it is read.
t_class *g_filedragitem_class = nullptr;

// The answer goes out through the pointer; the return value is null even on success.
void *filedragitem_getname(t_filedragitem *x, t_symbol **name) {
    if (name) *name = x->name;
    return nullptr;
}

// call_once makes and registers the class at the first drop, even when two threads build a drag at
// once. Later callers wait for that and then get the stored pointer.
t_class *filedragitem_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("filedragitem", nullptr, nullptr, sizeof(t_filedragitem), nullptr, 0);
        class_addmethod(c, as_method(filedragitem_getname), "getname", ATOM_CCALL, 0);
        class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_filedragitem, dragrole)));
        class_register(gensym("nobox"), c);
        g_filedragitem_class = c;
    });
    return g_filedragitem_class;
}

// Kinds by suffix for the files the kind registry leaves as plain files.
struct FileRoleSuffix {
    const char *suffix;
    const char *role;
};
const FileRoleSuffix kFileRoleSuffixes[] = {
    {".wav", "audiofile"},  {".aif", "audiofile"},       {".aiff", "audiofile"},
    {".aifc", "audiofile"}, {".snd", "audiofile"},       {".flac", "audiofile"},
    {".ogg", "audiofile"},  {".mp3", "audiofile"},       {".png", "imagefile"},
    {".jpg", "imagefile"},  {".jpeg", "imagefile"},      {".gif", "imagefile"},
    {".bmp", "imagefile"},  {".svg", "vectorimagefile"}, {".mov", "moviefile"},
    {".mp4", "moviefile"},  {".avi", "moviefile"},       {".js", "javascript"},
    {".txt", "textfile"},   {".vekpat", "patcher"},      {".vekhelp", "helpfile"},
};

// Lets the last suffix decide, whatever its case: "Kick.WAV" is looked up as ".wav" and gives
// "audiofile". A dot before the last slash belongs to a folder name, so "/a.b/readme" (dot at 2,
// slash at 4) has no suffix and gives null.
const char *filerole_by_suffix(const char *fullpath) {
    std::string name = fullpath;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string suffix = name.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const FileRoleSuffix &r : kFileRoleSuffixes)
        if (suffix == r.suffix) return r.role;
    return nullptr;
}

} // namespace

// Asks the kind registry first and the suffix table second. Null or empty input gives "file", so
// callers can use the result unchecked.
t_symbol *jdrag_filerole(const char *fullpath) {
    if (!fullpath || !*fullpath) return gensym("file");
    char name[MAX_PATH_CHARS] = {0};
    t_pathid path = 0;
    if (path_frompathname(fullpath, &path, name) == 0) {
        // A path that resolves but leaves no file name is taken for a folder.
        if (!name[0]) return gensym("folder");
        t_symbol *kind = nullptr;
        // The registry's plain "file" counts as no answer, so the suffix table can still narrow
        // it. Comparing pointers is enough, because gensym gives one symbol per name.
        if (filekind_getname(name, path, &kind) == VEK_ERR_NONE && kind && *kind->s_name &&
            kind != gensym("file"))
            return kind;
    }
    const char *role = filerole_by_suffix(fullpath);
    return gensym(role ? role : "file");
}

JdragFiles::JdragFiles(const std::vector<std::string> &paths) {
    if (paths.empty()) return;
    t_class *c = filedragitem_class();
    // Without a class or a drag no items are made, and drag() stays null.
    dragobject = c ? jdrag_new() : nullptr;
    if (!dragobject) return;
    for (const std::string &p : paths) {
        auto *item = static_cast<t_filedragitem *>(object_alloc(c));
        // One item that cannot be allocated is left out; the others still go into the drag.
        if (!item) continue;
        item->name = gensym(p.c_str());
        item->dragrole = jdrag_filerole(p.c_str());
        items.push_back(&item->ob);
        jdrag_additem(dragobject, &item->ob);
    }
}

JdragFiles::~JdragFiles() {
    // The drag goes before its items, so it never holds pointers to freed ones.
    if (dragobject) object_free(dragobject);
    for (t_object *item : items)
        object_free(item);
}
