// class documentation and clipboard queries: the entry points plug-ins call to open the file
// browser on a query or a class's help patcher, and the data types the clipboard holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "patcher/jaccessors_internal.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_loading.h"
#include "vek_path.h"
#include "vek_object.h"
#include "vek_refpage.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr int kQueryTextMax = 1024;
// "hasdatatype" is asked in this order; each answer sets its own bit.
constexpr t_atom_long kClipboardTypes[] = {2, 4, 16, 8, 1};

} // namespace

void classname_openquery(const char *text) {
    char query[kQueryTextMax + 64];
    std::snprintf(query, sizeof query, "@default_query \"ezquery text contains %.*s\"",
                  kQueryTextMax, text ? text : "");
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (atom_setparse(&argc, &argv, query) != VEK_ERR_NONE) return;
    if (auto *app = static_cast<t_object *>(gensym("vek")->s_thing))
        object_method_typed(app, JSYM("newfilebrowser"), argc, argv, nullptr);
    sysmem_freeptr(argv);
}

// The class's help patcher is its example patcher "<name>.vekhelp" of the documentation folder
// ("%" and "/" written "%25" and "%2F", as in the reference page's name); an open one comes to
// the front.
void classname_openhelp(const char *classname) {
    if (!classname || !*classname) return;
    std::string file;
    for (const char *p = classname; *p; ++p)
        file += *p == '%' ? "%25" : *p == '/' ? "%2F" : std::string(1, *p);
    file += ".vekhelp";
    if (file.size() >= MAX_PATH_CHARS) return;
    char name[MAX_PATH_CHARS];
    std::strcpy(name, file.c_str());
    short err = 0;
    nameload_unique(name, 0, nullptr, 1, 1, &err);
}

void classname_openrefpage(const char *) {}

t_atom_long clipboard_datatypes() {
    if (!class_findbyname(JSYM("nobox"), JSYM("clipboard"))) return 0;
    auto *clipboard = static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("clipboard")));
    if (!clipboard) return 0;
    t_atom_long mask = 0;
    for (t_atom_long type : kClipboardTypes)
        if (object_method(clipboard, JSYM("hasdatatype"),
                          reinterpret_cast<void *>(t_ptr_int{type})))
            mask |= type;
    object_free(clipboard);
    return mask;
}
