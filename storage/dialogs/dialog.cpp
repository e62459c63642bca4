// The open, save and folder dialogs: what they are asked, the state kept for the next dialog of
// each kind, and turning the chooser's answer into a folder, a name and a type.
#include "storage/dialogs/dialog.h"

#include <string>

#include "storage/dialogs/dialogchooser.h"
#include "storage/dialogs/dialogfolders.h"
#include "vek_fileformat.h"
#include "vek_post.h"
#include "vek_strings.h"

namespace {

// Runs the file dialogs in one pattern: setters leave values in g_state, the next open or save
// dialog moves them into a DialogRequest, dialog_choose answers it, and the answer is split into
// folder, name and type. Pending values last for one dialog, even a cancelled one, so they have to
// be set again each time. The key stays in g_state until the dialog ends, because it is needed
// both to find the starting folder and to remember the chosen one. The folder browser uses none of
// this state.
constexpr size_t kMaxProposedName = 511;
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kBinaryPatcher = VEK_FOURCC('v', 'e', 'k', 'b');

struct PendingState {
    // Shared by open and save dialogs: whichever runs first uses it up.
    t_fourcc key = 0;
    t_pathid openfolder = 0;
    t_pathid savefolder = 0;
    t_fourcc savetype = 0;
    std::string openprompt, saveprompt;
    std::string openmessage, savemessage;
};

PendingState g_state;
bool (*g_followsfile)() = nullptr;

// Empties the slot while reading it, so a prompt, folder or type meant for one dialog cannot reach
// the one after it.
template <class T> T take(T &slot) {
    T value = slot;
    slot = T();
    return value;
}

// The full name of the folder a dialog starts in: the pending one, else the key's remembered one.
std::string start_folder(t_pathid pending) {
    // Needs g_state.key still set, so it has to run before dialog_nofile or dialog_chosen. A
    // pending folder whose full name cannot be had gives "", without falling back to the
    // remembered one.
    t_pathid folder = pending ? pending : dialog_rememberedfolder(g_state.key);
    char full[MAX_PATH_CHARS];
    return folder && path_topathname(folder, "", full) == 0 ? full : "";
}

std::vector<t_fourcc> type_vector(const t_fourcc *types, short count) {
    return types && count > 0 ? std::vector<t_fourcc>(types, types + count)
                              : std::vector<t_fourcc>();
}

// A chosen full name as folder and name, the file existing when asked; false when it cannot be.
bool split_answer(const std::string &full, bool mustexist, t_pathid *folder, char *leaf) {
    // The length test comes first because leaf is a buffer of MAX_PATH_CHARS at each caller.
    if (full.empty() || full.size() >= MAX_PATH_CHARS) return false;
    const short err = mustexist ? path_frompathname(full.c_str(), folder, leaf)
                                : path_frompotentialpathname(full.c_str(), folder, leaf);
    // An empty leaf means the name led to a folder and not to a file in it.
    return err == 0 && leaf[0];
}

// Ends a dialog that gave no file: the key is cleared; a dialog that failed, or whose answer
// names no file it can give, is posted.
t_atom_long dialog_nofile(const DialogAnswer &answer, const char *failure) {
    g_state.key = 0;
    if (answer.outcome != DialogAnswer::Outcome::cancelled) post("%s", failure);
    return 1;
}

void dialog_chosen(t_pathid folder) {
    if (g_state.key) dialog_rememberfolder(g_state.key, folder);
    g_state.key = 0;
}

// Without a type list the suffix alone decides; with one, the folder is passed too and the choice
// is made against the list. The result is 0 if neither call sets a type.
t_fourcc opened_type(t_pathid folder, const char *leaf, t_fourcc *types, short numtypes) {
    t_fourcc type = 0;
    if (numtypes < 1 || !types)
        fileformat_typefromsuffix(leaf, &type);
    else
        fileformat_typeofname(folder, leaf, &type, types, numtypes, 1);
    return type;
}

// The saved file's type: that of its suffix, the picked type's when the suffix is registered for
// it too; the picked type when the name has no suffix.
t_fourcc saved_type(const char *leaf, t_fourcc picked) {
    char suffix[MAX_PATH_CHARS];
    fileformat_suffix(leaf, suffix);
    if (!suffix[0]) return picked;
    t_atom_long wanted = picked;
    // Asked before the general lookup, because a suffix can belong to several types and the lookup
    // might name another than the one the user picked.
    if (picked && fileformat_matchsuffix(leaf, nullptr, &wanted, 1)) return picked;
    t_fourcc type = 0;
    fileformat_typefromsuffix(leaf, &type);
    return type;
}

std::string default_extension(const char *name, t_fourcc *types, short numtypes) {
    char suffix[MAX_PATH_CHARS];
    if (!fileformat_matchsuffix(name, suffix, types, numtypes)) return {};
    // The dot is dropped because saved_name puts its own before the extension: ".txt" is returned
    // as "txt".
    return suffix[0] == '.' ? suffix + 1 : suffix;
}

// The name the user ends with: renamed for a picked type, the default extension added to a name
// typed without suffix.
std::string saved_name(const DialogRequest &r, const DialogAnswer &answer) {
    std::string full = answer.fullname;
    const size_t slash = full.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    std::string leaf = full.substr(folder.size());
    // A negative filter means the chooser did not report one, and an unchanged filter needs no
    // renaming.
    if (answer.filter >= 0 && static_cast<size_t>(answer.filter) != r.selected)
        leaf = dialog_typechangedname(leaf, r.filters, static_cast<size_t>(answer.filter),
                                      r.defaultextension);
    // With extension "txt", "/a/b/foo" becomes "/a/b/foo.txt", while "/a/b/foo.1" stays, since any
    // dot in the leaf counts as a suffix. Dots in the folder part do not matter, as the folder was
    // split off before.
    if (!r.defaultextension.empty() && !leaf.empty() && leaf.find('.') == std::string::npos)
        leaf += "." + r.defaultextension;
    return folder + leaf;
}

DialogRequest save_request(const char *name, t_fourcc type, t_fourcc *types, short numtypes) {
    DialogRequest r;
    r.kind = DialogKind::save;
    r.title = take(g_state.saveprompt);
    g_state.savemessage.clear();
    // The pending type goes before the caller's, and the first of the list is the last resort.
    // Reading types[0] requires a list that is not empty, which saveasdialog_extended ensures.
    const t_fourcc preselected = g_state.savetype ? take(g_state.savetype) : type ? type : types[0];
    r.filters = dialog_buildfilters(types, numtypes, false);
    r.selected = dialog_filterfortype(r.filters, preselected);
    r.folder = start_folder(take(g_state.savefolder));
    r.name = std::string(name ? name : "").substr(0, kMaxProposedName);
    r.defaultextension = default_extension(r.name.c_str(), types, numtypes);
    r.key = g_state.key;
    r.types = type_vector(types, numtypes);
    return r;
}

} // namespace

t_atom_long open_dialog(char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                        short numtypes) {
    DialogRequest r;
    r.kind = DialogKind::open;
    r.title = take(g_state.openprompt);
    g_state.openmessage.clear();
    r.filters = dialog_buildfilters(types, numtypes, true);
    r.selected = dialog_filterfortype(r.filters, 0);
    r.folder = start_folder(take(g_state.openfolder));
    r.key = g_state.key;
    r.types = type_vector(types, numtypes);
    const DialogAnswer answer = dialog_choose(r);
    t_pathid folder = 0;
    char leaf[MAX_PATH_CHARS];
    if (answer.outcome != DialogAnswer::Outcome::chosen ||
        !split_answer(answer.fullname, true, &folder, leaf)) {
        return dialog_nofile(answer, "Error in file open dialog!\n");
    }
    // The outputs are written only from here on, after every failure has returned, and each of
    // them may be null.
    if (name) strncpy_zero(name, leaf, MAX_PATH_CHARS);
    if (path) *path = folder;
    if (type) *type = opened_type(folder, leaf, types, numtypes);
    dialog_chosen(folder);
    return 0;
}

t_atom_long saveasdialog_extended(char *name, t_pathid *path, t_fourcc *type, t_fourcc *typelist,
                                  short numtypes) {
    if (!typelist || numtypes < 1) {
        t_fourcc text = kText;
        // Calls itself once with a list of one type. The local text takes the resulting type, so
        // the caller's *type is not changed.
        return saveasdialog_extended(name, path, &text, &text, 1);
    }
    const DialogRequest r = save_request(name, type ? *type : 0, typelist, numtypes);
    const DialogAnswer answer = dialog_choose(r);
    t_pathid folder = 0;
    char leaf[MAX_PATH_CHARS];
    if (answer.outcome != DialogAnswer::Outcome::chosen ||
        !split_answer(saved_name(r, answer), false, &folder, leaf)) {
        return dialog_nofile(answer, "Error in save dialog!\n");
    }
    // Without a reported filter the preselected one counts as picked. An index outside the filters
    // gives type 0, which leaves the decision to the suffix.
    const size_t picked = answer.filter >= 0 ? static_cast<size_t>(answer.filter) : r.selected;
    if (name) strncpy_zero(name, leaf, MAX_PATH_CHARS);
    if (path) *path = folder;
    if (type) *type = saved_type(leaf, picked < r.filters.size() ? r.filters[picked].type : 0);
    dialog_chosen(folder);
    return 0;
}

t_atom_long saveas_dialog(char *name, t_pathid *path, short *binary) {
    t_fourcc both[] = {kBinaryPatcher, kText};
    t_fourcc text = kText;
    // Goes in as the preselected type and comes back as the chosen one.
    t_fourcc type = binary && *binary ? kBinaryPatcher : kText;
    const t_atom_long result = binary ? saveasdialog_extended(name, path, &type, both, 2)
                                      : saveasdialog_extended(name, path, &type, &text, 1);
    // A result of 2 passed in again preselects "vekb", and 0 preselects "TEXT". After a cancelled
    // dialog *binary keeps its value.
    if (result == 0 && binary) *binary = type == kBinaryPatcher ? 2 : 0;
    return result;
}

t_atom_long getfolder(t_pathid *path) {
    DialogRequest r;
    r.kind = DialogKind::folder;
    const DialogAnswer answer = dialog_choose(r);
    t_pathid folder = 0;
    char leaf[MAX_PATH_CHARS] = "";
    const bool chosen = answer.outcome == DialogAnswer::Outcome::chosen &&
                        answer.fullname.size() < MAX_PATH_CHARS &&
                        path_frompathname(answer.fullname.c_str(), &folder, leaf) == 0 && !leaf[0];
    if (path) *path = chosen ? folder : 0;
    return chosen ? 0 : -1;
}

void dialog_setkey(t_fourcc key) {
    g_state.key = key;
}

void saveasdialog_pathset(t_pathid folder, short force) {
    // The setting is read at this call, not when the dialog opens. If neither condition holds, a
    // folder set earlier stays pending.
    if (force || (g_followsfile && g_followsfile())) g_state.savefolder = folder;
}

void saveas_setselectedtype(t_fourcc type) {
    g_state.savetype = type;
}

void open_promptset(const char *text) {
    g_state.openprompt = text ? text : "";
}

void saveas_promptset(const char *text) {
    g_state.saveprompt = text ? text : "";
}

void open_messageset(const char *text) {
    g_state.openmessage = text ? text : "";
}

void saveas_messageset(const char *text) {
    g_state.savemessage = text ? text : "";
}

void saveas_autoextension(short) {}

void dialog_setfolderfollowsfile(bool (*setting)()) {
    g_followsfile = setting;
}
