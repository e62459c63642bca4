// box accessors: the exported getters and setters of a box's attributes, each a call of the
// attribute interface so that setters and notifications always run, and the box colour table
// by its old one-based index.
#include "patcher/jaccessors_internal.h"
#include "patcher/jnewobj.h"
#include "patcher/jboxes_internal.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldgraphics.h"
#include "vek_patcherview.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A null view, or one whose "presentation" is zero, picks "patching_rect", so callers need not
// test the view first. The getter and setter below share this choice and so reach the same
// rectangle for the same view.
t_symbol *rect_for_view(t_object *view) {
    return view && object_attr_getchar(view, JSYM("presentation")) ? JSYM("presentation_rect")
                                                                   : JSYM("patching_rect");
}

// The object a box record holds; only box classes have the field.
t_object *held_object(t_object *x) {
    // The class flag is tested before the cast, because b_firstin may only be read from a record
    // laid out as a t_jbox. A record without a class skips the read too.
    t_class *c = object_class(x);
    t_object *in = c && (c->c_flags & CLASS_FLAG_UIOBJECT)
                       ? reinterpret_cast<t_jbox *>(x)->b_firstin
                       : nullptr;
    // A box holding nothing, like an object that is no box, stands for itself, so a non-null x
    // never gives null.
    return in ? in : x;
}

// The copy is made before the old string is freed, so the text may point into the very string
// being replaced. Null or empty text leaves the field null. The field owns its string, which must
// come from sysmem because it is freed there.
void replace_text(char **field, const char *text) {
    char *copy = text && *text ? sysmem_strdup(text) : nullptr;
    if (*field) sysmem_freeptr(*field);
    *field = copy;
}

} // namespace

t_errcode jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *pr) {
    return object_attr_get_rect(box, rect_for_view(view), pr);
}

t_errcode jbox_set_rect_for_view(t_object *box, t_object *view, const t_rect *pr) {
    return object_attr_set_rect(box, rect_for_view(view), pr);
}

// The caller names the rectangle attribute itself; the name goes on unchecked and the attribute
// interface's error comes back.
t_errcode jbox_get_rect_for_sym(t_object *box, t_symbol *attr, t_rect *pr) {
    return object_attr_get_rect(box, attr, pr);
}

t_errcode jbox_set_rect_for_sym(t_object *box, t_symbol *attr, const t_rect *pr) {
    return object_attr_set_rect(box, attr, pr);
}

// Each line defines two functions, a getter and a setter, over the one attribute named last.
JACCESS_RECT(jbox_get_patching_rect, jbox_set_patching_rect, "patching_rect")
JACCESS_RECT(jbox_get_presentation_rect, jbox_set_presentation_rect, "presentation_rect")
JACCESS_PT(jbox_get_patching_position, jbox_set_patching_position, "patching_position")
JACCESS_PT(jbox_get_presentation_position, jbox_set_presentation_position, "presentation_position")
JACCESS_SIZE(jbox_get_patching_size, jbox_set_patching_size, "patching_size")
JACCESS_SIZE(jbox_get_presentation_size, jbox_set_presentation_size, "presentation_size")

t_errcode jbox_set_rect(t_object *box, const t_rect *pr) {
    // Presentation goes first and its error ends the call with the patching rectangle untouched.
    // If the second step fails, the presentation rectangle keeps its new value.
    const t_errcode err = jbox_set_presentation_rect(box, pr);
    return err ? err : jbox_set_patching_rect(box, pr);
}

t_errcode jbox_set_position(t_object *box, const t_pt *ppt) {
    const t_errcode err = jbox_set_presentation_position(box, ppt);
    return err ? err : jbox_set_patching_position(box, ppt);
}

t_errcode jbox_set_size(t_object *box, const t_size *psize) {
    const t_errcode err = jbox_set_presentation_size(box, psize);
    return err ? err : jbox_set_patching_size(box, psize);
}

t_object *jbox_get_object(t_object *box) {
    return box ? held_object(box) : nullptr;
}

// The attribute is looked up by name on whatever object is passed, so one body can also serve
// views under the alias below.
JACCESS_GETOBJ(jbox_get_patcher, "patcher")
t_object *patcherview_get_patcher(t_object *x) VEK_ALIAS(jbox_get_patcher);
JACCESS_GETOBJ(jbox_get_nextobject, "nextobject")
JACCESS_GETOBJ(jbox_get_prevobject, "prevobject")
JACCESS_GETOBJ(jbox_get_textfield, "textfield")

JACCESS_GETSYM(jbox_get_varname, "varname")
JACCESS_SETSYM(jbox_set_varname, "varname")
JACCESS_GETSYM(jbox_get_id, "id")
JACCESS_GETSYM(jbox_get_fontname, "fontname")
JACCESS_SETSYM(jbox_set_fontname, "fontname")
JACCESS_GETDOUBLE(jbox_get_fontsize, "fontsize")
JACCESS_SETDOUBLE(jbox_set_fontsize, "fontsize")

JACCESS_COLOR(jbox_get_color, jbox_set_color, "color")
t_errcode jpatchline_get_color(t_object *x, t_jrgba *c) VEK_ALIAS(jbox_get_color);
t_errcode jpatchline_set_color(t_object *x, const t_jrgba *c) VEK_ALIAS(jbox_set_color);

// The setters of this family take a long but keep its low 8 bits: 1 stays 1, while 256 becomes 0
// and so clears the flag.
JACCESS_GETCHAR(jbox_get_hidden, "hidden")
JACCESS_SETCHAR(jbox_set_hidden, "hidden")
char jpatchline_get_hidden(t_object *x) VEK_ALIAS(jbox_get_hidden);
t_errcode jpatchline_set_hidden(t_object *x, t_atom_long v) VEK_ALIAS(jbox_set_hidden);

JACCESS_GETCHAR(jbox_get_hinttrack, "hinttrack")
JACCESS_SETCHAR(jbox_set_hinttrack, "hinttrack")
JACCESS_GETCHAR(jbox_get_background, "background")
JACCESS_SETCHAR(jbox_set_background, "background")
JACCESS_GETCHAR(jbox_get_ignoreclick, "ignoreclick")
JACCESS_SETCHAR(jbox_set_ignoreclick, "ignoreclick")
JACCESS_GETCHAR(jbox_get_outline, "outline")
JACCESS_SETCHAR(jbox_set_outline, "outline")
JACCESS_GETCHAR(jbox_get_mousedragdelta, "mousedragdelta")
JACCESS_SETCHAR(jbox_set_mousedragdelta, "mousedragdelta")
JACCESS_GETCHAR(jbox_get_canhilite, "canhilite")
JACCESS_GETCHAR(jbox_get_drawfirstin, "drawfirstin")
JACCESS_GETCHAR(jbox_get_growy, "growy")
JACCESS_GETCHAR(jbox_get_growboth, "growboth")
JACCESS_GETCHAR(jbox_get_nogrow, "nogrow")
JACCESS_GETCHAR(jbox_get_drawinlast, "drawinlast")

void jbox_set_hintstring(t_object *box, const char *text) {
    // The field is written directly, not through the attribute interface, so no attribute setter
    // or notification runs. The cast is unchecked: the object must be a box.
    if (box) replace_text(&reinterpret_cast<t_jbox *>(box)->b_hint, text);
}

// The argument order is the reverse of jbox_set_hintstring: text first, box second.
void jbox_set_annotationtext(const char *text, t_object *box) {
    if (box) replace_text(&reinterpret_cast<t_jbox *>(box)->b_annotation, text);
}

t_object *jbox_getautocompletion(t_object *box) {
    // The preference is read on every call, and when it is off the object is never asked.
    if (!box || !preferences_getchar("autocompletion")) return nullptr;
    t_object *o = held_object(box);
    method m = zgetfn(o, JSYM("autocompletion"));
    // The method answers through the out pointer and its return value is ignored; starting from
    // null gives a defined result when there is no method or it sets nothing.
    t_object *provider = nullptr;
    if (m && object_valid(o)) m(o, &provider);
    return provider;
}

t_object *jbox_getdragtarget(t_object *x, t_atom_long flag) {
    if (!x) return nullptr;
    method m = zgetfn(x, JSYM("dragtarget")); // posts for a record that is not a live object
    // This test must stay ahead of held_object, which reads the record's class and fields.
    if (!object_valid(x)) return x;
    // When the method exists its answer is final, even null; the held object is used only when
    // there is no method.
    return m ? static_cast<t_object *>(m(x, flag)) : held_object(x);
}
