// patcher view, what the save dialogs ask of it: the file types, the default suffix and type,
// and whether the owner saves by itself (the owner's answers come first); and the window's save.
#include "patcherview/view/patcherview_internal.h"

#include <cstring>
#include <utility>

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr char kPatcherSuffix[] = ".vekpat";
constexpr char kHelpSuffix[] = ".vekhelp";
constexpr char kOldHelpSuffix[] = ".help";
constexpr size_t kSuffixSize = 64; // the callers' buffers

void *answer(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

// The owner's answer when it implements the selector and answers nonzero.
template <typename... Args>
bool owner_answered(t_patcherview *x, const char *selector, void *&result, Args... args) {
    if (!patcherview_ownerhas(x, selector)) return false;
    result = object_method(x->owner, gensym(selector), x, args...);
    return result != nullptr;
}

t_fourcc savetype(t_patcherview *x) {
    t_symbol *type = object_attr_getsym(x->patcher, gensym("filetype"));
    t_fourcc code = 0;
    if (type) fileformat_typefromstring(&type, &code);
    return code;
}

// The count, then the list, allocated for the caller.
void *gettypelist_method(t_patcherview *x, short *count, t_fourcc **types) {
    void *result = nullptr;
    if (owner_answered(x, "gettypelist", result, count, types)) return result;
    auto *list = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (list) *list = savetype(x);
    if (types)
        *types = list;
    else if (list)
        sysmem_freeptr(list);
    if (count) *count = list ? 1 : 0;
    return nullptr;
}

// A patcher made from the old text of a file named "....help" is still untitled and remembers
// that name: it is saved as a help file of this format.
bool old_help_file(t_patcherview *x) {
    const auto *p = reinterpret_cast<t_jpatcher *>(x->patcher);
    if (!p || !p->p_untitled || !p->p_originname) return false;
    const size_t n = std::strlen(p->p_originname->s_name);
    const size_t m = std::strlen(kOldHelpSuffix);
    return n >= m && std::strcmp(p->p_originname->s_name + n - m, kOldHelpSuffix) == 0;
}

void *getdefext_method(t_patcherview *x, char *ext) {
    void *result = nullptr;
    if (owner_answered(x, "getdefext", result, ext) || !ext) return result;
    t_symbol *suffix = nullptr;
    fileformat_getdefaultsuffix(savetype(x), &suffix);
    const char *text = suffix && suffix->s_name[0] ? suffix->s_name : kPatcherSuffix;
    if (old_help_file(x)) text = kHelpSuffix;
    std::strncpy(ext, text, kSuffixSize - 1);
    ext[kSuffixSize - 1] = 0;
    return nullptr;
}

void *getdeftype_method(t_patcherview *x, t_fourcc *type) {
    void *result = nullptr;
    if (owner_answered(x, "getdeftype", result, type)) return result;
    if (type) *type = savetype(x);
    return nullptr;
}

void *rawsave_method(t_patcherview *x, t_atom_long *flag) {
    if (!patcherview_ownerhas(x, "rawsave")) return answer(-1);
    if (flag) *flag = 1;
    return object_method(x->owner, gensym("rawsave"), x);
}

// The window saves through its owner, which for a patcher window is the view: the view writes
// its patcher, and the window hears the write's error (0: saved). An owner that saves by itself
// writes the file in the patcher's place and answers the error.
void *saveto_method(t_patcherview *x, const char *name, t_atom_long folder, t_atom_long flag) {
    if (!name || !name[0]) return answer(VEK_ERR_GENERIC);
    if (patcherview_ownerhas(x, "saveto"))
        return object_method(x->owner, gensym("saveto"), x, name, folder, flag);
    if (!x->patcher) return answer(VEK_ERR_GENERIC);
    return answer(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(x->patcher), name, folder));
}

} // namespace

void patcherview_addsavemessages(t_class *c) {
    const std::pair<const char *, method> messages[] = {
        {"gettypelist", as_method(gettypelist_method)}, {"getdefext", as_method(getdefext_method)},
        {"getdeftype", as_method(getdeftype_method)},   {"rawsave", as_method(rawsave_method)},
        {"saveto", as_method(saveto_method)},
    };
    for (const auto &[name, fun] : messages)
        class_addmethod(c, fun, name, ATOM_CCALL, 0);
}
