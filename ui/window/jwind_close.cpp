// Closing a program window: the owner's say, the save question for a dirty document, the
// windows of its dirty subpatchers, and quitting when the last window goes; saving through the
// owner.
#include "ui/window/jwind_internal.h"

#include <cstring>
#include <memory>
#include <string>

#include "runtime/host/servicehooks.h"
#include "graphics/messageloop.h"
#include "storage/dialogs/dialog.h"
#include "ui/window/jwind.h"
#include "vek_attr.h"
#include "vek_fileformat.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kSaveQuestion = "Save changes to %s before closing?";
// The advise dialog's room, less the question around the name.
constexpr size_t kDocumentNameMax = 1024;

short (*g_advise)(const char *) = nullptr;
void (*g_quitrequest)() = nullptr;

t_symbol *S(const char *text) {
    return gensym(text);
}

t_atom_long answer_of(t_object *x, const char *selector) {
    if (!jwind_understands(x, S(selector))) return 0;
    return jwind_answer(object_method(x, S(selector)));
}

bool nonempty(t_symbol *s) {
    return s && s->s_name[0];
}

std::string document_name(t_object *owner) {
    t_symbol *name = nullptr;
    for (const char *attr : {"filename", "name", "title"}) {
        name = object_attr_getsym(owner, S(attr));
        if (nonempty(name)) break;
    }
    return jwind_bounded(nonempty(name) ? name->s_name : "", kDocumentNameMax);
}

// The question in the current language. The name goes in as text, never as a format: a
// translation that does not hold exactly one "%s" is not used.
std::string save_question(const std::string &name) {
    t_symbol *translated =
        translation_hooks().gensym_tr ? translation_hooks().gensym_tr(kSaveQuestion) : nullptr;
    std::string format = nonempty(translated) ? translated->s_name : kSaveQuestion;
    const size_t at = format.find("%s");
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos ||
        format.find('%') != at)
        format = kSaveQuestion;
    return format.replace(format.find("%s"), 2, name);
}

// Asks the owner ("okclose") or the advise dialog; true when the close may go on, and with
// *straight when the owner is closed without the pass over subpatcher windows.
bool ask_about_dirty(t_jwind *x, bool *straight) {
    x->window->toFront(true);
    std::string question = save_question(document_name(x->owner));
    if (jwind_understands(x->owner, S("okclose"))) {
        short answer = 0;
        object_method(x->owner, S("okclose"), question.data(), &answer);
        if (answer == 2) object_attr_setlong(x->owner, S("dirty"), 0);
        if (answer == 2 || answer == 3) {
            *straight = true;
            return true;
        }
        if (answer == 4) return false;
    }
    switch (jwind_advise(question.c_str())) {
    case 1: return jwind_save(x) == 0;
    case 2: object_attr_setlong(x->owner, S("dirty"), 0); return true;
    case 3: return false;
    default: return true;
    }
}

bool patcher_on_chain(t_object *from, t_object *patcher) {
    for (auto *p = reinterpret_cast<t_jpatcher *>(from); p; p = jpatcher_parentpatcher(p))
        if (reinterpret_cast<t_object *>(p) == patcher) return true;
    return false;
}

// The windows of dirty patchers inside this owner's patcher close first.
bool close_dirty_subwindows(t_jwind *x) {
    t_object *patcher = object_attr_getobj(x->owner, S("patcher"));
    if (!patcher) return true;
    for (VekTopLevelWindow *w : jwind_programwindows()) {
        t_jwind *other = w->getJwind();
        if (other == x || !other->owner || !object_attr_getlong(other->owner, S("dirty"))) continue;
        if (!jwind_programwindows().contains(w)) continue;
        if (patcher_on_chain(object_attr_getobj(other->owner, S("patcher")), patcher) &&
            jwind_close(other) != 0)
            return false;
    }
    return true;
}

// Quits when no other visible window that is not floating is left, unless already quitting.
void quit_if_last(const VekTopLevelWindow *closed) {
    t_object *app = jwind_app();
    if (app && object_attr_getlong(app, S("quitting"))) return;
    for (VekTopLevelWindow *w : jwind_programwindows())
        if (w != closed && w->isVisible() && !w->isFloating) return;
    jwind_requestquit();
}

void hide_retained(t_jwind *x) {
    if (!x->window) return;
    if (jwind_understands(x->owner, S("hidewindow")))
        object_method(x->owner, S("hidewindow"));
    else
        jwind_hide(x);
}

// The toolkit's three-button box, waited on by a loop that sleeps until the user answers.
short toolkit_advise(const char *text) {
    constexpr int kButtons = 3;
    std::unique_ptr<juce::AlertWindow> box(
        juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
            {}, juce::String::fromUTF8(text), "Save", "Don't Save", "Cancel",
            juce::MessageBoxIconType::WarningIcon, kButtons, nullptr));
    const int choice = messageloop_runmodal(*box);
    return choice == 1 ? 1 : (choice == 2 ? 2 : 3);
}

} // namespace

void jwind_setadvise(short (*advise)(const char *)) {
    g_advise = advise;
}

void jwind_setquitrequest(void (*request)()) {
    g_quitrequest = request;
}

short jwind_advise(const char *text) {
    return g_advise ? g_advise(text) : toolkit_advise(text);
}

void jwind_requestquit() {
    if (g_quitrequest) g_quitrequest();
}

t_atom_long jwind_close(t_jwind *x) {
    VekTopLevelWindow *window = x->window;
    if (!answer_of(x->owner, "refcountoverride") && x->refcount > 0) {
        hide_retained(x);
        quit_if_last(window);
        return 0;
    }
    if (answer_of(x->owner, "forbidclose")) return -1;
    bool straight = false;
    if (window && object_attr_getlong(x->owner, S("dirty")) && !ask_about_dirty(x, &straight))
        return -1;
    if (!straight && !close_dirty_subwindows(x)) return -1;
    // The owner usually frees this window object as it closes.
    object_method(x->owner, S("close"));
    quit_if_last(window);
    return 0;
}

t_atom_long jwind_save(t_jwind *x) {
    if (jwind_understands(x->owner, S("rawsave"))) {
        t_atom_long handled = 0;
        auto answer = jwind_answer(object_method(x->owner, S("rawsave"), &handled));
        if (handled) return answer;
    }
    t_symbol *path = object_attr_getsym(x->owner, S("filepath"));
    t_atom_long flag = 0;
    if (!nonempty(path)) {
        path = object_attr_getsym(x->owner, S("savefilepath"));
        flag = 1;
    }
    if (!nonempty(path)) return jwind_saveas(x);
    char name[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    if (path_frompathname(path->s_name, &folder, name) != 0 || !name[0]) return jwind_saveas(x);
    if (!object_method(x->owner, S("saveto"), name, static_cast<t_atom_long>(folder), flag))
        return 0;
    return jwind_saveas(x);
}

namespace {

struct TypeList {
    t_fourcc *types = nullptr;
    short count = 0;
    ~TypeList() {
        if (types) sysmem_freeptr(types);
    }
};

// The proposed name: the owner's file name or name, with the default extension unless it
// already ends in a suffix of the types; "Untitled" with it otherwise.
void proposed_name(t_object *owner, TypeList &list, const char *ext, char *name) {
    t_symbol *s = object_attr_getsym(owner, S("filename"));
    if (!nonempty(s)) s = object_attr_getsym(owner, S("name"));
    std::string text = nonempty(s) ? s->s_name : "Untitled";
    if (nonempty(s)) {
        char stripped[MAX_PATH_CHARS];
        std::strncpy(stripped, text.c_str(), MAX_PATH_CHARS - 1);
        stripped[MAX_PATH_CHARS - 1] = 0;
        fileformat_stripsuffix_ex(list.count, stripped, list.types, 0);
        if (text != stripped) ext = "";
    }
    text = (text + ext).substr(0, MAX_PATH_CHARS - 1);
    std::strcpy(name, text.c_str());
}

} // namespace

t_atom_long jwind_saveas(t_jwind *x) {
    dialog_setkey(0x6D736176); // "msav"
    t_fourcc type = 0;
    if (jwind_understands(x->owner, S("getdeftype")))
        object_method(x->owner, S("getdeftype"), &type);
    TypeList list;
    if (jwind_understands(x->owner, S("gettypelist")))
        object_method(x->owner, S("gettypelist"), &list.count, &list.types);
    char ext[64] = "";
    if (jwind_understands(x->owner, S("getdefext"))) object_method(x->owner, S("getdefext"), ext);
    ext[63] = 0;
    char name[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    t_symbol *path = object_attr_getsym(x->owner, S("filepath"));
    if (!nonempty(path) || path_frompathname(path->s_name, &folder, name) != 0 || !name[0]) {
        folder = 0;
        proposed_name(x->owner, list, ext, name);
    }
    if (saveasdialog_extended(name, &folder, &type, list.types, list.count) != 0) return -1;
    return jwind_answer(object_method(x->owner, S("saveto"), name, static_cast<t_atom_long>(folder),
                                      static_cast<t_atom_long>(0)));
}
