// box drop tests: attribute and message names, colours and files dragged onto a box through its
// component's drag target: what the box offers, the box a drop makes above it and connects to
// its inlet (one undoable step), the colour it sets with undo, its drop roles, and the context
// menu a right click opens on it in a locked patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/jpopupmenu.h"
#include "graphics/jpopupmenu_internal.h"
#include "patcher/jbox_drop.h"
#include "patcher/jdrag.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/plug_device.h"
#include "transport/parameter_internal.h"
#include "vek.h"
#include "vek_oldstyle.h"
#include "vek_parameter.h"

using namespace canvastest;

namespace {

// "boxdroptest_item": a dragged thing of a name and a role, with a colour.
struct BoxDropItem {
    t_object ob;
    t_symbol *name;
    t_symbol *dragrole;
    double color[4];
};

t_class *g_boxdrop_item = nullptr;

void *boxdrop_item_getname(BoxDropItem *x, t_symbol **name) {
    *name = x->name;
    return nullptr;
}

void boxdrop_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *item =
            class_new("boxdroptest_item", nullptr, nullptr, sizeof(BoxDropItem), nullptr, 0);
        class_addmethod(item, as_method(boxdrop_item_getname), "getname", ATOM_CCALL, 0);
        class_addattr(item, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                            offsetof(BoxDropItem, dragrole)));
        class_addattr(item, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr,
                                                  nullptr, 0, offsetof(BoxDropItem, color)));
        class_register(gensym("nobox"), item);
        g_boxdrop_item = item;
        testbox_class("boxdroptest_box", kTestBoxDrops);
    });
}

// An unlocked view, 400 x 300, of a patcher holding one "boxdroptest_box" at (150, 150, 60, 20).
class BoxDropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        boxdrop_classes();
        heard().clear();
        menuitems().clear();
        patcher = new_patcher();
        view = new_view(patcher);
        patchercomponent(view).setSize(400, 300);
        set_locked(view, false);
        object_attr_setlong(patcher, gensym("locked"), 0);
        t_atom a;
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("vekclass"), gensym("boxdroptest_box"));
        double rect[4] = {150, 150, 60, 20};
        t_atom r[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(r + i, rect[i]);
        dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
        atom_setobj(&a, d);
        t_atom rv;
        atom_setobj(&rv, nullptr);
        object_method_typed(patcher, gensym("newobject"), 1, &a, &rv);
        object_free(d);
        target = static_cast<t_object *>(atom_getobj(&rv));
        ASSERT_NE(target, nullptr);
        component = patchercomponent(view).getBoxComponent(target);
        ASSERT_NE(component, nullptr);
        saved = jbox_dropmenuhooks();
    }
    void TearDown() override {
        jbox_dropmenuhooks() = saved;
        for (t_jdrag *d : drags)
            object_free(d);
        for (t_object *o : items)
            object_free(o);
        object_free(patcher);
    }

    // The description of a drag of one item of the name and role.
    juce::String drag(const char *name, const char *role) {
        auto *item = static_cast<BoxDropItem *>(object_alloc(g_boxdrop_item));
        item->name = gensym(name);
        item->dragrole = gensym(role);
        items.push_back(&item->ob);
        t_jdrag *d = jdrag_new();
        jdrag_additem(d, &item->ob);
        drags.push_back(d);
        return jdrag_tostring(d);
    }
    static juce::DragAndDropTarget::SourceDetails details(const juce::String &text) {
        return {juce::var(text), nullptr, {5, 5}};
    }
    // The labels the box offers for the drag; empty when it refuses it.
    std::vector<std::string> offered(const juce::String &description) {
        std::vector<std::string> labels;
        if (!component->isInterestedInDragSource(details(description))) return labels;
        t_jdrag *d = jdrag_fromstring(description.toRawUTF8());
        for (const t_dropaction &a : *d->actions)
            labels.push_back(std::string(a.message->s_name) + ": " + a.label);
        return labels;
    }
    void drop(const juce::String &description) {
        ASSERT_TRUE(component->isInterestedInDragSource(details(description)));
        component->itemDragEnter(details(description));
        EXPECT_EQ(reinterpret_cast<t_jbox *>(target)->b_draghilite, 1);
        component->itemDropped(details(description));
        EXPECT_EQ(reinterpret_cast<t_jbox *>(target)->b_draghilite, 0);
    }
    std::vector<t_object *> others() const {
        std::vector<t_object *> all;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            if (b != target) all.push_back(b);
        return all;
    }
    // Whether a cord runs from outlet 0 of the box to inlet 0 of the target.
    bool connected(t_object *from) const {
        for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
            if (jpatchline_get_box1(l) == from && jpatchline_get_box2(l) == target &&
                jpatchline_get_outletnum(l) == 0 && jpatchline_get_inletnum(l) == 0)
                return true;
        return false;
    }
    void undo() {
        object_method(object_attr_getobj(patcher, gensym("controller")), gensym("undo"));
    }
    std::vector<double> bgcolor() const {
        double c[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(target, gensym("bgcolor"), 4, c);
        return {c[0], c[1], c[2], c[3]};
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *target = nullptr;
    BoxComponent *component = nullptr;
    std::vector<t_object *> items;
    std::vector<t_jdrag *> drags;
    JboxDropMenuHooks saved{};
};

TEST_F(BoxDropTest, TheBoxOffersWhatItsObjectTakes) {
    const std::string connect = "Connect a message box to this object";
    const struct {
        const char *name;
        const char *role;
        std::vector<std::string> labels;
    } cases[] = {
        {"speed", "attribute", {"drag_attr_connectmessage: " + connect}},
        {"patching_rect", "attribute", {"drag_attr_connectmessage: " + connect}},
        {"foo", "message", {"drag_connectmessage: " + connect}},
        {"bang", "attribute", {"drag_connectmessage: " + connect}},
        {"nonsense", "message", {}},
        {"somebody", "prototype", {}},
        {"/tmp/a.txt",
         "textfile",
         {"drag_jbox_message: Read /tmp/a.txt into this object (using message read)",
          "drag_jbox_connect: Connect a message box containing read /tmp/a.txt to this object"}},
        {"/tmp/a.wav", "audiofile", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offered(drag(c.name, c.role)), c.labels) << c.name << " " << c.role;
    // Colours: every "rgba" attribute but "color", by its label.
    const juce::String colour = jdrag_colordragstring(0.25, 0.5, 0.75, 1);
    std::vector<std::string> labels = offered(colour);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"drag_applycolor: Set Background Color",
                                                "drag_applycolor: Set bordercolor"}));
}

TEST_F(BoxDropTest, ALockedBoxTakesNothingItsObjectDoesNotAskFor) {
    set_locked(view, true);
    EXPECT_TRUE(offered(drag("speed", "attribute")).empty());
    EXPECT_TRUE(offered(jdrag_colordragstring(1, 0, 0, 1)).empty());
}

TEST_F(BoxDropTest, AMessageDropMakesABoxAboveTheTargetConnectedToItInOneStep) {
    for (const char *role : {"message", "attribute"}) {
        SCOPED_TRACE(role);
        drop(drag(role == std::string("message") ? "foo" : "speed", role));
        std::vector<t_object *> made = others();
        ASSERT_EQ(made.size(), 1u);
        t_rect r{};
        jbox_get_patching_rect(made[0], &r);
        EXPECT_EQ(r.x, 150);
        EXPECT_EQ(r.y, 110);
        if (object_classname(made[0]) != gensym("jbogus") &&
            object_attr_getlong(made[0], gensym("numoutlets")) > 0) {
            EXPECT_TRUE(connected(made[0]));
        }
        undo();
        EXPECT_TRUE(others().empty());
    }
}

// "attrui" as an attribute box of a plug-in would be: one outlet, the attribute it shows, and,
// when its outlet is connected, the dropped attribute its patcher's controller holds, if any.
struct BoxDropAttrui {
    t_jbox box;
    t_symbol *attr;
};

std::vector<std::string> &boxdrop_heardconnections() {
    static std::vector<std::string> heard;
    return heard;
}

void *boxdrop_attrui_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<BoxDropAttrui *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x) return nullptr;
    jbox_new(&x->box, 0, static_cast<t_atom_long>(argc), argv);
    x->box.b_firstin = &x->box.b_ob;
    outlet_new(&x->box.b_ob, nullptr);
    jbox_ready(&x->box);
    return x;
}

void *boxdrop_attrui_patchlineupdate(BoxDropAttrui *x, t_object *, t_ptr_int kind, t_object *src,
                                     t_ptr_int, t_object *, t_ptr_int) {
    if (kind != 1 || src != &x->box.b_ob) return nullptr;
    t_object *controller = object_attr_getobj(jbox_get_patcher(&x->box.b_ob), gensym("controller"));
    auto *item = static_cast<t_object *>(object_method(controller, gensym("getdropitem")));
    t_symbol *name = nullptr;
    if (item) object_method(item, gensym("getname"), &name);
    if (name) x->attr = name;
    boxdrop_heardconnections().push_back(name ? name->s_name : "(no drop item)");
    return nullptr;
}

void boxdrop_defineattrui() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (class_findbyname(gensym("box"), gensym("attrui"))) return;
        t_class *c = class_new("attrui", as_method(boxdrop_attrui_new), as_method(jbox_free),
                               sizeof(BoxDropAttrui), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_addattr(c, attr_offset_new("attr", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(BoxDropAttrui, attr)));
        class_addmethod(c, as_method(boxdrop_attrui_patchlineupdate), "patchlineupdate", ATOM_CCALL,
                        0);
        class_register(gensym("box"), c);
    });
}

// The attribute box made for an attribute dropped onto a box learns the attribute from the
// controller's current drop item while it is connected; the item is forgotten once the drop is
// done, so a later connection hears of none.
TEST_F(BoxDropTest, TheBoxMadeForADroppedAttributeAsksTheControllerForTheItem) {
    boxdrop_defineattrui();
    boxdrop_heardconnections().clear();
    t_object *controller = object_attr_getobj(patcher, gensym("controller"));
    ASSERT_NE(controller, nullptr);
    drop(drag("speed", "attribute"));
    std::vector<t_object *> made = others();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(connected(made[0]));
    EXPECT_EQ(boxdrop_heardconnections(), (std::vector<std::string>{"speed"}));
    EXPECT_EQ(object_method(controller, gensym("getdropitem")), nullptr);
    // Connected again by hand: no drop is going on.
    t_object *line = jpatcher_get_firstline(patcher);
    ASSERT_NE(line, nullptr);
    object_free(line);
    boxdrop_heardconnections().clear();
    ASSERT_EQ(jpatchercontroller_connectobjects(controller, reinterpret_cast<t_jbox *>(made[0]), 0,
                                                reinterpret_cast<t_jbox *>(target), 0),
              0);
    EXPECT_EQ(boxdrop_heardconnections(), (std::vector<std::string>{"(no drop item)"}));
    undo();
}

TEST_F(BoxDropTest, AFileDropReadsItIntoTheObjectOrConnectsAMessageBox) {
    jbox_dropmenuhooks() = saved;
    const juce::String text = drag("/tmp/a.txt", "textfile");
    drop(text);
    EXPECT_EQ(heard(), (std::vector<std::string>{"read /tmp/a.txt"}));
    EXPECT_TRUE(others().empty());
    JdragHooks kept = jdrag_hooks();
    jdrag_hooks().modifiers = [] { return t_atom_long{8}; };
    drop(text);
    jdrag_hooks() = kept;
    std::vector<t_object *> made = others();
    ASSERT_EQ(made.size(), 1u);
    undo();
    EXPECT_TRUE(others().empty());
}

TEST_F(BoxDropTest, AColourDropSetsTheChosenAttributeWithUndo) {
    const std::vector<double> before = bgcolor();
    const juce::String colour = jdrag_colordragstring(0.25, 0.5, 0.75, 1);
    ASSERT_TRUE(component->isInterestedInDragSource(details(colour)));
    t_jdrag *d = jdrag_fromstring(colour.toRawUTF8());
    // The first action is the one dropped without Alt: make it the background's.
    ASSERT_EQ(d->actions->size(), 2u);
    if ((*d->actions)[0].argument != gensym("bgcolor"))
        std::swap((*d->actions)[0], (*d->actions)[1]);
    component->itemDropped(details(colour));
    EXPECT_EQ(bgcolor(), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    undo();
    EXPECT_EQ(bgcolor(), before);
}

TEST_F(BoxDropTest, TheDropRolesFollowTheLock) {
    auto roles = [&] {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(target, gensym("droprole"), &ac, &av);
        std::string out;
        for (t_atom_long i = 0; i < ac; ++i)
            out += std::string(i ? " " : "") + atom_getsym(av + i)->s_name;
        if (av) sysmem_freeptr(av);
        return out;
    };
    object_attr_setsym(target, gensym("droprole_unlocked"), gensym("patcher"));
    object_attr_setlong(patcher, gensym("locked"), 0);
    EXPECT_EQ(roles(), "box patcher");
    object_attr_setlong(patcher, gensym("locked"), 1);
    EXPECT_EQ(roles(), "");
}

// The locked context menu: a right click on the box in a locked view.
TEST_F(BoxDropTest, TheLockedContextMenuListsTheObjectsItemsAndHandsBackTheChoice) {
    static std::vector<std::string> shown;
    static t_atom_long choice = 0;
    jbox_dropmenuhooks().popup = [](t_jpopupmenu *menu, t_object *, t_object *) {
        shown.clear();
        juce::PopupMenu &popup = menu->menu;
        for (juce::PopupMenu::MenuItemIterator it(popup); it.next();) {
            const juce::PopupMenu::Item &item = it.getItem();
            shown.push_back(item.isSeparator
                                ? "-"
                                : (item.isEnabled ? "" : "(") + item.text.toStdString() + " " +
                                      std::to_string(item.itemID));
        }
        return choice;
    };
    set_locked(view, true);
    const juce::MouseEvent right =
        event_at(*component, {5, 5}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    // No items: no menu, and the press goes on to the object.
    shown = {"untouched"};
    component->mouseDown(right);
    component->mouseUp(right);
    EXPECT_EQ(shown, (std::vector<std::string>{"untouched"}));
    menuitems() = {"Reset", "---", "(Locked", "Randomize"};
    choice = 4;
    component->mouseDown(right);
    component->mouseUp(right);
    EXPECT_EQ(shown, (std::vector<std::string>{"Reset 1", "-", "(Locked 3", "Randomize 4"}));
    EXPECT_EQ(heard(), (std::vector<std::string>{"chose 4 after 0"}));
    heard().clear();
    choice = 0; // dismissed
    component->mouseDown(right);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(target, gensym("boxcontextmenu"), view)),
              4);
}

// The locked context menu of a box whose parameter is automated in a hosted patcher: the plug
// device's items come first, then the object's own; a choice among the first goes to the device
// by its index from 0, a later one back to the object.
TEST_F(BoxDropTest, TheLockedContextMenuPutsTheParameterItemsBeforeTheObjectsOwn) {
    static std::vector<std::string> shown;
    static t_atom_long choice = 0;
    jbox_dropmenuhooks().popup = [](t_jpopupmenu *menu, t_object *, t_object *) {
        shown.clear();
        for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();) {
            const juce::PopupMenu::Item &item = it.getItem();
            shown.push_back((item.isEnabled ? "" : "(") + item.text.toStdString() + " " +
                            std::to_string(item.itemID));
        }
        return choice;
    };
    static t_class *parambox = [] {
        t_class *c = testbox_class("boxdroptest_parambox", kTestBoxDrops);
        param_class_prepare(c);
        return c;
    }();
    ASSERT_NE(parambox, nullptr);
    t_object *box = new_classbox(patcher, "boxdroptest_parambox", 40);
    ASSERT_NE(box, nullptr);
    object_parameter_init(box, PARAM_TYPE_FLOAT);
    object_attr_setlong(box, gensym("parameter_enable"), 1);
    t_param_object *record = param_record_of(box);
    ASSERT_NE(record, nullptr);
    record->p_index = 3;
    t_object *top = object_attr_getobj(patcher, gensym("toppatcher"));
    PlugDevice device({"Show Automation", "(Map to Macro"});
    device.attach(top ? top : patcher);
    set_locked(view, true);
    BoxComponent *clicked = patchercomponent(view).getBoxComponent(box);
    ASSERT_NE(clicked, nullptr);
    const struct {
        bool parameter;
        std::vector<std::string> own;
        t_atom_long choice;
        std::vector<std::string> shown;
        std::vector<std::string> effect; // what the device, then the object, heard
    } cases[] = {
        {true, {"Reset"}, 1, {"Show Automation 1", "(Map to Macro 2", "Reset 3"}, {"action 3 0"}},
        {true,
         {"Reset"},
         3,
         {"Show Automation 1", "(Map to Macro 2", "Reset 3"},
         {"chose 3 after 2"}},
        {true, {}, 2, {"Show Automation 1", "(Map to Macro 2"}, {"action 3 1"}},
        {true, {"Reset"}, 0, {"Show Automation 1", "(Map to Macro 2", "Reset 3"}, {}},
        {false, {"Reset"}, 1, {"Reset 1"}, {"chose 1 after 0"}},
    };
    const juce::MouseEvent right =
        event_at(*clicked, {5, 5}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.parameter) + " choice " + std::to_string(c.choice));
        object_attr_setlong(box, gensym("parameter_enable"), c.parameter ? 1 : 0);
        if (c.parameter) {
            record = param_record_of(box);
            ASSERT_NE(record, nullptr);
            record->p_index = 3;
        }
        menuitems() = c.own;
        choice = c.choice;
        shown.clear();
        heard().clear();
        device.log.clear();
        clicked->mouseDown(right);
        clicked->mouseUp(right);
        EXPECT_EQ(shown, c.shown);
        std::vector<std::string> effect;
        for (const std::string &line : device.log)
            if (line.rfind("action", 0) == 0) effect.push_back(line);
        for (const std::string &line : heard())
            effect.push_back(line);
        EXPECT_EQ(effect, c.effect);
    }
}

// The open menu window of a popup, or null.
juce::Component *boxdrop_menuwindow() {
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component *c = desktop.getComponent(i);
            c && c->getName() == "menu" && c->isVisible() && c->getHeight() > 0)
            return c;
    return nullptr;
}

// Looks at the open menu, once it is there: its snapshot and its font, then dismisses it.
struct BoxDropMenuLook {
    juce::Image shot;
    float fontheight = 0;
    int tries = 0;
    void look() {
        juce::Component *menu = boxdrop_menuwindow();
        if (!menu && ++tries < 2000) {
            juce::MessageManager::callAsync([this] { look(); });
            return;
        }
        if (menu) {
            shot = menu->createComponentSnapshot(menu->getLocalBounds());
            if (auto *lf = dynamic_cast<JPopupMenuLookAndFeel *>(&menu->getLookAndFeel()))
                fontheight = lf->font.getHeight();
        }
        juce::PopupMenu::dismissAllActiveMenus();
        done = true;
    }
    bool done = false;
};

// With more than two actions a drop asks with a menu of the standard look at size 12 (light text
// on dark grey) opened at the drop; dismissing it runs none of them.
TEST_F(BoxDropTest, ThreeActionsAskWithAMenuOfTheStandardLookAndADismissalRunsNone) {
    // A drop through the component: the user interface gives the actions' menu its look.
    const juce::String colour = jdrag_colordragstring(0.25, 0.5, 0.75, 1);
    ASSERT_TRUE(component->isInterestedInDragSource(details(colour)));
    component->itemDropped(details(colour));
    undo();

    drag("thing", "attribute");
    t_jdrag *d = drags.back();
    for (const char *label : {"First %s", "Second %s", "Third %s"})
        jdrag_add(d, target, gensym("drag_jbox_message"), label, gensym("read"));
    object_method(d, gensym("setglobalcoords"), t_atom_long{300}, t_atom_long{300});
    BoxDropMenuLook seen;
    juce::MessageManager::callAsync([&seen] { seen.look(); });
    jdrag_dodrop(d, target, view, 5, 5);
    ASSERT_TRUE(run_loop_until([&seen] { return seen.done; }, 10000));
    EXPECT_TRUE(heard().empty());
    ASSERT_TRUE(seen.shot.isValid());
    EXPECT_FLOAT_EQ(seen.fontheight, 12.0f);
    // The rows are painted on the standard background, 0.3 grey, and the labels in 0.88 grey.
    const juce::Colour background(77, 77, 77), text(224, 224, 224);
    int rows = 0, letters = 0;
    for (int y = 0; y < seen.shot.getHeight(); ++y)
        for (int x = 0; x < seen.shot.getWidth(); ++x) {
            const juce::Colour c = seen.shot.getPixelAt(x, y);
            rows += c.getRed() == background.getRed() && c.getGreen() == background.getGreen() &&
                    c.getBlue() == background.getBlue();
            letters += c.getRed() >= 200 && c.getRed() <= text.getRed() + 2 &&
                       c.getRed() == c.getGreen() && c.getGreen() == c.getBlue();
        }
    const int all = seen.shot.getWidth() * seen.shot.getHeight();
    EXPECT_GT(rows, all / 2);
    EXPECT_GT(letters, 20);
}

} // namespace
