// The folders the dialogs remember per key: kept in memory during the run, written at shutdown
// as "setdialogpath" messages that the next start reads back.
#include "storage/dialogs/dialogfolders.h"

#include <string>
#include <vector>

#include "storage/prefs/preferences.h"
#include "storage/servicehooks.h"
#include "storage/dialogs/dialog.h"
#include "storage/storage_init.h"
#include "vek_fileformat.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Keeps one folder per four-character key in a plain list that is searched from the front. Folders
// enter it through dialog_rememberfolder, either directly or from a "setdialogpath" message that
// names the folder and type as text. Saving walks the list and writes one such message per folder
// that still has a path name. Nothing reaches the disk before dialog_savepaths runs, so it has to
// run while the list is still filled.
struct Remembered {
    t_fourcc key;
    t_pathid folder;
};

std::vector<Remembered> g_folders;

// The key's characters up to its first space.
std::string key_text(t_fourcc key) {
    // The highest byte comes first, so a three-letter key padded with a space gives its three
    // letters.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(key >> shift);
        if (c == ' ' || !c) break;
        text.push_back(c);
    }
    return text;
}

} // namespace

void dialog_rememberfolder(t_fourcc key, t_pathid folder) {
    for (Remembered &r : g_folders)
        if (r.key == key) {
            // Overwriting in place keeps at most one entry per key, which the lookup relies on
            // when it returns the first match.
            r.folder = folder;
            return;
        }
    g_folders.push_back({key, folder});
}

void dialog_forgetfolders() {
    g_folders.clear();
}

t_pathid dialog_rememberedfolder(t_fourcc key) {
    // Key 0 means no key: it finds nothing, even if a folder was stored under it.
    for (const Remembered &r : g_folders)
        if (key && r.key == key) return r.folder;
    return 0;
}

void dialog_setpathfortype(t_symbol *folder, t_symbol *type) {
    if (!folder || !type) return;
    t_pathid id = 0;
    char leaf[MAX_PATH_CHARS] = "";
    // A leaf left over means the name ends in something other than a folder, so it is refused like
    // a path that cannot be resolved.
    if (path_frompathname(folder->s_name, &id, leaf) != 0 || leaf[0]) {
        error("setdialogpath: no folder %s", folder->s_name);
        return;
    }
    t_fourcc key = 0;
    fileformat_typefromstring(&type, &key);
    dialog_rememberfolder(key, id);
}

void dialog_savepaths() {
    t_pathid prefs = 0;
    if (preferences_getpath("", 1, &prefs) != 0) return;
    t_binbuf *b = textpreferences_open();
    if (!b) return;
    char full[MAX_PATH_CHARS];
    for (const Remembered &r : g_folders)
        if (path_topathname(r.folder, "", full) == 0)
            textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key_text(r.key).c_str()),
                                gensym(full));
    textpreferences_close(b, "vekdialogpaths.txt", prefs);
}
