// explorer details: the text the details pane shows for the selected entry (the explorer's own
// description, a class's digest, or a file's kind and location) and the pane's link clicks.
#include <algorithm>
#include <iterator>
#include <string>

#include "runtime/host/nativecall.h"
#include "storage/docs/docpage.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/qlookup/qlookup.h"
#include "tools/clue.h"
#include "ui/explorer/explorer_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns the current selection into markup for the details pane and passes clicks on its links on.
// explorer_selectionchanged reads the name and role from the palette, explorer_detailstext picks
// one of three builders for them, and explorer_showdetails sends the result to the pane's object.
// Before the first text, first_use names the explorer as the pane's listener and defines the
// pane's elements; detailsinit in the explorer records that this is done. explorer_linkaction
// works in the other direction and hands a link's arguments to a class method.
constexpr const char *kElements[] = {"o \"object %s\" 1 0 0 1", "m \"message %s\" 0 0 1 0"};
constexpr t_fourcc kDetailTypes[] = {
    VEK_FOURCC('J', 'S', 'O', 'N'), VEK_FOURCC('v', 'e', 'k', 'b'), VEK_FOURCC('T', 'E', 'X', 'T'),
    VEK_FOURCC('Z', 'i', 'f', 'X'), VEK_FOURCC('m', 'P', 'r', 'j'), VEK_FOURCC('m', 'Z', 'i', 'p')};
constexpr short kDetailTypeCount = 6;
// file_description copies the whole table into an array of kDetailTypeCount, so a type added
// without raising the count would write past that array; this stops the build instead.
static_assert(std::size(kDetailTypes) == kDetailTypeCount);

t_object *pane(t_explorer *x) {
    if (!x->details) return nullptr;
    t_object *o = jbox_get_object(x->details);
    return o ? o : x->details;
}

void send_text(t_object *to, const char *selector, const char *text) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The parser supplies the atoms because it is given no array; they are released after the
    // call, and text that does not parse sends nothing.
    if (atom_setparse(&ac, &av, text) != VEK_ERR_NONE) return;
    object_method_typed(to, gensym(selector), ac, av, nullptr);
    sysmem_freeptr(av);
}

void first_use(t_explorer *x, t_object *markup) {
    if (x->detailsinit) return;
    x->detailsinit = 1;
    object_attr_setobj(markup, gensym("listener"), &x->ob);
    object_attr_setsym(markup, gensym("listenermessage"), gensym("linkaction"));
    for (const char *element : kElements)
        send_text(markup, "define_element", element);
}

std::string own_description() {
    t_symbol *headline = nullptr, *text = nullptr;
    if (!jclue_lookup(gensym("explorer"), gensym("default"), &headline, &text))
        return "<b>object explorer</b>";
    return std::string("<b>") + headline->s_name + "</b><br /><br />" + text->s_name;
}

// The text with the characters the markup reads as tags or entities written as entities.
std::string details_escaped(const char *text) {
    std::string out;
    // Reads the source once and writes to a separate string, so the ampersand of an entity just
    // written is not escaped again. Each entity has seven characters, so a<b grows from three
    // characters to nine.
    for (const char *p = text; *p; ++p)
        out += *p == '&'   ? "&#0038;"
               : *p == '<' ? "&#0060;"
               : *p == '>' ? "&#0062;"
                           : std::string(1, *p);
    return out;
}

// The digest, then the description of the class's reference page when there is one.
std::string class_description(t_symbol *name) {
    t_dictionary *entry = qlookup_findentry(gensym("Basic"), name);
    t_symbol *digest = entry ? qlookup_entrytext(entry, gensym("digest")) : nullptr;
    std::string text = std::string("<b>") + name->s_name + "</b><br /><br />";
    if (digest) text += digest->s_name;
    t_docpage *page = docpage_find(name);
    t_symbol *description = docpage_description(page);
    if (description->s_name[0]) text += "<br /><br />" + details_escaped(description->s_name);
    docpage_free(page);
    return text;
}

// The label of the file type registered for the name's suffix; empty without one.
std::string kind_of(const char *name, t_fourcc type) {
    char suffix[MAX_PATH_CHARS] = "";
    fileformat_suffix(name, suffix);
    t_fileformat *f = fileformat_entry(suffix, type);
    return f && f->label ? f->label->s_name : "";
}

std::string file_description(t_symbol *name) {
    std::string text = std::string("<b>") + name->s_name + "</b><br /><br />";
    char found[MAX_PATH_CHARS];
    // The lookup gets a copy because it may rewrite the name, and the later calls must use what it
    // left in the buffer.
    strncpy_zero(found, name->s_name, MAX_PATH_CHARS);
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[kDetailTypeCount];
    std::copy(std::begin(kDetailTypes), std::end(kDetailTypes), types);
    char full[MAX_PATH_CHARS] = "";
    // The order matters: path_topathname needs the path and name that the lookup fills in. An
    // empty name, a file not found or a failed conversion leaves only the heading.
    if (!*found || locatefile_extended(found, &path, &type, types, kDetailTypeCount) != 0 ||
        path_topathname(path, found, full) != 0)
        return text;
    return text + explorer_tr("Kind") + ":" + kind_of(found, type) + "<br />" +
           explorer_tr("Location") + ":" + full;
}

void *showdoc_call(t_class *c, t_atom_long argc, t_atom *argv) {
    using showdoc_fn = void *(*)(void *, t_symbol *, t_atom_long, t_atom *);
    method m = class_method(c, gensym("showdoc"));
    // There is no instance, so the method gets null as its object; a class without showdoc yields
    // null.
    return m ? method_as<showdoc_fn>(m)(nullptr, gensym("showdoc"), argc, argv) : nullptr;
}

} // namespace

std::string explorer_detailstext(t_symbol *name, t_symbol *role) {
    if (!name) return own_description();
    if (role == gensym("object") && name == gensym("newobj")) return class_description(name);
    return file_description(name);
}

void explorer_showdetails(t_explorer *x, t_symbol *name, t_symbol *role) {
    t_object *markup = pane(x);
    if (!markup) return;
    first_use(x, markup);
    object_method_typed(markup, gensym("set"), 0, nullptr, nullptr);
    const std::string text = explorer_detailstext(name, role);
    object_method(markup, gensym("prepend2"), text.c_str());
}

void explorer_selectionchanged(t_explorer *x) {
    if (!x->palette) return;
    t_symbol *name = object_attr_getsym(x->palette, gensym("selectedname"));
    t_symbol *role = object_attr_getsym(x->palette, gensym("dragrole"));
    // A null name would select the explorer's own description in explorer_detailstext, so a
    // missing selection is passed on as a symbol.
    explorer_showdetails(x, name ? name : gensym(""), role);
}

// Only a message starting with the symbol link is followed; that atom is dropped, so three atoms
// reach showdoc as two. Anything else, or an unregistered refbarwindow, does nothing.
void *explorer_linkaction(t_explorer *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM || atom_getsym(argv) != gensym("link"))
        return nullptr;
    if (t_class *c = class_findbyname(gensym("nobox"), gensym("refbarwindow")))
        showdoc_call(c, argc - 1, argv + 1);
    return nullptr;
}
