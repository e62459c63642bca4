// the program's data files on a virtual display: every command of every menu and toolbar of the
// interface definition reaches an object that answers it with the atoms a command sends, the
// Put, View and Arrange commands act on the front patcher, the start-up key commands place the
// box kinds they name, the clue file holds a clue for every menu command and every built-in
// class, and the element labels name the transactions and things the editor reports.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/inspector/inspector.h"
#include "ui/menus/jmenu_internal.h"
#include "app/patchertoolbar.h"
#include "app/vekedit.h"
#include "patcher/elementlabels.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "standins/ui_boxes.h"
#include "storage/loader/loader_internal.h"
#include "storage/paths/path_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/clue.h"
#include "tools/console.h"
#include "tools/jvekwindow.h"
#include "ui/console/consolewindow.h"
#include "ui/animation/uicomponentanimator.h"
#include "ui/console/vekviewer.h"
#include "ui/docwindow/docwindow.h"
#include "ui/clue/cluewindow.h"
#include "ui/explorer/explorer.h"
#include "ui/sidebar/drawercontroller.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek.h"
#include "vek_jdataview.h"
#include "vek_jmenu.h"
#include "vek_post.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

std::string resources(const char *folder) {
    return std::string(VEK_FIXTURES_DIR) + "/../../resources/" + folder;
}

t_pathid interfaces_folder() {
    return path_idfromfoldername(resources("interfaces").c_str());
}

bool is_listcode(int code) {
    return code == ATOM_LISTARGS || code == ATOM_LISTRESULT;
}

// Whether the first argument of the entry takes the one long a plain or toggle command sends.
bool takes_long(const t_messlist &e) {
    const int code = static_cast<unsigned char>(e.m_type[0]);
    return is_listcode(code) || code == ATOM_LONG || code == ATOM_LONG_OPT || code == ATOM_FLOAT ||
           code == ATOM_FLOAT_OPT;
}

// Why the receiver does not answer the command's message with what the command sends, or "" when
// it does: a method of its own (a class's catch-all "anything" counts only for a patcher view,
// which hands it to its command table), taking one long, or for an enumerated command a list.
std::string handler_fault(t_object *receiver, const t_jcommand &cmd) {
    if (!receiver) return "no receiver";
    const t_messlist *e = class_lookup(class_of(receiver), cmd.name);
    if (!e) {
        method fn = nullptr;
        if (object_getcommand(receiver, cmd.name, &fn) == VEK_ERR_NONE && fn) return "";
        return std::string("no handler in ") + object_classname(receiver)->s_name;
    }
    const bool enumerated = cmd.enummsg != jmenu_empty();
    if (enumerated ? !is_listcode(static_cast<unsigned char>(e->m_type[0])) : !takes_long(*e))
        return "the handler does not take the command's arguments";
    return "";
}

// The enumerated command's target answers its enumeration message directly.
std::string enumeration_fault(const t_jcommand &cmd) {
    if (cmd.enummsg == jmenu_empty()) return "";
    auto *target = static_cast<t_object *>(cmd.enumtarget ? cmd.enumtarget->s_thing : nullptr);
    if (!target || !jmenu_directmethod(target, cmd.enummsg)) return "no enumeration handler";
    return "";
}

struct Named {
    std::string where;
    t_jcommand *command;
};

// Every command item of the definition's menus and toolbars, with where it appears.
std::vector<Named> interface_commands() {
    std::vector<Named> out;
    auto *interface = reinterpret_cast<t_dictionary *>(jmenu_interface_dictionary());
    for (const char *list : {"menus", "toolbars"}) {
        t_atom_long n = 0;
        t_atom *entries = nullptr;
        dictionary_getatoms(interface, S(list), &n, &entries);
        for (t_atom_long i = 0; i < n; ++i) {
            auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(entries + i));
            t_symbol *id = nullptr;
            dictionary_getsym(d, S("id"), &id);
            if (list == std::string("menus")) {
                for (t_jmenuitem *item : *jmenu_lookup(id)->items)
                    if (item->kind == JMENUITEM_COMMAND && !(item->flags & JMENUITEM_ENUMERATED))
                        out.push_back({std::string(id->s_name), item->command});
            } else {
                for (t_jtoolbaritem *item : *jtoolbar_lookup(id)->items)
                    if (item->command) out.push_back({std::string(id->s_name), item->command});
            }
        }
    }
    return out;
}

// The names of the classes registered in the "box" namespace.
std::vector<std::string> box_classes() {
    std::vector<std::string> names;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(class_namespace_table(S("box"), false), &count, &keys) != VEK_ERR_NONE)
        return names;
    for (t_atom_long i = 0; i < count; ++i)
        names.emplace_back(keys[i]->s_name);
    sysmem_freeptr(keys);
    return names;
}

// The names the box namespace holds when the program has started, before any test registers
// a class of its own, less the stand-ins for plug-in box classes.
const std::vector<std::string> &builtin_classes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> own = box_classes();
        std::erase_if(own, [](const std::string &n) { return uiboxes_isstandin(S(n.c_str())); });
        return own;
    }();
    return names;
}

t_object *box_of_class(t_object *patcher, const char *classname) {
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (object_classname(b) == S(classname)) return b;
    return nullptr;
}

int box_count(t_object *patcher) {
    int n = 0;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

class InterfaceWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        builtin_classes();
        vekedit_init();
    }
    void SetUp() override {
        ConsoleCapture console;
        ASSERT_EQ(jmenu_interface_fromfile("vekinterface.json", interfaces_folder()), 0);
        EXPECT_TRUE(console.texts().empty()) << console.texts().front();
    }
    // A removed box fades out over the canvas: the patcher goes once the fades have ended.
    void TearDown() override {
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), nullptr);
        if (canvas) {
            EXPECT_TRUE(run_loop_until([&] { return fades() == 0; }, 30000));
        }
        if (patcher) object_free(patcher);
        jmenu_reset();
    }
    // A new untitled patcher, shown and active, with its view and canvas.
    void open_patcher() {
        patcher = reinterpret_cast<t_object *>(jpatcher_newuntitled());
        ASSERT_NE(patcher, nullptr);
        view = object_attr_getobj(patcher, S("firstview"));
        ASSERT_NE(view, nullptr);
        object_method(view, S("getholder"), &window);
        ASSERT_NE(window, nullptr);
        object_method(view, S("patchercomponent"), &canvas);
        ASSERT_NE(canvas, nullptr);
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), window);
    }
    // Runs the command as its menu item would for the front window.
    void run(const char *name) {
        t_jcommand *cmd = jcommand_lookup(S(name));
        ASSERT_NE(cmd, nullptr) << name;
        ASSERT_EQ(jcommand_execute(cmd, 0, window), 0) << name;
    }
    int fades() {
        int n = 0;
        for (juce::Component *c : canvas->getLayer(PatcherComponent::Layer::box).getChildren())
            n += dynamic_cast<FadeInOutProxyComponent *>(c) != nullptr;
        return n;
    }
    bool enabled(const char *name) {
        bool on = false;
        return jmenu_askupdate(S("vekedit")->s_thing, S(name), &on) && on;
    }
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *window = nullptr;
    PatcherComponent *canvas = nullptr;
};

TEST_F(InterfaceWindowTest, EveryMenuAndToolbarCommandHasAHandlerThatTakesItsMessage) {
    open_patcher();
    const std::vector<Named> commands = interface_commands();
    ASSERT_GT(commands.size(), 50u);
    // The explorer's toolbar acts on the explorer's own window, whose view hands commands to the
    // explorer that owns it.
    t_object *explorerview = explorer_showfloating(view, 0, 0);
    ASSERT_NE(explorerview, nullptr);
    t_object *explorerwindow = nullptr;
    object_method(explorerview, S("getholder"), &explorerwindow);
    ASSERT_NE(explorerwindow, nullptr);
    // So do the inspector's toolbar and row menu, through the inspector window's controller.
    t_object *inspectorview = inspectorcontroller_showwindow(inspectorcontroller_shared(), 0);
    ASSERT_NE(inspectorview, nullptr);
    t_object *inspectorwindow = nullptr;
    object_method(inspectorview, S("getholder"), &inspectorwindow);
    ASSERT_NE(inspectorwindow, nullptr);
    // And the documentation window's toolbar, through the documentation window.
    t_atom page;
    atom_setsym(&page, S("vekvig.intro.xml"));
    auto *doc = static_cast<t_object *>(object_new_typed(S("nobox"), S("docwindow"), 1, &page));
    ASSERT_NE(doc, nullptr);
    t_object *docview = object_attr_getobj(doc, S("view"));
    ASSERT_NE(docview, nullptr);
    t_object *docwindow = nullptr;
    object_method(docview, S("getholder"), &docwindow);
    ASSERT_NE(docwindow, nullptr);
    for (const Named &n : commands) {
        const t_jcommand &cmd = *n.command;
        const bool explorer = n.where == "explorerwindow";
        const bool inspector = n.where == "inspectorwindow" || n.where == "inspectorcontext";
        const bool documentation = n.where == "docwindow";
        t_object *receiver = jcommand_receiver(n.command, explorer        ? explorerwindow
                                                          : inspector     ? inspectorwindow
                                                          : documentation ? docwindow
                                                                          : window);
        if (explorer && receiver == explorerview)
            receiver = object_attr_getobj(explorerview, S("owner"));
        if (inspector && receiver == inspectorview)
            receiver = object_attr_getobj(inspectorview, S("owner"));
        if (documentation && receiver == docview) receiver = doc;
        EXPECT_EQ(handler_fault(receiver, cmd), "") << n.where << ": " << cmd.name->s_name;
        EXPECT_EQ(enumeration_fault(cmd), "") << n.where << ": " << cmd.name->s_name;
    }
    object_free(patcherview_get_patcher(explorerview)); // the explorer forgets its window
    object_free(patcherview_get_patcher(inspectorview));
    object_free(patcherview_get_patcher(docview)); // frees the documentation window with it
}

TEST_F(InterfaceWindowTest, TheMenuBarHoldsTheMenusInOrderWithTheWindowListLast) {
    std::vector<std::string> labels;
    auto *interface = reinterpret_cast<t_dictionary *>(jmenu_interface_dictionary());
    t_dictionary *bar = nullptr;
    dictionary_getdictionary(interface, S("menubar"), &bar);
    ASSERT_NE(bar, nullptr);
    t_atom_long n = 0;
    t_atom *menus = nullptr;
    dictionary_getatoms(bar, S("menus_runtime"), &n, &menus);
    for (t_atom_long i = 0; i < n; ++i)
        labels.emplace_back(jmenu_lookup(atom_getsym(menus + i))->label->s_name);
    EXPECT_EQ(labels, (std::vector<std::string>{"File", "Edit", "View", "Put", "Arrange", "Options",
                                                "Window", "Help"}));
    t_atom_long count = 0;
    t_atom *menu = nullptr;
    dictionary_getatoms(interface, S("menus"), &count, &menu);
    std::string last;
    for (t_atom_long i = 0; i < count; ++i) {
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(menu + i));
        t_symbol *id = nullptr;
        dictionary_getsym(d, S("id"), &id);
        t_atom_long k = 0;
        t_atom *entries = nullptr;
        dictionary_getatoms(d, S("commands"), &k, &entries);
        if (id == S("windowmenu") && k > 0) last = atom_getsym(entries + k - 1)->s_name;
    }
    EXPECT_EQ(last, "window");
    EXPECT_EQ(jcommand_lookup(S("window"))->enummsg, S("listwindows"));
}

TEST_F(InterfaceWindowTest, ShortcutsFollowTheDesktopsHabits) {
    struct Case {
        const char *command;
        const char *shown;
    };
    const Case cases[] = {
        {"newpatcher", "\tCtrl+n"}, {"open", "\tCtrl+o"},
        {"save", "\tCtrl+s"},       {"saveas", "\tCtrl+Shift+s"},
        {"quit", "\tCtrl+q"},       {"undo", "\tCtrl+z"},
        {"redo", "\tCtrl+Shift+z"}, {"selectall", "\tCtrl+a"},
        {"zoomin", "\tCtrl+="},     {"zoomout", "\tCtrl+-"},
        {"zoomnormal", "\tCtrl+0"}, {"presentation", "\tCtrl+Alt+e"},
        {"putobject", "\tCtrl+1"},  {"clr", ""},
    };
    for (const Case &c : cases) {
        t_jcommand *cmd = jcommand_lookup(S(c.command));
        ASSERT_NE(cmd, nullptr) << c.command;
        EXPECT_EQ(jmenu_shortcuttext(cmd->shortcut), c.shown) << c.command;
    }
}

TEST_F(InterfaceWindowTest, PutCommandsPlaceTheirBoxKindAsOneUndoableStep) {
    open_patcher();
    ASSERT_TRUE(run_loop_until([&] { return canvas->isShowing(); }, 30000));
    const char *const kinds[][2] = {{"putinlet", "inlet"}, {"putoutlet", "outlet"}};
    for (const auto &kind : kinds) {
        EXPECT_TRUE(enabled(kind[0]));
        run(kind[0]);
        EXPECT_NE(box_of_class(patcher, kind[1]), nullptr) << kind[0];
    }
    EXPECT_EQ(box_count(patcher), 2);
    run("undo");
    EXPECT_EQ(box_count(patcher), 1);
    EXPECT_EQ(box_of_class(patcher, "outlet"), nullptr);
    object_attr_setlong(view, S("locked"), 1);
    EXPECT_FALSE(enabled("putinlet"));
    run("putinlet");
    EXPECT_EQ(box_count(patcher), 1);
}

TEST_F(InterfaceWindowTest, PutObjectOpensAnEmptyObjectBoxForTyping) {
    open_patcher();
    ASSERT_TRUE(run_loop_until([&] { return canvas->isShowing(); }, 30000));
    run("putobject");
    ASSERT_NE(box_of_class(patcher, "newobj"), nullptr);
    EXPECT_NE(canvas->getEditingBox(), nullptr);
}

// Help > Reference reaches the front patcher's view, which opens the selected box's page; with
// nothing selected the item is grey.
TEST_F(InterfaceWindowTest, HelpReferenceOpensThePageOfTheSelectedBoxsClass) {
    static std::vector<std::string> opened;
    opened.clear();
    const PatcherKeyHooks kept = patchercomponent_keyhooks();
    patchercomponent_keyhooks().openrefpage = [](t_symbol *name) {
        opened.emplace_back(name->s_name);
    };
    open_patcher();
    t_object *in = newobject_sprintf(patcher, "@vekclass newobj @text \"print\" @patching_rect 20 "
                                              "20 60 22");
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(run_loop_until([&] { return canvas->getBoxComponent(in) != nullptr; }, 30000));
    canvas->getBoxSelection().deselectAll();
    bool on = true;
    ASSERT_TRUE(jmenu_askupdate(view, S("reference"), &on));
    EXPECT_FALSE(on);
    run("reference");
    EXPECT_TRUE(opened.empty());
    canvas->getBoxSelection().addToSelection(canvas->getBoxComponent(in));
    ASSERT_TRUE(jmenu_askupdate(view, S("reference"), &on));
    EXPECT_TRUE(on);
    run("reference");
    EXPECT_EQ(opened, std::vector<std::string>{"print"});
    patchercomponent_keyhooks() = kept;
}

// The documentation window's toolbar buttons act on its own window: back and forward through the
// pages shown there, grey at either end.
TEST_F(InterfaceWindowTest, TheDocumentationToolbarGoesBackAndForwardThroughItsPages) {
    TempFolder tree;
    tree.write("docs/refpages/vek-ref/tbfirst.vekref.xml",
               "<kvoobject name=\"tbfirst\"><digest>First page</digest></kvoobject>");
    tree.write("docs/refpages/vek-ref/tbsecond.vekref.xml",
               "<kvoobject name=\"tbsecond\"><digest>Second page</digest></kvoobject>");
    t_pathid root = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(tree.root().c_str(), &root, name), 0);
    ASSERT_EQ(path_addpath(root, 1, 0), 0);
    t_atom page;
    atom_setsym(&page, S("tbfirst.vekref.xml"));
    auto *doc = static_cast<t_object *>(object_new_typed(S("nobox"), S("docwindow"), 1, &page));
    ASSERT_NE(doc, nullptr);
    atom_setsym(&page, S("tbsecond.vekref.xml"));
    ASSERT_EQ(object_new_typed(S("nobox"), S("docwindow"), 1, &page), doc) << "one shared window";
    t_object *docview = object_attr_getobj(doc, S("view"));
    ASSERT_NE(docview, nullptr);
    object_method(docview, S("getholder"), &window);
    ASSERT_NE(window, nullptr);
    auto shown = [&] { return std::string(reinterpret_cast<t_docwindow *>(doc)->url->s_name); };
    auto button = [&](const char *command) {
        bool on = false;
        return jmenu_askupdate(docview, S(command), &on) && on;
    };
    EXPECT_NE(shown().find("tbsecond"), std::string::npos);
    EXPECT_TRUE(button("browser_back"));
    EXPECT_FALSE(button("browser_fwd"));
    run("browser_back");
    EXPECT_NE(shown().find("tbfirst"), std::string::npos) << shown();
    EXPECT_FALSE(button("browser_back"));
    EXPECT_TRUE(button("browser_fwd"));
    run("browser_fwd");
    EXPECT_NE(shown().find("tbsecond"), std::string::npos) << shown();
    window = nullptr;
    object_free(patcherview_get_patcher(docview));
    path_removepath(root);
}

TEST_F(InterfaceWindowTest, ArrangeCommandsActOnTheSelectionWithTheMenusLabelsAsUndoNames) {
    open_patcher();
    run("putinlet");
    run("putoutlet");
    t_object *in = box_of_class(patcher, "inlet");
    t_object *out = box_of_class(patcher, "outlet");
    ASSERT_TRUE(in && out);
    t_rect r{20, 40, 25, 25};
    jbox_set_patching_rect(in, &r);
    r = {90, 140, 25, 25};
    jbox_set_patching_rect(out, &r);
    canvas->getBoxSelection().deselectAll();
    EXPECT_FALSE(enabled("align_left"));
    run("selectall");
    EXPECT_EQ(canvas->getBoxSelection().getNumSelected(), 2);
    EXPECT_TRUE(enabled("align_left"));
    run("align_left");
    jbox_get_patching_rect(out, &r);
    EXPECT_DOUBLE_EQ(r.x, 20.0);
    t_object *controller = jpatcher_get_controller(patcher);
    auto undo_name = [controller] {
        const auto *name = static_cast<const char *>(object_method(controller, S("topundoname")));
        return std::string(name ? name : "");
    };
    EXPECT_EQ(undo_name(), "Align Left Edges");
    run("bfront");
    EXPECT_EQ(undo_name(), "Bring to Front");
}

TEST_F(InterfaceWindowTest, ViewCommandsSetTheFrontViewAndShowTheirState) {
    open_patcher();
    t_object *relay = S("vekedit")->s_thing;
    struct Flag {
        const char *command;
        const char *attribute;
    };
    for (const Flag &f :
         {Flag{"presentation", "presentation"}, Flag{"grid", "grid"}, Flag{"lock", "locked"}}) {
        t_atom on;
        atom_setlong(&on, 1);
        object_method_typed(relay, S(f.command), 1, &on, nullptr);
        EXPECT_EQ(object_attr_getlong(view, S(f.attribute)), 1) << f.command;
        enabled(f.command);
        t_atom_long state = 0;
        EXPECT_EQ(jmenu_command_getstate(S(f.command), &state), 0);
        EXPECT_EQ(state, 1) << f.command;
    }
    run("zoomin");
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, S("zoomfactor")), 1.25);
    run("zoomnormal");
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, S("zoomfactor")), 1.0);
    for (int i = 0; i < 12; ++i)
        run("zoomout");
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, S("zoomfactor")), 0.25);
    EXPECT_FALSE(enabled("zoomout"));
    EXPECT_TRUE(enabled("zoomin"));
}

TEST_F(InterfaceWindowTest, TheStartUpKeysPlaceTheBoxKindsTheyNameWithInstructions) {
    startup_loadfolder(path_idfromfoldername(resources("init").c_str()));
    const char *const keys[][2] = {{"n", "newobj"}, {"i", "inlet"}, {"o", "outlet"}};
    for (const auto &key : keys) {
        t_atom args[2], rv;
        atom_setsym(args, S("patcher"));
        atom_setsym(args + 1, S(key[0]));
        object_method_typed(S("vek")->s_thing, S("lookupcommand"), 2, args, &rv);
        ASSERT_EQ(rv.a_type, ATOM_OBJ) << key[0];
        t_atom_long n = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(static_cast<t_atomarray *>(atom_getobj(&rv)), &n, &atoms);
        ASSERT_EQ(n, 4) << key[0];
        EXPECT_EQ(atom_getsym(atoms + 2), S("insertobj"));
        EXPECT_EQ(atom_getsym(atoms + 3), S(key[1]));
        EXPECT_NE(class_findbyname(S("box"), S(key[1])), nullptr) << key[1];
        object_method_typed(S("vek")->s_thing, S("lookupcommandinstructions"), 2, args, &rv);
        EXPECT_GT(std::string(atom_getsym(&rv)->s_name).size(), 20u) << key[0];
    }
}

TEST_F(InterfaceWindowTest, EveryMenuCommandAndBuiltInClassHasAClue) {
    ASSERT_EQ(jclue_readfile("vekclues.json", interfaces_folder()), 0);
    std::set<std::string> missing;
    auto check = [&](const std::string &cls, const std::string &element) {
        t_symbol *head = nullptr, *text = nullptr;
        if (!jclue_lookup(S(cls.c_str()), S(element.c_str()), &head, &text) || !*head->s_name ||
            !*text->s_name)
            missing.insert(cls + "/" + element);
    };
    for (const auto &[name, cmd] : jmenu_tables().commands)
        check("commands", name->s_name);
    for (const std::string &cls : builtin_classes())
        check(cls, "default");
    for (const char *element : {"growbox", "inspectorbutton", "objectlistbutton"})
        check("jpatcher", element);
    check("explorer", "default");
    for (const char *element : {"order", "object", "message", "ordercell"})
        check("vekwindow", element);
    // The parameters window's column and cell clues.
    for (const char *element : {"tool",
                                "parameter_order",
                                "parameter_linknames",
                                "parameter_longname",
                                "parameter_scriptname",
                                "parameter_shortname",
                                "parameter_type",
                                "parameter_range",
                                "parameter_modmode",
                                "parameter_modrange",
                                "parameter_invisible",
                                "parameter_unitstyle",
                                "parameter_units",
                                "parameter_exponent",
                                "parameter_steps",
                                "parameter_speedlim",
                                "parameter_defer",
                                "parameter_initial_enable",
                                "parameter_initial",
                                "parameter_lval",
                                "parameter_mval"})
        check("paramswindow", element);
    std::string names;
    for (const std::string &m : missing)
        names += m + " ";
    EXPECT_EQ(names, "");
}

TEST_F(InterfaceWindowTest, ElementLabelsNameTheTransactionsAndThings) {
    ASSERT_EQ(elementlabels_load(interfaces_folder()), 0);
    struct Case {
        const char *cls, *id, *label;
    };
    const Case cases[] = {
        {"transactions", "move", "Move"},
        {"transactions", "attrchange", "Change Attribute"},
        {"transactions", "pasteattr", "Paste Attribute"},
        {"transactions", "size", "Resize"},
        {"transactions", "movelines", "Move Cords"},
        {"transactions", "removesegment", "Remove Cord Segment"},
        {"transactions", "saveboxrects", "Change Boxes"},
        {"transactions", "setboxrect", "Change Box"},
        {"transactions", "insertobject", "New Box"},
        {"transactions", "insertobjects", "New Boxes"},
        {"transactions", "removeobject", "Delete Box"},
        {"transactions", "removeobjects", "Delete Boxes"},
        {"transactions", "changezorder", "Change Order"},
        {"transactions", "typing", "Typing"},
        {"transactions", "insertline", "New Cord"},
        {"transactions", "insertlines", "New Cords"},
        {"transactions", "removeline", "Delete Cord"},
        {"transactions", "removelines", "Delete Cords"},
        {"transactions", "connect", "Connect"},
        {"transactions", "replace", "Replace"},
        {"transactions", "patcherattrchange", "Patcher Setting"},
        {"transactions", "applyprototype", "Apply Prototype"},
        {"transactions", "adddependency", "Add Dependency"},
        {"transactions", "setdependency", "Change Dependency"},
        {"transactions", "removedependency", "Remove Dependency"},
        {"transactions", "cleardependencies", "Clear Dependencies"},
        {"transactions", "restoredependencies", "Restore Dependencies"},
        {"transactions", "delete", "Delete"},
        {"transactions", "dragpatcher", "Drag Patcher"},
        {"transactions", "sizebox", "Resize Box"},
        {"transactions", "sizeboxes", "Resize Boxes"},
        {"transactions", "movesegment", "Move Cord Segment"},
        {"transactions", "moveconnection", "Move Connection"},
        {"transactions", "dupconnection", "Duplicate Connection"},
        {"things", "box", "Box"},
        {"things", "boxes", "Boxes"},
    };
    for (const Case &c : cases) {
        const char *label = nullptr;
        EXPECT_EQ(elementlabel_lookup(S(c.cls), S(c.id), &label), 0) << c.id;
        EXPECT_STREQ(label, c.label) << c.id;
    }
}

// The screen point of the middle of the menu bar's title, or (-1, -1).
juce::Point<int> title_point(juce::MenuBarComponent &bar, const juce::String &title) {
    const juce::StringArray titles = bar.getModel()->getMenuBarNames();
    int x = 0;
    for (int i = 0; i < titles.size(); ++i) {
        const int w = bar.getLookAndFeel().getMenuBarItemWidth(bar, i, titles[i]);
        if (titles[i] == title)
            return bar.localPointToGlobal(juce::Point<int>(x + w / 2, bar.getHeight() / 2));
        x += w;
    }
    return {-1, -1};
}

std::string at(juce::Point<int> p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// With the patcher's window shown and focused, puts the pointer over its menu bar's "Put" title;
// the bar and the title's point come back.
void hover_put_title(juce::Component &canvas, juce::MenuBarComponent *&bar, juce::Point<int> &put) {
    ASSERT_TRUE(run_loop_until([&] { return canvas.isShowing() && canvas.getPeer(); }, 30000));
    auto *top = dynamic_cast<juce::DocumentWindow *>(canvas.getTopLevelComponent());
    ASSERT_NE(top, nullptr);
    const auto handle =
        reinterpret_cast<juce::pointer_sized_uint>(canvas.getPeer()->getNativeHandle());
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(handle)));
    ASSERT_TRUE(run_loop_until([&] { return canvas.hasKeyboardFocus(true); }, 30000));
    // The window grows while its sidebar or status bar comes: the press aims at a title once the
    // window has reached its size and the X server agrees with it.
    auto *frame = canvas.findParentComponentOfClass<PatcherFrameComponent>();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(run_loop_until(
        [&] { return !frame->isAnimating() && !UiComponentAnimator::instance().isAnimating(*top); },
        30000));
    ASSERT_TRUE(xdotool_windowsettled(*top));
    bar = dynamic_cast<juce::MenuBarComponent *>(top->getMenuBarComponent());
    ASSERT_NE(bar, nullptr);
    put = title_point(*bar, "Put");
    ASSERT_GE(put.x, 0);
    ASSERT_TRUE(xdotool("mousemove --sync " + at(put)));
    juce::MenuBarComponent *shown = bar;
    ASSERT_TRUE(run_loop_until([&] { return shown->isMouseOver(); }, 30000));
}

// The mouse button a test pressed, released also when the test stops early: a button left down
// would make every later pointer move of the binary a drag.
struct ButtonHeld {
    bool down = false;
    bool press() { return down = xdotool("mousedown 1"); }
    bool release() {
        down = down && !xdotool("mouseup 1");
        return !down;
    }
    ~ButtonHeld() {
        if (down) xdotool("mouseup 1");
    }
};

// Put > Object Box chosen with the mouse (pressed on the title, released on the item): the box
// the command opens has the keyboard focus once the menu has closed, and the keys typed then
// make its object; none of them reaches the canvas (where "n" or "i" would place boxes of their
// own).
TEST_F(InterfaceWindowTest, PutObjectBoxChosenWithTheMouseKeepsTheTypingInTheNewBox) {
    // The new patcher opens with its sidebar, whose opening widens the window.
    drawercontroller_initclass();
    object_attr_setlong(S("vek")->s_thing, S("newpatchershowsdrawer"), 1);
    open_patcher();
    juce::MenuBarComponent *bar = nullptr;
    juce::Point<int> put;
    ASSERT_NO_FATAL_FAILURE(hover_put_title(*canvas, bar, put));
    ButtonHeld button;
    ASSERT_TRUE(button.press());
    auto menu_open = [] { return juce::Component::getNumCurrentlyModalComponents() > 0; };
    ASSERT_TRUE(run_loop_until(menu_open, 30000));
    const juce::uint32 opened = juce::Time::getMillisecondCounter();
    // "Object Box" is the first item of the menu, which opens under the title.
    ASSERT_TRUE(
        xdotool("mousemove --sync " + at({put.x + 10, bar->getScreenBounds().getBottom() + 12})));
    // The toolkit takes a release in a menu for a choice only once the menu has been open for a
    // quarter of a second (a quicker one would be the press that opened it).
    run_loop_until([&] { return juce::Time::getMillisecondCounter() > opened + 400; }, 1000);
    ASSERT_TRUE(button.release());
    ASSERT_TRUE(run_loop_until(
        [&] {
            BoxComponent *edited = canvas->getEditingBox();
            return edited && edited->hasKeyboardFocus(true) && !menu_open();
        },
        30000));
    ASSERT_TRUE(xdotool("type 'print menu'"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(run_loop_until(
        [&] { return canvas->getEditingBox() == nullptr && box_count(patcher) > 0; }, 30000));
    ASSERT_EQ(box_count(patcher), 1);
    t_object *field = object_attr_getobj(jpatcher_get_firstobject(patcher), S("textfield"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(object_method(field, S("getptr")))),
              "print menu");
}

// The sidebar's console pane shows the console's toolbar: clear, sort and save, then find, each
// item running its console command; "Clear Console" empties the pane's rows.
TEST_F(InterfaceWindowTest, TheSidebarsConsolePaneShowsTheConsoleToolbar) {
    open_patcher();
    ASSERT_TRUE(run_loop_until([&] { return canvas->isShowing(); }, 30000));
    PatcherFrameComponent *frame = nullptr;
    object_method(view, S("getframecomponent"), &frame);
    ASSERT_NE(frame, nullptr);
    if (!frame->isDrawerOpen()) object_method(view, S("patcherdrawer")); // new patchers may have it
    object_method_typed(S("vek")->s_thing, S("vekwindow"), 0, nullptr, nullptr);
    t_object *controller = object_attr_getobj(view, S("drawercontroller"));
    ASSERT_NE(controller, nullptr);
    t_object *pane = object_attr_getobj(controller, S("activeview"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(object_attr_getsym(pane, S("toolbarid")), S("vekwindow"));
    juce::Component *content = nullptr;
    object_method(pane, S("getcomponent"), &content);
    ASSERT_NE(content, nullptr);
    PatcherToolbarComponent *bar = nullptr;
    std::function<void(juce::Component &)> find = [&](juce::Component &c) {
        if (auto *t = dynamic_cast<PatcherToolbarComponent *>(&c)) bar = t;
        for (juce::Component *child : c.getChildren())
            find(*child);
    };
    find(*content->getParentComponent());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    std::vector<std::string> names;
    PatcherToolbarItemComponent *clear = nullptr;
    for (int i = 0; i < bar->getNumItems(); ++i)
        if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i))) {
            names.push_back(c->getItem()->name->s_name);
            if (names.back() == "vekclearall") clear = c;
        }
    EXPECT_EQ(names, (std::vector<std::string>{"vekclearall", "sortbytime", "windsaveas",
                                               "vekwindowfind"}));
    ASSERT_NE(clear, nullptr);
    post("a row for the pane");
    auto *console = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    jvekwindow_drainall(console);
    t_vekviewer *viewer = consolewindow_viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_GT(jdataview_getnumrows(viewer->dv), 0);
    clear->clicked();
    EXPECT_EQ(jdataview_getnumrows(viewer->dv), 0);
    // The pane goes with its window; the console's viewer goes as at quit.
    object_free(patcher);
    patcher = nullptr;
    canvas = nullptr;
    consolewindow_shutdown();
}

// The clue window stays closed while a test hovers menus: opened by a hint, it would take the
// keyboard from the window under test. Start-up's display comes back afterwards.
struct ClueWindowClosed {
    ClueWindowClosed() { cluewindow_shutdown(); }
    ~ClueWindowClosed() {
        jclue_clear();
        cluewindow_install();
    }
};

// The pointer resting on an item of an open menu shows its command's hint in the status bar of
// the window the menu belongs to; closing the menu empties the bar.
TEST_F(InterfaceWindowTest, AHighlightedMenuItemShowsItsHintInTheStatusBarUntilTheMenuCloses) {
    ASSERT_EQ(jclue_readfile("vekclues.json", interfaces_folder()), 0);
    ClueWindowClosed closed;
    open_patcher();
    object_attr_setchar(view, S("statusbarvisible"), 1);
    PatcherFrameComponent *frame = nullptr;
    object_method(view, S("getframecomponent"), &frame);
    ASSERT_NE(frame, nullptr);
    const juce::String &status = frame->getStatusBar().getStatusText();
    juce::MenuBarComponent *bar = nullptr;
    juce::Point<int> put;
    ASSERT_NO_FATAL_FAILURE(hover_put_title(*canvas, bar, put));
    ASSERT_TRUE(xdotool("click 1"));
    auto menu_open = [] { return juce::Component::getNumCurrentlyModalComponents() > 0; };
    ASSERT_TRUE(run_loop_until(menu_open, 30000));
    EXPECT_EQ(status, "");
    // "Object Box" is the first item of the menu, which opens under the title.
    ASSERT_TRUE(
        xdotool("mousemove --sync " + at({put.x + 10, bar->getScreenBounds().getBottom() + 12})));
    t_symbol *head = nullptr, *text = nullptr;
    ASSERT_TRUE(jclue_lookup(S("commands"), S("putobject"), &head, &text));
    EXPECT_TRUE(run_loop_until([&] { return status == juce::String(text->s_name); }, 30000))
        << status;
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(run_loop_until([&] { return !menu_open() && status.isEmpty(); }, 30000)) << status;
}

// "deviceview" with a host program's window id shows the front patcher as a device inside that
// window; without a front patcher, or with an id that names no window, it says why and makes
// nothing.
TEST_F(InterfaceWindowTest, DeviceViewShowsTheFrontPatcherInsideTheHostsWindow) {
    open_patcher();
    ASSERT_TRUE(run_loop_until([&] { return canvas->isShowing(); }, 30000));
    juce::Component host;
    host.setBounds(600, 500, 300, 200);
    host.addToDesktop(0);
    host.setVisible(true);
    ASSERT_TRUE(run_loop_until([&] { return host.getPeer() != nullptr; }, 10000));
    const auto id = static_cast<t_atom_long>(
        reinterpret_cast<juce::pointer_sized_uint>(host.getPeer()->getNativeHandle()));
    struct Case {
        bool front;
        t_atom_long host;
        const char *error;
        t_atom_long views;
    };
    const Case cases[] = {
        {false, id, "deviceview: no patcher window is in front", 1},
        {true, 0x1fffffff, "deviceview: no window 536870911 on the display", 1},
        {true, 0, "deviceview: no window 0 on the display", 1},
        {true, id, nullptr, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), c.front ? window : nullptr);
        ConsoleCapture console;
        t_atom a;
        atom_setlong(&a, c.host);
        object_method_typed(S("vek")->s_thing, S("deviceview"), 1, &a, nullptr);
        EXPECT_EQ(console.posted(c.error ? c.error : ""), c.error != nullptr);
        EXPECT_EQ(object_attr_getlong(patcher, S("numviews")), c.views);
    }
    t_object *device =
        object_attr_getobj(object_attr_getobj(patcher, S("firstview")), S("nextview"));
    ASSERT_NE(device, nullptr);
    t_object *hosted = nullptr;
    object_method(device, S("getholder"), &hosted);
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(object_classname(hosted), S("rovawind"));
    EXPECT_EQ(object_attr_getobj(hosted, S("windowhandle")), host.getPeer()->getNativeHandle());
}

// The view switches of the project patcher's toolbar: each click on a toggle's button switches the
// front view's flag the other way, and the button shows the flag.
TEST_F(InterfaceWindowTest, TheToolbarsViewTogglesSwitchTheViewAndShowItsState) {
    open_patcher();
    ASSERT_TRUE(run_loop_until([&] { return canvas->isShowing(); }, 30000));
    object_attr_setsym(view, S("toolbarid"), S("projectpatcher"));
    std::unique_ptr<juce::Component> made = patchertoolbar_make(view);
    ASSERT_NE(made, nullptr);
    auto &bar = static_cast<PatcherToolbarComponent &>(*made);
    bar.setMouseOver(true);
    struct Flag {
        const char *command;
        const char *attribute;
    };
    for (const Flag &f :
         {Flag{"presentation", "presentation"}, Flag{"grid", "grid"}, Flag{"lock", "locked"}}) {
        SCOPED_TRACE(f.command);
        PatcherToolbarItemComponent *button = nullptr;
        for (int i = 0; i < bar.getNumItems(); ++i)
            if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar.getItemComponent(i)))
                if (c->getItem() && c->getItem()->name == S(f.command)) button = c;
        ASSERT_NE(button, nullptr);
        const bool was = object_attr_getlong(view, S(f.attribute)) != 0;
        for (const bool now : {!was, was}) {
            button->clicked();
            EXPECT_EQ(object_attr_getlong(view, S(f.attribute)) != 0, now);
            bar.refreshItemStates();
            EXPECT_EQ(button->getToggleState(), now);
        }
    }
}

// An object that counts how often a preference editor's patcher was made.
int g_prefeditor_made = 0;
t_object *g_prefeditor_last = nullptr;

void *prefeditortest_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x =
        static_cast<t_object *>(object_alloc(class_findbyname(S("box"), S("prefeditortest"))));
    if (x) ++g_prefeditor_made;
    return g_prefeditor_last = x;
}

void define_prefeditortest() {
    if (class_findbyname(S("box"), S("prefeditortest"))) return;
    t_class *c = class_new("prefeditortest", as_method(prefeditortest_new), nullptr,
                           sizeof(t_object), nullptr, ATOM_LISTARGS, 0);
    class_register(S("box"), c);
}

constexpr const char *kPrefeditorPatcher =
    R"({ "patcher" : { "rect" : [ 50.0, 50.0, 300.0, 200.0 ], "boxes" : [ { "box" : { )"
    R"("id" : "obj-1", "vekclass" : "newobj", "text" : "prefeditortest", )"
    R"("patching_rect" : [ 20.0, 20.0, 100.0, 22.0 ] } } ], "lines" : [ ] } })";

// Options > Preference Editors lists the patchers of the search path's "preference-editors"
// folder without their extensions, less the audio status editor; choosing one opens it, one copy
// however often it is chosen. The folder comes onto the search path after the start-up built the
// menus once: building them again finds it.
TEST_F(InterfaceWindowTest, PreferenceEditorsListTheirFolderAndOpenOneCopyOfTheChosenEditor) {
    define_prefeditortest();
    TempFolder tree;
    tree.write("preference-editors/Colours.vekpat", kPrefeditorPatcher);
    tree.write("preference-editors/Audio Status.vekpat", kPrefeditorPatcher);
    ASSERT_EQ(path_addnamed(PATH_LIST_SEARCH, tree.root().c_str(), 1), 0);
    jmenu_reset();
    ASSERT_EQ(jmenu_interface_fromfile("vekinterface.json", interfaces_folder()), 0);
    open_patcher();
    t_jmenu *options = jmenu_lookup(S("optionsmenu"));
    ASSERT_NE(options, nullptr);
    t_jmenu *editors = nullptr;
    for (t_jmenuitem *item : *options->items)
        if (item->command == jcommand_lookup(S("editor")) && item->submenu) editors = item->submenu;
    ASSERT_NE(editors, nullptr);
    std::vector<std::string> texts;
    t_atom_long colours = 0;
    for (t_jmenuitem *item : *editors->items) {
        texts.push_back(item->text);
        if (item->text == "Colours...") colours = item->id;
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Colours..."});
    ASSERT_NE(colours, 0);
    g_prefeditor_made = 0;
    ConsoleCapture console;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(jmenu_process(colours, window), 0);
    EXPECT_EQ(g_prefeditor_made, 1);
    EXPECT_TRUE(console.postedContaining("prefeditors_fromcmd cmd"));
    t_object *editor = nullptr;
    object_obex_lookup(g_prefeditor_last, S("#P"), &editor);
    ASSERT_NE(editor, nullptr);
    object_free(editor);
    path_removepath(path_idfromfoldername(tree.root().c_str()));
}

} // namespace
