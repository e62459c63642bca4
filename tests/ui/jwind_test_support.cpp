// The owner of program windows the window tests use.
#include "tests/ui/jwind_test_support.h"

#include "runtime/host/nativecall.h"
#include "tests/support/unique_name.h"

namespace {

// Plays the document that owns a program window, so that window tests can see which messages the
// window sends and choose some of the replies. testowner_new allocates a TestOwner from one of two
// classes, and testowner_window makes a jwind object with that owner as its argument. From then on
// the window calls the handlers here by name; they count or note the call in the struct, where the
// tests read it, and otherwise do next to nothing. In particular "close" does not free the window,
// so a test can close the same one repeatedly. Free the window before its owner.
void *owner_getcomponent(TestOwner *x, juce::Component **out) {
    if (out) *out = x->content;
    return nullptr;
}

void *owner_close(TestOwner *x) {
    ++x->closes;
    return nullptr;
}

// Notes the question, with null taken as empty text, and answers through the out parameter. Only
// the latest question is kept, unlike the lines "saveto" collects. The return value carries
// nothing.
void *owner_okclose(TestOwner *x, const char *text, short *answer) {
    *x->asked = text ? text : "";
    if (answer) *answer = x->okanswer;
    return nullptr;
}

void *owner_hidewindow(TestOwner *x) {
    ++x->hides;
    return nullptr;
}

// Keeps the number of calls and the latest flag, which is stored as received and need not be 0 or
// 1.
void *owner_activate(TestOwner *x, t_atom_long flag) {
    ++x->activations;
    x->lastactivate = flag;
    return nullptr;
}

// Adds one line per call, such as "doc.vekpat 5 0" for folder id 5 and flag 0, so a second save
// would show up as a second line. The name must not be null.
void *owner_saveto(TestOwner *x, const char *name, t_atom_long folder, t_atom_long flag) {
    *x->savedto +=
        std::string(name) + " " + std::to_string(folder) + " " + std::to_string(flag) + "\n";
    return nullptr;
}

void *owner_invalidatetoolbar(TestOwner *x) {
    ++x->toolbars;
    return nullptr;
}

void *owner_processactive(TestOwner *x) {
    ++x->processactives;
    return nullptr;
}

// Counts up here and down in owner_recreate_vis, so a complete remaking leaves recreations at 0,
// while a value of 1 means the second half never came.
void *owner_recreate_invis(TestOwner *x) {
    ++x->recreations;
    return nullptr;
}

void *owner_recreate_vis(TestOwner *x) {
    --x->recreations;
    ++x->recreated;
    return nullptr;
}

// Binds each attribute to a field by its offset, so the attribute calls and the handlers see the
// same memory. A field whose type changes needs its type name here changed too: "float64" with a
// count of 4 for the rectangles and the colour, "symbol", "char" or "object" for the others.
void add_attributes(t_class *c) {
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(TestOwner, bgcolor)));
    class_addattr(c, attr_offset_new("filepath", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, filepath)));
    class_addattr(c, attr_offset_new("savefilepath", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, savefilepath)));
    class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr,
                                           0, offsetof(TestOwner, windowrect)));
    class_addattr(c, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(TestOwner, rect)));
    class_addattr(c, attr_offset_array_new("visiblecanvasrect", gensym("float64"), 4, 0, nullptr,
                                           nullptr, 0, offsetof(TestOwner, visiblecanvasrect)));
    class_addattr(c, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, title)));
    class_addattr(c, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, dirty)));
    class_addattr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, filename)));
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(TestOwner, patcher)));
}

// Both classes come from the same lambda and differ in two methods only. unique_name keeps their
// names apart.
t_class *owner_class(bool full) {
    auto make = [](bool withall) {
        t_class *c = class_new(unique_name("ui_windowowner").c_str(), nullptr, nullptr,
                               sizeof(TestOwner), nullptr, 0);
        add_attributes(c);
        class_addmethod(c, as_method(owner_getcomponent), "getcomponent", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_close), "close", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_activate), "activate", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_saveto), "saveto", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_invalidatetoolbar), "invalidatetoolbar", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_processactive), "processactive", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_recreate_invis), "recreate_invis", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_recreate_vis), "recreate_vis", ATOM_CCALL, 0);
        if (withall) {
            class_addmethod(c, as_method(owner_okclose), "okclose", ATOM_CCALL, 0);
            class_addmethod(c, as_method(owner_hidewindow), "hidewindow", ATOM_CCALL, 0);
        }
        class_register(gensym("nobox"), c);
        return c;
    };
    // Both classes are made on the first call, whichever is asked for, and kept for the rest of
    // the process.
    static t_class *withall = make(true);
    static t_class *plain = make(false);
    return full ? withall : plain;
}

} // namespace

TestOwner *testowner_new(bool full, double x, double y, double w, double h, const char *title) {
    auto *o = static_cast<TestOwner *>(object_alloc(owner_class(full)));
    o->windowrect[0] = x;
    o->windowrect[1] = y;
    o->windowrect[2] = w;
    o->windowrect[3] = h;
    o->title = gensym(title);
    o->filename = gensym("");
    // A raw pointer, as the struct lives in memory from object_alloc and has no constructor or
    // destructor to run. testowner_free deletes it together with the two strings.
    o->content = new juce::Component; // takes the keys, as a patcher view does
    o->content->setWantsKeyboardFocus(true);
    o->asked = new std::string;
    o->savedto = new std::string;
    o->filepath = o->savefilepath = gensym("");
    for (double &c : o->bgcolor)
        c = 1;
    return o;
}

// The content component is deleted here, so a window still showing it must have been freed or
// hidden before.
void testowner_free(TestOwner *o) {
    delete o->content;
    delete o->asked;
    delete o->savedto;
    object_free(o);
}

t_object *testowner_window(TestOwner *o) {
    // The owner travels as the single object argument of "jwind"; without an object there the
    // result is null.
    t_atom owner;
    atom_setobj(&owner, o);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &owner));
}
