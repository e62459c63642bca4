// patcher view, what the save dialogs ask of it: the file types, the default suffix and type,
// and whether the owner saves by itself. The owner's answers come first.
#include "patcherview/view/patcherview_internal.h"

#include <cstring>
#include <utility>

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr char kPatcherSuffix[] = ".vekpat";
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

// The list is allocated for the caller.
void *gettypelist_method(t_patcherview *x, t_fourcc **types, short *count) {
    void *result = nullptr;
    if (owner_answered(x, "gettypelist", result, types, count)) return result;
    auto *list = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (list) *list = savetype(x);
    if (types)
        *types = list;
    else if (list)
        sysmem_freeptr(list);
    if (count) *count = list ? 1 : 0;
    return nullptr;
}

void *getdefext_method(t_patcherview *x, char *ext) {
    void *result = nullptr;
    if (owner_answered(x, "getdefext", result, ext) || !ext) return result;
    t_symbol *suffix = nullptr;
    fileformat_getdefaultsuffix(savetype(x), &suffix);
    const char *text = suffix && suffix->s_name[0] ? suffix->s_name : kPatcherSuffix;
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

} // namespace

void patcherview_addsavemessages(t_class *c) {
    const std::pair<const char *, method> messages[] = {
        {"gettypelist", as_method(gettypelist_method)},
        {"getdefext", as_method(getdefext_method)},
        {"getdeftype", as_method(getdeftype_method)},
        {"rawsave", as_method(rawsave_method)},
    };
    for (const auto &[name, fun] : messages)
        class_addmethod(c, fun, name, ATOM_CCALL, 0);
}
