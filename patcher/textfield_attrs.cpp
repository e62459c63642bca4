// text field accessors: the exported getters and setters of the text field's attributes, each a
// thin call of the attribute interface so that setters and notifications always run.
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield.h"
#include "vek_attr.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kColorValues = 4;
constexpr t_atom_long kMarginValues = 4;

} // namespace

t_object *textfield_get_owner(t_object *tf) {
    return tf ? object_attr_getobj(tf, JSYM("owner")) : nullptr;
}

void textfield_get_textcolor(t_object *tf, t_jrgba *prgba) {
    if (tf && prgba) object_attr_getdouble_array(tf, JSYM("textcolor"), kColorValues, &prgba->red);
}

void textfield_set_textcolor(t_object *tf, const t_jrgba *prgba) {
    if (!tf || !prgba) return;
    double v[kColorValues] = {prgba->red, prgba->green, prgba->blue, prgba->alpha};
    object_attr_setdouble_array(tf, JSYM("textcolor"), kColorValues, v);
}

void textfield_get_textmargins(t_object *tf, double *pleft, double *ptop, double *pright,
                               double *pbottom) {
    double m[kMarginValues] = {};
    if (tf) object_attr_getdouble_array(tf, JSYM("textmargins"), kMarginValues, m);
    double *out[kMarginValues] = {pleft, ptop, pright, pbottom};
    for (int i = 0; i < kMarginValues; ++i)
        if (out[i]) *out[i] = m[i];
}

t_errcode textfield_set_textmargins(t_object *tf, double left, double top, double right,
                                    double bottom) {
    if (!tf) return VEK_ERR_GENERIC;
    double m[kMarginValues] = {left, top, right, bottom};
    return object_attr_setdouble_array(tf, JSYM("textmargins"), kMarginValues, m);
}

#define TEXTFIELD_CHAR_ACCESSORS(name)                                                             \
    char textfield_get_##name(t_object *tf) {                                                      \
        return tf ? object_attr_getchar(tf, JSYM(#name)) : 0;                                      \
    }                                                                                              \
    void textfield_set_##name(t_object *tf, t_atom_long c) {                                       \
        if (tf) object_attr_setchar(tf, JSYM(#name), static_cast<char>(c));                        \
    }

TEXTFIELD_CHAR_ACCESSORS(editonclick)
TEXTFIELD_CHAR_ACCESSORS(selectallonedit)
TEXTFIELD_CHAR_ACCESSORS(noactivate)
TEXTFIELD_CHAR_ACCESSORS(readonly)
TEXTFIELD_CHAR_ACCESSORS(wordwrap)
TEXTFIELD_CHAR_ACCESSORS(useellipsis)
TEXTFIELD_CHAR_ACCESSORS(autoscroll)
TEXTFIELD_CHAR_ACCESSORS(wantsreturn)
TEXTFIELD_CHAR_ACCESSORS(wantstab)
TEXTFIELD_CHAR_ACCESSORS(underline)
TEXTFIELD_CHAR_ACCESSORS(justification)
TEXTFIELD_CHAR_ACCESSORS(autofixwidth)

t_symbol *textfield_get_emptytext(t_object *tf) {
    return tf ? object_attr_getsym(tf, JSYM("emptytext")) : nullptr;
}

void textfield_set_emptytext(t_object *tf, t_symbol *txt) {
    if (tf && txt) object_attr_setsym(tf, JSYM("emptytext"), txt);
}
