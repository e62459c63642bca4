// interface definition: reads "vekinterface.json" into commands, menus, the menu bar and
// toolbars, with the "_runtime" and "_windows" variants of its keys.
#include "ui/menus/jmenu_internal.h"

#include <cstring>
#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"

namespace {

// Longest file name used, and the largest definition read: anything bigger is not one.
constexpr size_t kNameMax = 511;
constexpr t_atom_ulong kFileMax = 16 * 1024 * 1024;

t_symbol *key(const char *name, const char *suffix = "") {
    return gensym((std::string(name) + suffix).c_str());
}

// The symbol of an entry. The JSON reader makes a lone "," or ";" a separator atom, as patcher
// texts need; here it is the character (a shortcut of Ctrl+Comma is written ",").
t_symbol *entry_sym(t_dictionary *d, t_symbol *name) {
    t_atom a{};
    if (dictionary_getatom(d, name, &a) != 0) return nullptr;
    if (atom_gettype(&a) == ATOM_COMMA) return gensym(",");
    if (atom_gettype(&a) == ATOM_SEMI) return gensym(";");
    return atom_gettype(&a) == ATOM_SYM ? atom_getsym(&a) : nullptr;
}

// A symbol key: the plain name, else the name with "_windows".
t_symbol *sym_variant(t_dictionary *d, const char *name) {
    t_symbol *s = nullptr;
    if (dictionary_hasentry(d, key(name))) {
        s = entry_sym(d, key(name));
    } else if (dictionary_hasentry(d, key(name, "_windows"))) {
        s = entry_sym(d, key(name, "_windows"));
    }
    return s ? s : jmenu_empty();
}

t_symbol *sym_plain(t_dictionary *d, const char *name) {
    t_symbol *s = nullptr;
    dictionary_getsym(d, key(name), &s);
    return s ? s : jmenu_empty();
}

t_atom_long long_variant(t_dictionary *d, const char *name) {
    t_atom_long value = 0;
    if (dictionary_getlong(d, key(name), &value) != 0)
        dictionary_getlong(d, key(name, "_windows"), &value);
    return value;
}

char navkey_of(t_dictionary *d) {
    return sym_plain(d, "navkey")->s_name[0];
}

// A list entry as a name: a symbol, or a string object's text; other atoms stay as they are.
t_atom list_entry(const t_atom &a) {
    t_atom out = a;
    if (atomisstring(&a))
        atom_setsym(&out, gensym(string_getptr(static_cast<t_string *>(atom_getobj(&a)))));
    return out;
}

// A list key: the first of "_runtime", "_runtime_windows", plain and "_windows".
std::vector<t_atom> list_variant(t_dictionary *d, const char *name) {
    for (const char *suffix : {"_runtime", "_runtime_windows", "", "_windows"}) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        if (!dictionary_hasentry(d, key(name, suffix))) continue;
        std::vector<t_atom> out;
        if (dictionary_getatoms(d, key(name, suffix), &n, &v) == 0)
            for (t_atom_long i = 0; i < n; ++i)
                out.push_back(list_entry(v[i]));
        return out;
    }
    return {};
}

// The dictionaries of the array under the key; other elements are skipped.
template <typename Fn> void each_dictionary(t_dictionary *d, const char *name, Fn fn) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (dictionary_getatoms(d, key(name), &n, &v) != 0) return;
    std::vector<t_atom> elements(v, v + n);
    for (const t_atom &a : elements)
        if (atomisdictionary(&a)) fn(static_cast<t_dictionary *>(atom_getobj(&a)));
}

// Declared attributes as pairs of symbols: name, type.
std::vector<t_atom> declared_attributes(t_dictionary *d) {
    std::vector<t_atom> pairs;
    each_dictionary(d, "attributes", [&pairs](t_dictionary *a) {
        t_atom name, type;
        atom_setsym(&name, sym_plain(a, "name"));
        atom_setsym(&type, sym_plain(a, "type"));
        pairs.push_back(name);
        pairs.push_back(type);
    });
    return pairs;
}

// The file table knows no type for ".json", the definition's own suffix: it counts as "JSON".
bool type_acceptable(const std::string &name, t_fourcc type) {
    const std::string suffix = ".json";
    const bool json = name.size() > suffix.size() &&
                      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (type == 0 && json) return true;
    return type == VEK_FOURCC('J', 'S', 'O', 'N') || type == VEK_FOURCC('T', 'E', 'X', 'T');
}

t_atom_long read_definition(const char *name, short folder) {
    t_atom_ulong size = 0;
    if (path_getfilesize(name, folder, &size) != 0 || size > kFileMax) {
        error("jmenu: %s: the interface definition is larger than %lu bytes; it is not read", name,
              static_cast<unsigned long>(kFileMax));
        return VEK_ERR_GENERIC;
    }
    t_dictionary *d = nullptr;
    t_errcode err = dictionary_read(name, folder, &d);
    if (err != 0 || !d) {
        error("jmenu: %s: not an interface definition (no JSON dictionary)", name);
        return err != 0 ? err : VEK_ERR_GENERIC;
    }
    t_dictionary *interface = nullptr;
    if (dictionary_getdictionary(d, gensym("interface"), &interface) == 0 && interface) {
        dictionary_chuckentry(d, gensym("interface"));
        jmenu_interface_build(interface);
    }
    object_free(d);
    return VEK_ERR_NONE;
}

} // namespace

void jcommand_fromdictionary(t_dictionary *d) {
    t_symbol *message = sym_plain(d, "message");
    if (message == jmenu_empty()) return;
    t_symbol *target = sym_plain(d, "target");
    std::vector<t_atom> attrs = declared_attributes(d);
    jcommand_new(message, sym_variant(d, "label"), target == jmenu_empty() ? gensym("vek") : target,
                 sym_plain(d, "enumtarget"), sym_plain(d, "enummsg"), sym_plain(d, "invmsg"),
                 sym_variant(d, "invlabel"), sym_variant(d, "shortcut")->s_name,
                 long_variant(d, "flags"), navkey_of(d), sym_plain(d, "icon"),
                 sym_plain(d, "downicon"), sym_plain(d, "caption"), sym_plain(d, "downcaption"),
                 sym_plain(d, "cluename"), static_cast<t_atom_long>(attrs.size() / 2),
                 attrs.data());
}

void jmenu_fromdictionary(t_dictionary *d) {
    std::vector<t_atom> entries = list_variant(d, "commands");
    jmenu_new(sym_plain(d, "id"), sym_variant(d, "label"), sym_plain(d, "enabler"),
              sym_plain(d, "icon"), sym_plain(d, "downicon"), sym_plain(d, "caption"),
              sym_plain(d, "downcaption"), sym_plain(d, "defaultcommand"), navkey_of(d),
              static_cast<t_atom_long>(entries.size()), entries.data());
}

void jmenubar_new(t_dictionary *d) {
    std::vector<t_atom> names = list_variant(d, "menus_runtime");
    jmenubar_make(sym_plain(d, "id"), static_cast<t_atom_long>(names.size()), names.data());
}

void jtoolbar_fromdictionary(t_dictionary *d) {
    std::vector<t_atom> names = list_variant(d, "commands");
    t_atom_long flags = 0;
    dictionary_getlong(d, gensym("flags"), &flags);
    jtoolbar_new(sym_plain(d, "id"), flags, static_cast<t_atom_long>(names.size()), names.data());
}

void jmenu_interface_build(t_dictionary *interface) {
    JmenuTables &t = jmenu_tables();
    if (t.interface) object_free(t.interface);
    t.interface = &interface->d_ob;
    each_dictionary(interface, "commands", jcommand_fromdictionary);
    each_dictionary(interface, "menus", jmenu_fromdictionary);
    t_dictionary *menubar = nullptr;
    if (dictionary_getdictionary(interface, gensym("menubar"), &menubar) == 0 && menubar)
        jmenubar_new(menubar);
    each_dictionary(interface, "toolbars", jtoolbar_fromdictionary);
    jmenu_buildaccelerators();
}

t_atom_long jmenu_interface_fromfile(const char *name, short folder) {
    if (!name) return -1;
    const std::string bounded(name, strnlen(name, kNameMax));
    t_fileinfo info{};
    if (path_extendedfileinfo(bounded.c_str(), folder, &info, nullptr, 0, 0) != 0) return -1;
    if (!type_acceptable(bounded, info.type)) return 0;
    return read_definition(bounded.c_str(), folder);
}

t_object *jmenu_interface_dictionary() {
    return jmenu_tables().interface;
}
