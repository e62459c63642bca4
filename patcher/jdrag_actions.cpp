// jdrag actions: what a patcher makes of a drop. It offers drop actions by the roles of the
// dragged items and, when one is chosen, makes its box at the drop point.
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "patcher/bpatcher.h"
#include "patcher/jdrag.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_jpatchercontroller.h"
#include "vek_newobject.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_path.h"
#include "vek_prototype.h"
#include "vek_sndfile.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The size of the atom array handed to "getformat" and the ceiling put on the count it reports.
constexpr t_atom_long kFormatMax = 16;
// Added to a width, with kModuleGrowY added to the height: an interface of 200 by 100 gives a box
// of 212 by 136.
constexpr double kModuleGrowX = 12; // a module's frame around its interface
constexpr double kModuleGrowY = 36;
// The size assumed when a bpatcher's patcher has no box named "moduleinterface".
constexpr double kModuleDefaultWidth = 200;
constexpr double kModuleDefaultHeight = 100;

// One offered action: its message, its label (at most one "%s") and its word (or none).
struct Row {
    // Has to be spelled exactly as a method registered in jpatcher_adddragmethods, because the
    // drop sends this text to the patcher as a message.
    const char *message;
    const char *label;
    // Reaches the handler as its last parameter; drag_file_message is the handler that reads it,
    // so one function can write "read", "open" or "plug".
    const char *argument;
};

// A role group: the roles (any one matching every item), whether the label takes the item's
// name, and the rows.
struct Group {
    // Alternatives, not a set to be mixed: one patcher dragged with one helpfile matches neither
    // role of that group, since each role is tested against every item.
    std::vector<const char *> roles;
    bool named;
    // Order matters to the user: the first row is what a plain drop runs, the second is the one
    // Alt picks, and a group of three or more rows opens a menu in this order.
    std::vector<Row> rows;
};

const Row kAttrui{"drag_attr_attrui", "Create an attrui object with this attribute", nullptr};
const Row kReadMessage{"drag_file_message", "Create a message box with 'read %s'", "read"};

// The groups in the order they are tried. The attribute group with "getformat" is chosen apart.
const std::vector<Group> &groups() {
    // Built on the first call and kept. The position of an entry counts twice: acceptsdrag stops
    // at the first group that matches, and it also fetches the "object" group by its index, 3.
    static const std::vector<Group> table = {
        {{"attribute"},
         false,
         {kAttrui, {"drag_attr_noargs", "Create a message box with this attribute name", nullptr}}},
        {{"message"},
         false,
         {{"drag_message", "Create a message box with this message name", nullptr}}},
        {{"patcher", "helpfile"},
         true,
         {{"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
          {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
          {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
          {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
          {"drag_patcher_open", "Open %s in a new window", nullptr}}},
        {{"object"}, true, {{"drag_object_new", "Create a new instance of %s", nullptr}}},
        {{"prototype"},
         true,
         {{"drag_prototype", "Create a new instance of the %s prototype", nullptr}}},
        {{"clipping"},
         true,
         {{"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr},
          {"drag_clipping_bpatcher", "Create a bpatcher with the contents of %s", nullptr}}},
        {{"imagefile", "vectorimagefile"},
         true,
         {{"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
          {"drag_image_embedded", "Create an embedded image from %s", nullptr},
          kReadMessage}},
        {{"audiofile"},
         true,
         {{"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
          {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
          {"drag_file_message", "Create a message box with 'open %s'", "open"}}},
        {{"pfft_patcher"}, true, {{"drag_patcher_pfft", "Create a pfft~ object with %s", nullptr}}},
        {{"poly_patcher"}, true, {{"drag_patcher_poly", "Create a poly~ object with %s", nullptr}}},
        {{"audioplugin"},
         true,
         {{"drag_audioplugin_vst", "Create a vst~ object with %s", nullptr},
          {"drag_file_message", "Create a message box with 'plug %s'", "plug"}}},
        {{"moviefile"},
         true,
         {{"drag_movie_qtmovie", "Create an qom.qt.movie object that loads %s", nullptr},
          {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
          kReadMessage}},
        {{"javascript"},
         true,
         {{"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
          {"drag_javascript_js", "Create a js object that loads %s", nullptr}}},
        {{"textfile"},
         true,
         {{"drag_text_text", "Create a text object that loads %s", nullptr}, kReadMessage}},
        {{"shader"},
         true,
         {{"drag_shader_slab", "Create a qom.gl.slab object that loads %s", nullptr},
          {"drag_shader_shader", "Create a qom.gl.shader object that loads %s", nullptr}}},
        {{"zifdsp"}, true, {{"drag_zifdsp", "Create a zif~ object with %s", nullptr}}},
        {{"zifqom"}, true, {{"drag_zifqom", "Create a qom.zif object with %s", nullptr}}},
        {{"webpage"},
         true,
         {{"drag_webpage_jweb", "Create a web browser object that loads %s", nullptr}}},
        {{"folder"},
         true,
         {{"drag_folder_umenu", "Create a umenu object populated with the contents of %s", nullptr},
          {"drag_folder_folder", "Create a folder object that loads %s", nullptr}}},
        {{"file"}, true, {kReadMessage}},
        {{"color"},
         false,
         {{"drag_color_bg", "Set the background color", nullptr},
          {"drag_color_editingbg", "Set the editing background color", nullptr}}},
    };
    return table;
}

// Kept apart from groups() because these are the roles a locked patcher accepts; an unlocked one
// never consults this table.
const std::vector<Group> &module_groups() {
    static const std::vector<Group> table = {
        {{"module"}, true, {{"drag_module", "Insert the contents of %s in module mode", nullptr}}},
        {{"patchermodule"},
         true,
         {{"drag_patchermodule", "Create a bpatcher with %s in module mode", nullptr}}},
    };
    return table;
}

// Replaces the attribute group's rows when the first item answers "getformat", since
// drag_attr_dollarargs calls that method without asking again. With three rows instead of two, the
// drop opens a menu.
const std::vector<Row> &attribute_rows_with_format() {
    static const std::vector<Row> rows = {
        kAttrui,
        {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
        {"drag_attr_values", "Create a message box with this attribute's current values", nullptr}};
    return rows;
}

t_symbol *sym(const char *s) {
    return gensym(s);
}

void add_rows(t_jpatcher *x, t_jdrag *drag, const std::vector<Row> &rows, bool named) {
    // Copied into a string at once because jdrag_getitemstring returns a shared buffer. The label
    // names item 0 even when several items are dragged.
    std::string name = named ? jdrag_getitemstring(drag, 0, false, false) : "";
    for (const Row &row : rows) {
        // The "%s" is filled in here, so the drag receives a finished label. A group that is not
        // named passes an empty name, and its labels have no "%s" to replace.
        std::string label = jdrag_label(row.label, {name.c_str()});
        jdrag_add(drag, &x->p_ob, sym(row.message), label.c_str(),
                  row.argument ? sym(row.argument) : nullptr);
    }
}

// The view's own "locked" attribute decides when there is a view, so two views of one patcher can
// answer differently; the patcher's flag serves when no view is given.
bool view_locked(t_jpatcher *x, t_object *view) {
    if (view) return object_attr_getlong(view, sym("locked")) != 0;
    return x->p_locked != 0;
}

// A missing or empty namespace counts as "box". Comparing pointers is enough for the last test
// because gensym returns the same symbol for the same text.
bool box_namespace(t_jpatcher *x) {
    t_symbol *ns = x->p_classnamespace;
    return !ns || !*ns->s_name || ns == sym("box");
}

// Flags 0 asks that every item carry the role, so a mixed selection is refused unless one single
// role covers it.
bool matches_all(t_jdrag *drag, const std::vector<const char *> &roles) {
    for (const char *role : roles)
        if (jdrag_matchdragrole(drag, sym(role), 0)) return true;
    return false;
}

// Answers 1 when actions were added to the drag and 0 when the patcher refuses it. The lock is
// tested first, then the namespace, then the general groups; each stage returns its own answer and
// does not fall through after a refusal.
t_ptr_int acceptsdrag(t_jpatcher *x, t_jdrag *drag, t_object *view) {
    if (!drag) return 0;
    if (view_locked(x, view)) {
        // Only modules drop onto a locked patcher.
        for (const Group &g : module_groups()) {
            // Testing roles[0] is sufficient while each module group holds a single role; a second
            // role added to one of them would be ignored here.
            if (!jdrag_matchdragrole(drag, sym(g.roles[0]), 0)) continue;
            add_rows(x, drag, g.rows, true);
            return 1;
        }
        return 0;
    }
    // Outside the "box" namespace a patcher takes nothing but objects whose class exists in its
    // own namespace. Files, colours and attributes are refused before groups() is searched.
    if (!box_namespace(x)) {
        t_symbol *name = sym(jdrag_getitemstring(drag, 0, false, false));
        if (!jdrag_matchdragrole(drag, sym("object"), 0) ||
            !class_findbyname(x->p_classnamespace, name))
            return 0;
        // Index 3 is the "object" group, after attribute, message and patcher. Inserting or moving
        // a group before it would offer the wrong rows here, so this index must change with the
        // table.
        add_rows(x, drag, groups()[3].rows, true);
        return 1;
    }
    // The first match ends the search, so at most one group's actions are offered for a drag.
    for (const Group &g : groups()) {
        if (!matches_all(drag, g.roles)) continue;
        t_object *first = jdrag_getobject(drag, 0);
        // The role is compared as text by way of std::string; comparing two char pointers would
        // test addresses. The item is asked for "getformat" because the longer list has an action
        // that depends on it.
        bool format =
            g.roles[0] == std::string("attribute") && first && zgetfn(first, sym("getformat"));
        add_rows(x, drag, format ? attribute_rows_with_format() : g.rows, g.named);
        return 1;
    }
    return 0;
}

// Tells the view whether a drag is over it, 1 on entry and 0 on leaving or dropping. A null view,
// or one that does not answer "dragactive", is skipped.
void dragactive(t_object *view, t_atom_long on) {
    if (view && zgetfn(view, sym("dragactive"))) object_method(view, sym("dragactive"), on);
}

void *dragenter(t_jpatcher *, t_jdrag *, t_object *view) {
    dragactive(view, 1);
    return nullptr;
}

// Moving changes nothing: what is offered depends on the items and the patcher's state, not on the
// pointer's position.
void *dragmove(t_jpatcher *) {
    return nullptr;
}

void *dragexit(t_jpatcher *, t_jdrag *, t_object *view) {
    dragactive(view, 0);
    return nullptr;
}

void *dragdrop(t_jpatcher *x, t_jdrag *drag, t_object *view, void *, t_atom_long px,
               t_atom_long py) {
    // The chosen handler runs inside this call, so boxes are already made when the view is told
    // that the drag has ended.
    jdrag_dodrop(drag, &x->p_ob, view, static_cast<double>(px), static_cast<double>(py));
    dragactive(view, 0);
    return nullptr;
}

// The handlers.

std::string item_name(t_jdrag *drag, t_atom_long index) {
    // Returning a std::string copies the name out of the shared buffer, which lets a caller hold
    // this name and the quoted one together, as drag_audiofile_buffer does.
    return jdrag_getitemstring(drag, index, false, false);
}

// For names placed inside text that is parsed again: "my file" keeps its quotes and stays one
// word. Where the name becomes a symbol or an atom, item_name is used, as quotes would then be
// part of the name.
std::string quoted_name(t_jdrag *drag, t_atom_long index) {
    return jdrag_getitemstring(drag, index, true, false);
}

// A box from the attribute text ("@vekclass ..." with the values), made at the drop.
t_jbox *create_from(t_jdrag *drag, t_object *view, const std::string &text, t_atom_long index) {
    // The text goes through "%s" and not as the format itself, so a percent sign in a dragged name
    // is taken literally.
    t_dictionary *inner = dictionary_sprintf("%s", text.c_str());
    t_dictionary *wrapper = dictionary_new();
    // Either allocation may have failed alone, so whichever one exists is freed before giving up.
    if (!inner || !wrapper) {
        if (inner) object_free(inner);
        if (wrapper) object_free(wrapper);
        return nullptr;
    }
    // From here the inner dictionary belongs to the wrapper, and freeing the wrapper below
    // releases both. jdrag_createobject leaves its dictionary with the caller, so that free is
    // needed whether or not a box was made.
    dictionary_appenddictionary(wrapper, sym("box"), inner);
    t_jbox *made = jdrag_createobject(drag, view, wrapper, index);
    object_free(wrapper);
    return made;
}

// "@vekclass <class> @<key> <quoted name>" and the like: the format's one "%s" is the quoted
// name (the plain name for create_formatted_plain).
t_jbox *create_formatted(t_jdrag *drag, t_object *view, const char *format, t_atom_long index) {
    // The temporary string from quoted_name lives until the end of the whole expression, so the
    // pointer taken from it is still valid while jdrag_label builds its result.
    return create_from(drag, view, jdrag_label(format, {quoted_name(drag, index).c_str()}), index);
}

t_jbox *create_formatted_plain(t_jdrag *drag, t_object *view, const char *format,
                               t_atom_long index) {
    return create_from(drag, view, jdrag_label(format, {item_name(drag, index).c_str()}), index);
}

// Makes a box of the class itself or an object box holding the name as text. An empty name makes
// nothing.
void *drag_object_new(t_jpatcher *x, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    std::string name = item_name(drag, index);
    if (name.empty()) return nullptr;
    t_class *c =
        class_findbyname(box_namespace(x) ? sym("box") : x->p_classnamespace, sym(name.c_str()));
    // In the "box" namespace a class is used directly only if it is flagged as a user-interface
    // object; in another namespace being found is enough. A name that finds no class ends as the
    // text of an object box.
    bool own = c && (!box_namespace(x) || (c->c_flags & CLASS_FLAG_UIOBJECT));
    if (!own) {
        // A class that is not a box of its own is an object box holding the name.
        jdrag_createtextbox(drag, view, "newobj", name.c_str(), index);
        return nullptr;
    }
    t_jbox *b = create_from(drag, view, "@vekclass " + name, index);
    // These three are boxes the user types into, so editing starts at once if the view can do it.
    if (b && (name == "newobj" || name == "message" || name == "comment") && view &&
        zgetfn(view, sym("begineditbox")))
        object_method(view, sym("begineditbox"), b);
    return nullptr;
}

// "sendboxattr" (a flag through a pointer) and the message name of an attribute item.
void attr_message(t_object *item, bool *sendbox, t_symbol **name) {
    t_atom_long flag = 0;
    *name = nullptr;
    if (zgetfn(item, sym("sendboxattr"))) object_method(item, sym("sendboxattr"), &flag);
    if (zgetfn(item, sym("getmsgname"))) object_method(item, sym("getmsgname"), name);
    *sendbox = flag != 0;
}

// Takes the atoms by value because it may put one in front. For the name "size" and the atom 5,
// the box reads "size 5"; with sendbox set it reads "sendbox size 5".
void message_box(t_jdrag *drag, t_object *view, bool sendbox, t_symbol *name,
                 std::vector<t_atom> atoms) {
    if (sendbox) {
        t_atom a;
        atom_setsym(&a, name ? name : sym(""));
        // The attribute's name moves into the arguments before name is overwritten on the next
        // line; the other order would lose it.
        atoms.insert(atoms.begin(), a);
        name = sym("sendbox");
    }
    jdrag_createmessage(drag, view, name ? name : sym(""), static_cast<t_atom_long>(atoms.size()),
                        atoms.empty() ? nullptr : atoms.data());
}

void *drag_attr_noargs(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    t_object *item = jdrag_getobject(drag, index);
    if (!item) return nullptr;
    bool sendbox = false;
    t_symbol *name = nullptr;
    attr_message(item, &sendbox, &name);
    // With no atoms the box holds the bare name, or "sendbox" followed by the name.
    message_box(drag, view, sendbox, name, {});
    return nullptr;
}

void *drag_attr_dollarargs(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                           t_symbol *) {
    t_object *item = jdrag_getobject(drag, index);
    if (!item) return nullptr;
    bool sendbox = false;
    t_symbol *name = nullptr;
    attr_message(item, &sendbox, &name);
    t_atom_long count = 0;
    t_atom format[kFormatMax];
    // Called without a zgetfn test because acceptsdrag offers this action only after the first
    // item answered "getformat".
    object_method(item, sym("getformat"), &count, format);
    // Brings the count into 0 to 16 so that the range copied below stays within the array: -1
    // becomes 0 and 20 becomes 16.
    count = count < 0 ? 0 : (count > kFormatMax ? kFormatMax : count);
    message_box(drag, view, sendbox, name, std::vector<t_atom>(format, format + count));
    return nullptr;
}

void *drag_attr_values(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    t_object *item = jdrag_getobject(drag, index);
    if (!item) return nullptr;
    t_atom_long flag = 0;
    if (zgetfn(item, sym("sendboxattr"))) object_method(item, sym("sendboxattr"), &flag);
    // Uses the item's name here, where the other two message actions ask the item through
    // "getmsgname".
    t_symbol *name = sym(item_name(drag, index).c_str());
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (zgetfn(item, sym("getcurrentvalue")))
        object_method(item, sym("getcurrentvalue"), &argc, &argv);
    // A null array or a count of zero or less gives an empty list, and the box then holds the name
    // alone. The copy lets the array be freed before the box is made.
    std::vector<t_atom> values(argv, argv + (argv && argc > 0 ? argc : 0));
    if (argv) sysmem_freeptr(argv);
    message_box(drag, view, flag != 0, name, values);
    return nullptr;
}

void *drag_attr_attrui(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    t_jbox *b = create_from(drag, view, "@vekclass newobj @text attrui", index);
    // The attribute belongs to the object inside the box, not to the box. If no box was made, or
    // it holds no object, the name is not set.
    t_object *o = b ? jbox_get_object(&b->b_ob) : nullptr;
    if (o) object_attr_setsym(o, sym("attr"), sym(item_name(drag, index).c_str()));
    return b;
}

// Names of basic types become the matching control: "int" a number box, "float" a flonum, "bang" a
// button. Any other name, such as "clear", becomes a message box with that text.
void *drag_message(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    std::string name = item_name(drag, index);
    std::string text;
    if (name == "int")
        text = "@vekclass number @text " + name;
    else if (name == "float")
        text = "@vekclass flonum @text " + name;
    else if (name == "bang")
        text = "@vekclass button";
    else if (name == "list" || name == "anything")
        text = "@vekclass message @text \"$1 $2\"";
    else
        text = "@vekclass message @text " + name;
    return create_from(drag, view, text, index);
}

void *drag_patcher_abstraction(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                               t_symbol *) {
    // The name is the whole text of the object box, so the file is referred to by name and its
    // contents are not copied, unlike the subpatcher and insert actions.
    jdrag_createtextbox(drag, view, "newobj", item_name(drag, index).c_str(), index);
    return nullptr;
}

void *drag_patcher_open(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *, t_symbol *) {
    // The application object is reached through the symbol "vek". If nothing is bound to it, the
    // drop does nothing. No box is made, so the view goes unused.
    t_object *app = sym("vek")->s_thing;
    if (app)
        object_method(app, sym("openfile"), symbol_unique(), sym(item_name(drag, index).c_str()));
    return nullptr;
}

void *drag_file_message(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                        t_symbol *word) {
    t_atom a;
    // The name travels as a single symbol atom, so one with spaces remains one argument without
    // quoting.
    atom_setsym(&a, sym(item_name(drag, index).c_str()));
    jdrag_createmessage(drag, view, word ? word : sym("read"), 1, &a);
    return nullptr;
}

// The actions that only make one box from a format holding the quoted name.
struct Formatted {
    const char *message;
    const char *format;
};
// Each row needs no code of its own: add_formatted registers it. The quoted name must be used
// because the finished text is parsed into attributes, where a space would end the value.
const Formatted kFormatted[] = {
    {"drag_patcher_bpatcher", "@vekclass bpatcher @embed 1 @name %s"},
    {"drag_clipping_bpatcher", "@vekclass bpatcher @embed 1 @name %s"},
    {"drag_image_fpic", "@vekclass fpic @pic %s"},
    {"drag_image_embedded", "@vekclass fpic @embed 1 @pic %s"},
    {"drag_movie_imovie", "@vekclass imovie @name %s"},
    {"drag_javascript_jsui", "@vekclass jsui @filename %s"},
    {"drag_webpage_jweb", "@vekclass jweb @url %s"},
    {"drag_folder_umenu", "@vekclass umenu @prefix %s @autopopulate 1 @depth 1"},
};

// The actions that make an object box of a class text and the name (quoted or not).
struct ObjectText {
    const char *message;
    const char *classtext;
    bool quoted;
};
// The class text may already hold arguments and attributes; the name is appended after a space.
// The "js" row and a file "my code.js" give: js "my code.js".
const ObjectText kObjectTexts[] = {
    {"drag_patcher_pfft", "pfft~", false},
    {"drag_patcher_poly", "poly~", false},
    {"drag_audioplugin_vst", "vst~", true},
    {"drag_movie_qtmovie", "qom.qt.movie @moviename", true},
    {"drag_javascript_js", "js", true},
    {"drag_text_text", "text", true},
    {"drag_shader_shader", "qom.gl.shader foo @name new_shader @file", true},
    {"drag_shader_slab", "qom.gl.slab foo @file", true},
    {"drag_zifdsp", "zif~ @zif", true},
    {"drag_zifqom", "qom.zif @zif", true},
    {"drag_folder_folder", "folder", true},
};

// One function is generated for each table row. A handler is not told which message called it, so
// the row index has to be fixed in the function itself.
template <size_t I>
void *formatted(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    create_formatted(drag, view, kFormatted[I].format, index);
    return nullptr;
}

template <size_t I>
void *object_text(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    const ObjectText &o = kObjectTexts[I];
    std::string name = o.quoted ? quoted_name(drag, index) : item_name(drag, index);
    jdrag_createnewobj(drag, view, o.classtext, name.c_str());
    return nullptr;
}

void *drag_audiofile_sfplay(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                            t_symbol *) {
    // The object is made without the file name, which is then sent with "open". The message goes
    // to the object inside the box, or to the box itself when it has no object.
    t_jbox *b = jdrag_createnewobj(drag, view, "sfplay~", "2");
    t_object *o = b ? jbox_get_object(&b->b_ob) : nullptr;
    t_object *to = o ? o : (b ? &b->b_ob : nullptr);
    if (to && zgetfn(to, sym("open")))
        object_method(to, sym("open"), sym(item_name(drag, index).c_str()));
    return nullptr;
}

t_object *controller_of(t_jpatcher *x) {
    return jpatcher_get_controller(&x->p_ob);
}

void *drag_patcher_subpatcher(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                              t_symbol *) {
    // The quoted name becomes the argument of "p", and the file's contents are pasted in
    // afterwards. When the box holds no object, the paste is skipped and the box remains.
    t_jbox *b = jdrag_createnewobj(drag, view, "p", quoted_name(drag, index).c_str());
    t_object *o = b ? jbox_get_object(&b->b_ob) : nullptr;
    if (o) jpatchercontroller_pastefileintoobject(o, item_name(drag, index).c_str());
    return b;
}

// The file's patcher pasted with its top-left corner at the drop point, as one step.
void *drag_patcher_insert(t_jpatcher *x, t_jdrag *drag, t_atom_long index, t_object *, t_symbol *) {
    t_object *controller = controller_of(x);
    std::string name = item_name(drag, index);
    if (!controller || name.empty()) return nullptr;
    t_atom_long px = 0, py = 0;
    // The drop point was stored in the drag by jdrag_dodrop before this handler ran.
    jdrag_getlocation(drag, &px, &py);
    // The paste may add many boxes; the transaction makes one undo remove them together. Both
    // early exits come before it, so a transaction that is begun is always ended.
    jpatchercontroller_begintransaction(controller, "drag");
    jpatchercontroller_pastefileat(controller, name.c_str(), static_cast<double>(px),
                                   static_cast<double>(py));
    jpatchercontroller_endtransaction(controller);
    return nullptr;
}

// The channel count of a sound file's header, "" when it cannot be read.
std::string channels_of(const std::string &filename) {
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    // Tried as a full path first. If that fails or leaves no file name, the text is searched for
    // as a plain file name.
    bool found = path_frompathname(filename.c_str(), &path, name) == 0 && name[0];
    if (!found) {
        // The failed attempt may have changed the buffer, so the original text is written back
        // before the search, which takes the name from it.
        std::snprintf(name, sizeof name, "%s", filename.c_str());
        t_fourcc type = 0;
        found = locatefile_extended(name, &path, &type, nullptr, 0) == 0;
    }
    // The suffix may name no sound type: the header's first bytes tell.
    t_fourcc type = 0;
    // A file whose type cannot be told is still tried, with type 0; sndfile_info then decides
    // whether it can be read.
    if (found && !fileformat_sniff(name, path, &type, nullptr, 0)) type = 0;
    t_sndfileinfo info{};
    if (!found || sndfile_info(name, path, type, &info) != VEK_ERR_NONE) return "";
    // The instrument and marker data are freed as soon as the call succeeds, since nothing but the
    // channel count is wanted.
    if (info.inst) sysmem_freeptr(info.inst);
    if (info.mark) sysmem_freeptr(info.mark);
    return info.nchans > 0 ? std::to_string(info.nchans) : "";
}

void *drag_audiofile_buffer(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                            t_symbol *) {
    const std::string quoted = quoted_name(drag, index);
    const std::string channels = channels_of(item_name(drag, index));
    // A stereo file "drum.wav" gives the argument "drum.wav drum.wav -1 2". When the channel count
    // is unknown the text ends after -1.
    const std::string argument = quoted + " " + quoted + " -1 " + channels;
    return jdrag_createnewobj(drag, view, "buffer~", argument.c_str());
}

// The named prototype's first box, named for the prototype.
void *drag_prototype(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *) {
    std::string name = item_name(drag, index);
    char stripped[MAX_PATH_CHARS];
    std::snprintf(stripped, sizeof stripped, "%s", name.c_str());
    t_atom_long types[] = {static_cast<t_atom_long>(VEK_FOURCC('J', 'S', 'O', 'N'))};
    // Removes the suffix from the local copy, for the JSON type alone, because prototypes are
    // looked up by bare name. That bare name is also what the new box records.
    fileformat_stripsuffix_ex(1, stripped, types, 0);
    t_dictionary *proto = nullptr;
    if (!*stripped || prototype_lookup(nullptr, sym(stripped), &proto) != VEK_ERR_NONE || !proto)
        return nullptr;
    t_jbox *made = nullptr;
    t_atomarray *boxes = nullptr;
    t_atom_long count = 0;
    t_atom *entries = nullptr;
    t_dictionary *first = nullptr, *inner = nullptr;
    // Each condition guards the next: the array must exist, hold at least one entry, and that
    // entry must be an object before it is treated as a dictionary. Otherwise no box is made.
    if (dictionary_getatomarray(proto, sym("boxes"), &boxes) == VEK_ERR_NONE && boxes &&
        atomarray_getatoms(boxes, &count, &entries) == VEK_ERR_NONE && count > 0 &&
        atom_gettype(entries) == ATOM_OBJ)
        first = static_cast<t_dictionary *>(atom_getobj(entries));
    if (first && dictionary_getdictionary(first, sym("box"), &inner) == VEK_ERR_NONE && inner) {
        // Written into the dictionary that was looked up, before the box is created from it, so
        // the box carries the prototype's name from the start.
        dictionary_appendsym(inner, sym("prototypename"), sym(stripped));
        made = jdrag_createobject(drag, view, first, index);
    }
    // The entries used above live inside this dictionary, so it can be freed only after the box is
    // made. This line is also reached when no usable box was found.
    object_free(proto);
    return made;
}

// The colour of the dragged item set as the patcher's attribute, with undo.
void set_patcher_color(t_jpatcher *x, t_jdrag *drag, const char *attribute) {
    t_object *item = jdrag_getobject(drag, 0);
    t_object *controller = controller_of(x);
    if (!item || !controller) return;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The values are passed on as they were read, with no conversion, and through the controller
    // so that the change can be undone. An item without a "color" value changes nothing.
    if (object_attr_getvalueof(item, sym("color"), &argc, &argv) == VEK_ERR_NONE && argc > 0)
        jpatchercontroller_setpatcherattr_values(controller, sym(attribute), argc, argv);
    // Freed outside the condition, so an array returned along with a count of zero is released
    // too.
    if (argv) sysmem_freeptr(argv);
}

void *drag_color_bg(t_jpatcher *x, t_jdrag *drag, t_atom_long, t_object *, t_symbol *) {
    set_patcher_color(x, drag, "bgcolor");
    return nullptr;
}

void *drag_color_editingbg(t_jpatcher *x, t_jdrag *drag, t_atom_long, t_object *, t_symbol *) {
    set_patcher_color(x, drag, "editing_bgcolor");
    return nullptr;
}

// The file pasted as an insert; a bpatcher made by it (the patcher's last box) becomes a module.
void *drag_module(t_jpatcher *x, t_jdrag *drag, t_atom_long index, t_object *view, t_symbol *word) {
    drag_patcher_insert(x, drag, index, view, word);
    t_object *last = object_attr_getobj(&x->p_ob, sym("lastobject"));
    // A file that ends in some other kind of box stays as an ordinary insert, with no resizing and
    // no module mode.
    if (!last || object_classname(last) != sym("bpatcher")) return nullptr;
    t_rect r{};
    jbox_get_rect_for_view(last, view, &r);
    // Grown before module mode is switched on: a bpatcher of 300 by 150 becomes 312 by 186,
    // leaving room for the frame around the same content.
    r.width += kModuleGrowX;
    r.height += kModuleGrowY;
    jbox_set_rect_for_view(last, view, &r);
    object_attr_setlong(last, sym("modulemode"), 1);
    return nullptr;
}

// The rectangle of the "moduleinterface" box of the bpatcher's patcher, else 0 0 200 100.
t_rect module_interface(t_object *bpatcher) {
    t_rect r{0, 0, kModuleDefaultWidth, kModuleDefaultHeight};
    t_object *patcher = bpatcher_getpatcher(bpatcher);
    t_jbox *named = patcher ? jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(patcher),
                                                   sym("moduleinterface"))
                            : nullptr;
    t_object *box = named ? &named->b_ob : nullptr;
    if (!box) return r;
    // A box has one rectangle for each mode, so the patcher's own "presentation" setting selects
    // the one that will be on show.
    const bool presentation = object_attr_getlong(patcher, sym("presentation")) != 0;
    // Fills all four fields through the address of the first, which relies on t_rect being four
    // doubles in the order x, y, width, height.
    object_attr_getdouble_array(box, sym(presentation ? "presentation_rect" : "patching_rect"), 4,
                                &r.x);
    return r;
}

void *drag_patchermodule(t_jpatcher *, t_jdrag *drag, t_atom_long index, t_object *view,
                         t_symbol *) {
    t_jbox *b = create_formatted_plain(drag, view,
                                       "@vekclass bpatcher @embed 1 @modulemode 1 @name %s", index);
    if (!b) return nullptr;
    const t_rect i = module_interface(&b->b_ob);
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    // Replaces the size the box was made with but keeps its position, which is the drop point's.
    r.width = i.width + kModuleGrowX;
    r.height = i.height + kModuleGrowY;
    jbox_set_rect_for_view(&b->b_ob, view, &r);
    // Shifts the content so that the interface starts at the box's corner: one at 30, 20 gives the
    // offset -30, -20.
    double offset[2] = {-i.x, -i.y};
    object_attr_setdouble_array(&b->b_ob, sym("offset"), 2, offset);
    return b;
}

// Expands to one class_addmethod call for each index, so a row added to the table is registered
// without any change here.
template <size_t... I> void add_formatted(t_class *c, std::index_sequence<I...>) {
    (class_addmethod(c, as_method(formatted<I>), kFormatted[I].message, ATOM_CCALL, 0), ...);
}

template <size_t... I> void add_object_texts(t_class *c, std::index_sequence<I...>) {
    (class_addmethod(c, as_method(object_text<I>), kObjectTexts[I].message, ATOM_CCALL, 0), ...);
}

} // namespace

void jpatcher_adddragmethods(t_class *c) {
    // The drag classes are registered before the patcher can be asked about a drag; the call does
    // its work once, so repeating it is harmless.
    jdrag_initclass();
    class_addmethod(c, as_method(acceptsdrag), "acceptsdrag", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragenter), "dragenter", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragmove), "dragmove", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragexit), "dragexit", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragdrop), "dragdrop", ATOM_CCALL, 0);
    // All the handlers must share one signature: patcher, drag, item index, view, word. They are
    // stored as a plain method pointer and called as C functions, so the compiler cannot catch a
    // mismatch. Two messages may name the same handler, as the patcher and clipping inserts do.
    const struct {
        const char *name;
        method m;
    } handlers[] = {
        {"drag_object_new", as_method(drag_object_new)},
        {"drag_attr_noargs", as_method(drag_attr_noargs)},
        {"drag_attr_dollarargs", as_method(drag_attr_dollarargs)},
        {"drag_attr_values", as_method(drag_attr_values)},
        {"drag_attr_attrui", as_method(drag_attr_attrui)},
        {"drag_message", as_method(drag_message)},
        {"drag_patcher_abstraction", as_method(drag_patcher_abstraction)},
        {"drag_patcher_open", as_method(drag_patcher_open)},
        {"drag_clipping_open", as_method(drag_patcher_open)},
        {"drag_file_message", as_method(drag_file_message)},
        {"drag_audiofile_sfplay", as_method(drag_audiofile_sfplay)},
        {"drag_patcher_subpatcher", as_method(drag_patcher_subpatcher)},
        {"drag_patcher_insert", as_method(drag_patcher_insert)},
        {"drag_clipping_patcher", as_method(drag_patcher_insert)},
        {"drag_audiofile_buffer", as_method(drag_audiofile_buffer)},
        {"drag_prototype", as_method(drag_prototype)},
        {"drag_color_bg", as_method(drag_color_bg)},
        {"drag_color_editingbg", as_method(drag_color_editingbg)},
        {"drag_module", as_method(drag_module)},
        {"drag_patchermodule", as_method(drag_patchermodule)},
    };
    for (const auto &h : handlers)
        class_addmethod(c, h.m, h.name, ATOM_CCALL, 0);
    // The table sizes are taken at compile time, so the index sequences always cover exactly the
    // rows present.
    add_formatted(c, std::make_index_sequence<std::size(kFormatted)>());
    add_object_texts(c, std::make_index_sequence<std::size(kObjectTexts)>());
}
