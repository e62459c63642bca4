// device files: "makeqdev" wraps a patcher file's bytes in a 20-byte header of the kind of
// device it makes.
#include "app/vekobject_internal.h"

#include <cstring>
#include <string>

#include "storage/dialogs/dialog.h"
#include "storage/prefs/appfile.h"
#include "vek_atom.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// Turns a patcher file into a device file next to it. vek_makeqdev settles the kind first, because
// that decides which atom may name the file, then reads the file whole, puts the header in front
// and writes the result with the extension ".qdev". These are the file types accepted by both the
// search and the dialog.
constexpr t_fourcc kTypes[] = {VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'),
                               VEK_FOURCC('T', 'E', 'X', 'T')};
constexpr short kTypeCount = 3;
constexpr uint32_t kHeaderVersion = 4;

struct Kind {
    const char *name;
    const char *letter;
    char tag;
};

constexpr Kind kKinds[] = {{"audio", "a", 'a'}, {"midi", "m", 'm'}, {"instrument", "i", 'i'}};

// The kind tag's letter; *used is set when the first atom named the kind.
char qdev_kind(short ac, t_atom *av, bool *used) {
    *used = false;
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return 'a';
    t_symbol *s = atom_getsym(av);
    // An empty symbol still takes up the kind's place, so the file name is looked for in the
    // second atom.
    if (!s->s_name[0]) {
        *used = true;
        return 'a';
    }
    for (const Kind &k : kKinds)
        if (!std::strcmp(s->s_name, k.name) || !std::strcmp(s->s_name, k.letter)) {
            *used = true;
            return k.tag;
        }
    return 'a';
}

// Writes the lowest byte first on any machine: 4 becomes the bytes 4, 0, 0, 0.
void qdev_word(std::string *out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The patcher file: named by the message, else chosen in the open dialog; false when none.
bool qdev_input(short ac, t_atom *av, bool used, char *name, t_pathid *path) {
    t_atom *file = used ? av + 1 : av;
    name[0] = 0;
    // The name is taken only from a message of two atoms or more: "midi synth" gives synth, while
    // "midi" alone brings up the dialog.
    if (ac >= 2 && file < av + ac && atom_gettype(file) == ATOM_SYM && atom_getsym(file)->s_name[0])
        strncpy_zero(name, atom_getsym(file)->s_name, MAX_PATH_CHARS);
    t_fourcc type = 0;
    t_fourcc types[kTypeCount] = {kTypes[0], kTypes[1], kTypes[2]};
    if (name[0]) return locatefile_extended(name, path, &type, types, kTypeCount) == 0;
    return open_dialog(name, path, &type, types, kTypeCount) == 0;
}

} // namespace

void vek_makeqdev(t_object *x, short ac, t_atom *av) {
    bool used = false;
    char tag = qdev_kind(ac, av, &used);
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    if (!qdev_input(ac, av, used, name, &path)) return;
    char full[MAX_PATH_CHARS];
    std::string bytes;
    if (path_topathname(path, name, full) != 0 || appfile_read(full, &bytes) != 0) {
        object_error(x, "Could not open %s for reading", name);
        return;
    }
    std::string out = "dvpf";
    qdev_word(&out, kHeaderVersion);
    // The tag letter is repeated to fill its four bytes, so "midi" writes "mmmm".
    out.append(4, tag);
    out += "ptch";
    qdev_word(&out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
    std::string target = full;
    size_t slash = target.find_last_of('/');
    size_t dot = target.find_last_of('.');
    // Only a dot behind the last slash starts an extension: "/a/synth.txt" loses ".txt", while
    // "/a.b/synth" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) target.resize(dot);
    target += ".qdev";
    if (appfile_write(target, out) != 0)
        object_error(x, "Could not open %s for writing", target.c_str());
}
