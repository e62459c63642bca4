// old-style built-in classes: set up on first use with the old class API, and the assist and
// "send" helpers their methods share.
#include "objects/oldclass.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/host/class.h"
#include "runtime/host/method_object.h"
#include "runtime/host/oldstyle.h"
#include "vek_atom.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Builds an old-style class from its definition and supplies helpers that such classes share.
// oldclass_define opens the building record, setup gets ident first, and addmethods then adds to
// the same open record. oldclass_new triggers this for the first instance, and later instances
// reuse *ident.
void oldclass_setup(t_oldclass *ident, const OldClassDef &def) {
    oldclass_define(ident, def.name, [&] {
        setup(ident, def.creator, def.freefun, def.size, nullptr, def.ctortype1, def.ctortype2, 0);
        def.addmethods();
    });
}

} // namespace

t_object *oldclass_new(t_oldclass *ident, const OldClassDef &def) {
    // A failed setup leaves *ident null, so this call returns null and the next one tries again.
    if (!*ident) oldclass_setup(ident, def);
    return *ident ? static_cast<t_object *>(newobject(*ident)) : nullptr;
}

void oldclass_methodlabel(t_class *c, const char *selector, const char *label) {
    t_atom text;
    atom_setsym(&text, gensym(label));
    method_object_mark(class_methodobject_find(c, gensym(selector)), gensym("label"), &text);
}

void oldclass_assist(char *dst, const char *text) {
    // Passing text through "%s" keeps any percent sign in it literal.
    std::snprintf(dst, kAssistSize, "%s", text);
}

void oldclass_assistf(char *dst, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(dst, kAssistSize, format, ap);
    va_end(ap);
}

t_object *oldclass_sendtarget(t_object *x, t_ptr_int argc, const t_atom *argv) {
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYM) {
        object_error(x, "missing or incorrect arguments to send");
        return nullptr;
    }
    // A symbol with nothing bound gives null without a post, unlike the branch above.
    return argv[0].a_value.w_sym->s_thing;
}
