// text field accessors: the exported getters and setters of the text field's attributes, each a
// thin call of the attribute interface so that setters and notifications always run.
#include "patcher/jaccessors_internal.h"
#include "patcher/textfield.h"
#include "vek_symbol.h"
#include "vek_textfield.h"

namespace {

// Sizes both arrays in the margins getter, so that each value and its output pointer share an
// index.
constexpr t_atom_long kMarginValues = 4;

} // namespace

JACCESS_GETOBJ(textfield_get_owner, "owner")
JACCESS_COLOR(textfield_get_textcolor, textfield_set_textcolor, "textcolor")

t_errcode textfield_get_textmargins(t_object *tf, double *pleft, double *ptop, double *pright,
                                    double *pbottom) {
    t_rect m = {0, 0, 0, 0}; // four doubles: left, top, right, bottom
    // On an error the getter returns before it touches the output pointers, so the caller's
    // variables keep what they held.
    const t_errcode err = object_attr_get_rect(tf, JSYM("textmargins"), &m);
    if (err) return err;
    const double values[kMarginValues] = {m.x, m.y, m.width, m.height};
    double *out[kMarginValues] = {pleft, ptop, pright, pbottom};
    // A null pointer skips its margin, so a caller can ask for just one side.
    for (int i = 0; i < kMarginValues; ++i)
        if (out[i]) *out[i] = values[i];
    return VEK_ERR_NONE;
}

// The rectangle is only a carrier: its width and height slots hold the right and bottom margins
// themselves, not extents. Margins 4, 3, 4, 3 travel as x 4, y 3, width 4, height 3, and the
// getter unpacks them in the same order, so a change to one must be made in both.
t_errcode textfield_set_textmargins(t_object *tf, double left, double top, double right,
                                    double bottom) {
    const t_rect m = {left, top, right, bottom};
    return object_attr_set_rect(tf, JSYM("textmargins"), &m);
}

// One token gives both the function names and the attribute string, so it must be spelled exactly
// as the attribute is: wordwrap makes textfield_get_wordwrap and textfield_set_wordwrap, both on
// "wordwrap".
#define TEXTFIELD_CHAR_ACCESSORS(name)                                                             \
    JACCESS_GETCHAR(textfield_get_##name, #name)                                                   \
    JACCESS_SETCHAR(textfield_set_##name, #name)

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

JACCESS_GETSYM(textfield_get_emptytext, "emptytext")
JACCESS_SETSYM(textfield_set_emptytext, "emptytext")
