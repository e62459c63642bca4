// box assistance: the text a view shows over an inlet or outlet of a box (the object's own
// "assist", else one made from the box's description, scripting name and the object's
// messages), and the help name that is the box's description.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/nativecall.h"
#include "storage/loader/nametab_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_atombuf.h"
#include "vek_attr.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

constexpr size_t kAssistMax = 512;   // the assistance buffer every caller gives
constexpr size_t kHelpNameMax = 256; // what a "helpname" method may write
constexpr int kListedMessages = 4;   // a fourth message listed ends the list with "..."

t_object *object_of(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

std::string call_helpname(t_object *o) {
    char buf[kHelpNameMax] = {};
    if (method m = zgetfn(o, JSYM("helpname"))) m(o, buf);
    buf[kHelpNameMax - 1] = 0; // the method's length is not trusted
    return buf;
}

// Whether the name table records a file for the name (a registered suffix taken off).
bool named_in_table(t_symbol *name) {
    std::string copy = name->s_name;
    copy.resize(copy.size() + 1);
    t_symbol *base = nullptr;
    t_linklist *files = nametab_lookupbasename(copy.data(), &base);
    return files && linklist_getsize(files) > 0;
}

t_symbol *first_word(t_jbox *b) {
    auto **h = reinterpret_cast<t_atombuf **>(b->b_text);
    if (!h || !*h || (*h)->a_argc < 1) return JSYM("");
    const t_atom *a = (*h)->a_argv;
    return a->a_type == ATOM_SYM ? atom_getsym(a) : JSYM("");
}

t_symbol *patcher_helpname(t_jbox *b, t_object *o) {
    std::string name =
        object_classname(&b->b_ob) == JSYM("bpatcher") ? "bpatcher - " : "patcher - ";
    t_symbol *file =
        object_attr_get(o, JSYM("filename")) ? object_attr_getsym(o, JSYM("filename")) : nullptr;
    if (!file || file == JSYM(""))
        file = object_attr_get(o, JSYM("name")) ? object_attr_getsym(o, JSYM("name")) : nullptr;
    return gensym((name + (file ? file->s_name : "")).c_str());
}

// The object's messages a user may send it, "(a,b,c,d...)"; empty for a patcher or none.
std::string message_list(t_object *o) {
    t_symbol *cn = object_classname(o);
    if (cn == JSYM("jpatcher") || cn == JSYM("patcher")) return {};
    t_class *c = object_class(o);
    std::string list;
    int listed = 0;
    for (t_messlist *e = c && c->c_messlist ? c->c_messlist + 1 : nullptr; e && e->m_sym; ++e) {
        const char *s = e->m_sym->s_name;
        const bool numbered = (!std::strncmp(s, "in", 2) || !std::strncmp(s, "ft", 2)) &&
                              std::isdigit(static_cast<unsigned char>(s[2]));
        if (e->m_type[0] == ATOM_CCALL || numbered || !std::strcmp(s, "preset")) continue;
        list += (listed ? "," : "") + std::string(s);
        if (++listed == kListedMessages) {
            list += "...";
            break;
        }
    }
    return listed ? "(" + list + ")" : "";
}

// The type name of a chain record ("" for an untyped one or none).
const char *type_name(t_symbol *type) {
    return type ? type->s_name : "";
}

std::string inlet_type(t_jbox *b, t_atom_long record) {
    t_inlet *i = b->b_firstin ? inlet_nth(b->b_firstin, record + 1) : nullptr;
    return i ? type_name(i->i_type) : "";
}

std::string outlet_type(t_jbox *b, t_atom_long record) {
    t_outlet *o = b->b_firstin ? outlet_nth(b->b_firstin, record) : nullptr;
    return o ? type_name(o->o_type) : "";
}

void assist_prefix(char *text, t_jbox *b) {
    const char *d = jbox_gethelpname(b)->s_name, *v = b->b_varname->s_name;
    if (!*d)
        *text = 0;
    else if (*v)
        snprintf_zero(text, kAssistMax, "%s (%s): ", d, v);
    else
        snprintf_zero(text, kAssistMax, "%s: ", d);
}

void assist_default(char *text, t_jbox *b, bool outlet, t_atom_long index) {
    const char *d = jbox_gethelpname(b)->s_name;
    std::string p = *b->b_varname->s_name ? "(" + std::string(b->b_varname->s_name) + ") " : "";
    *text = 0;
    if (outlet) {
        if (*d)
            snprintf_zero(text, kAssistMax, "%s %soutlet %ld %s", d, p.c_str(),
                          static_cast<long>(index + 1),
                          ("(" + outlet_type(b, index) + ")").c_str());
    } else if (index > 0) {
        snprintf_zero(text, kAssistMax, "%s %sinlet %ld %s", d, p.c_str(),
                      static_cast<long>(index + 1), ("(" + inlet_type(b, index - 1) + ")").c_str());
    } else if (std::string ml = message_list(b->b_firstin); !ml.empty()) {
        snprintf_zero(text, kAssistMax, "%s %sinlet 1 %s", d, p.c_str(), ml.c_str());
    } else {
        snprintf_zero(text, kAssistMax, "%s %sinlet 1", d, p.c_str());
    }
}

} // namespace

t_symbol *jbox_gethelpname(t_jbox *b) {
    if (!b) return JSYM("");
    t_object *o = object_of(b);
    t_symbol *name = object_classname(o);
    if (named_in_table(name)) {
        if (zgetfn(o, JSYM("helpname"))) {
            if (std::string h = call_helpname(o); !h.empty()) name = gensym(h.c_str());
        } else if (b->b_text) {
            name = first_word(b);
        }
    }
    if (name == JSYM("jpatcher")) return patcher_helpname(b, o);
    if (name == JSYM("jbogus")) {
        if (std::string h = call_helpname(o); !h.empty()) name = gensym(h.c_str());
    }
    return name;
}

void jbox_getassist(char *text, t_jbox *b, t_atom_long kind, t_atom_long index, char *inletinfo) {
    if (!text || !b || !b->b_firstin) return;
    t_object *o = b->b_firstin;
    const bool outlet = kind == 2;
    if (inletinfo) *inletinfo = 0;
    method assist = zgetfn(o, JSYM("assist"));
    if (!assist) {
        assist_default(text, b, outlet, index);
        return;
    }
    assist_prefix(text, b);
    size_t used = std::strlen(text);
    assist(o, b, static_cast<t_ptr_int>(kind), static_cast<t_ptr_int>(index), text + used);
    text[kAssistMax - 1] = 0;
    if (method info = outlet ? nullptr : zgetfn(o, JSYM("inletinfo")); info && inletinfo)
        info(o, b, static_cast<t_ptr_int>(index), inletinfo);
}
