// console window: the console patcher shown in a window of its own, the data view of each of its
// views with a search field over the rows, the keys of its commands, the window's messages on
// the console window object, and the rectangle, font and column widths kept as preferences.
#include "ui/console/consolewindow.h"
#include "graphics/framepump.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "tools/toolprefs.h"
#include "ui/console/consolecommands.h"
#include "ui/console/consolemessages.h"
#include "ui/console/vekviewerbox.h"
#include "ui/dataview/dataviewcomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_symbol *cw_sym(const char *s) {
    return gensym(s);
}

// The data view of the console in one patcher view: a search field over the rows, whose Return
// selects the next row holding its text; the command keys act on this view's selection before
// the table's own keys.
class ConsoleDataView : public DataViewComponent {
  public:
    ConsoleDataView(t_jdataview *x, t_object *pv, t_object *box, t_vekviewer *viewer)
        : DataViewComponent(x, pv, box), viewer_(viewer) {
        framepump_quieteditor(search_);
        search_.setComponentID("search");
        search_.setTextToShowWhenEmpty("Search", juce::Colours::grey);
        search_.onReturnKey = [this] {
            vekviewer_find(viewer_, search_.getText().toRawUTF8(), patcherview());
        };
        search_.onEscapeKey = [this] { table().grabKeyboardFocus(); };
        addAndMakeVisible(search_);
    }

    void buildtable(t_object *pv) override {
        DataViewComponent::buildtable(pv);
        built_ = true;
        resized();
    }
    void resized() override {
        DataViewComponent::resized();
        juce::Rectangle<int> area = getLocalBounds();
        search_.setBounds(area.removeFromTop(kConsoleSearchHeight).reduced(2));
        if (built_) table().setBounds(area);
    }
    bool keyPressed(const juce::KeyPress &key, HierarchicalSection section, int row) override {
        return command(key) || DataViewComponent::keyPressed(key, section, row);
    }
    bool keyPressedWithoutItem(const juce::KeyPress &key) override {
        return command(key) || DataViewComponent::keyPressedWithoutItem(key);
    }
    juce::TextEditor &search() { return search_; }

  private:
    // The command a key runs on this view: copy, cut, select all, delete; the find key puts the
    // focus in the search field.
    bool command(const juce::KeyPress &key) {
        const bool command = key.getModifiers().isCommandDown();
        const int code = key.getKeyCode();
        const char *name = nullptr;
        if (command && code == 'C') name = "copy";
        if (command && code == 'X') name = "cut";
        if (command && code == 'A') name = "selectall";
        if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey) name = "clr";
        if (name) {
            consolecommands_runon(gensym(name), patcherview());
            return true;
        }
        if (!command || code != 'F') return false;
        search_.grabKeyboardFocus();
        search_.selectAll();
        return true;
    }

    t_vekviewer *viewer_;
    juce::TextEditor search_;
    bool built_ = false;
};

struct ConsoleUi {
    t_vekviewer *viewer = nullptr;
    ConsoleRowView rowview{};
    t_dictionary *widths = nullptr;
    t_object *patcher = nullptr; // the console window's patcher
    t_object *view = nullptr;    // its open view
};
ConsoleUi g_ui;

t_symbol *g_fontname = nullptr;
double g_fontsize = 12;
double g_rect[4] = {kConsoleRect[0], kConsoleRect[1], kConsoleRect[2], kConsoleRect[3]};
constexpr double kMinSide = 100;

// The rectangle of the open view, as it is on screen, becomes the console's rectangle.
void remember_rect() {
    if (!g_ui.view) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(g_ui.view, cw_sym("rect"), &ac, &av) == 0 && ac >= 4)
        toolprefs_setrect(g_rect, kMinSide, ac, av);
    if (av) sysmem_freeptr(av);
}

t_errcode get_rect(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    remember_rect();
    return toolprefs_getfloats(ac, av, g_rect, 4);
}

t_errcode set_rect(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    return toolprefs_setrect(g_rect, kMinSide, ac, av);
}

void apply_font() {
    if (g_ui.viewer) vekviewer_setfont(g_ui.viewer, g_fontname, g_fontsize);
}

t_errcode get_fontname(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (toolprefs_room(ac, av, 1) != 0) return VEK_ERR_GENERIC;
    atom_setsym(*av, g_fontname);
    return VEK_ERR_NONE;
}

t_errcode set_fontname(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    g_fontname = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : gensym("");
    apply_font();
    return VEK_ERR_NONE;
}

t_errcode get_fontsize(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (toolprefs_room(ac, av, 1) != 0) return VEK_ERR_GENERIC;
    atom_setlong(*av, static_cast<t_atom_long>(g_fontsize));
    return VEK_ERR_NONE;
}

t_errcode set_fontsize(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av || atom_getfloat(av) <= 0) return VEK_ERR_NONE;
    g_fontsize = atom_getfloat(av);
    apply_font();
    return VEK_ERR_NONE;
}

void define_preferences() {
    if (!g_fontname) g_fontname = gensym("Arial");
    preferences_define("vekwindow_rect", "atom", "Vek Window Location", "rect", "Windows", 0,
                       as_method(get_rect), as_method(set_rect), 0);
    preferences_define("vekwindow_fontname", "symbol", "Vek Window Font Name", "font", "Windows", 0,
                       as_method(get_fontname), as_method(set_fontname), 0);
    preferences_define("vekwindow_fontsize", "long", "Vek Window Font Size", nullptr, "Windows", 0,
                       as_method(get_fontsize), as_method(set_fontsize), 0);
}

bool quitting() {
    t_object *vek = gensym("vek")->s_thing;
    return vek && object_attr_getlong(vek, gensym("quitting")) != 0;
}

DataViewPeer *make_view(t_jdataview *x, t_object *pv, t_object *box) {
    t_object *client = jdataview_getclient(x);
    if (client && object_classname(client) == gensym("vekviewer"))
        return new ConsoleDataView(x, pv, box, reinterpret_cast<t_vekviewer *>(client));
    return dataviewcomponent_make(x, pv, box);
}

// The widths a preference file holds for the data view's columns, each a number within its
// column's limits; 0 hides a column that can be hidden. Anything else in the file is left out.
t_dictionary *usable_widths(t_jdataview *dv, t_dictionary *d) {
    t_dictionary *widths = dictionary_new();
    for (t_atom_long i = 0; widths && i < jdataview_getnumcolumns(dv); ++i) {
        t_jcolumn *col = jdataview_getnthcolumn(dv, i);
        t_atom value;
        if (dictionary_getatom(d, col->name, &value) != 0 ||
            (atom_gettype(&value) != ATOM_LONG && atom_gettype(&value) != ATOM_FLOAT))
            continue;
        double width = atom_getfloat(&value);
        if (width == 0 && col->hideable) {
            dictionary_appendlong(widths, col->name, 0);
        } else if (std::isfinite(width)) {
            width = std::clamp(width, double(col->minwidth), double(col->maxwidth));
            dictionary_appendlong(widths, col->name, static_cast<t_atom_long>(width));
        }
    }
    return widths;
}

void restore_widths(t_jdataview *dv, t_dictionary *d) {
    t_dictionary *widths = usable_widths(dv, d);
    if (widths) jdataview_restorecolumnwidths(dv, widths);
    if (widths) object_free(widths);
}

bool make_viewer(t_jvekwindow *console) {
    if (!g_fontname) g_fontname = gensym("Arial");
    g_ui.viewer = vekviewer_new(console, g_fontname, g_fontsize);
    if (!g_ui.viewer) return false;
    preferences_readdictionary(kConsolePrefFile, &g_ui.widths);
    if (g_ui.widths) restore_widths(g_ui.viewer->dv, g_ui.widths);
    // Rows made before the viewer came were shown on standard error; they join the view too.
    std::vector<t_rowid> earlier;
    for (t_atom_long i = 0; i < jvekwindow_rowcount(console); ++i)
        earlier.push_back(reinterpret_cast<t_rowid>(jvekwindow_getrow(console, i)));
    if (!earlier.empty())
        jdataview_addrows(g_ui.viewer->dv, static_cast<t_atom_long>(earlier.size()),
                          earlier.data());
    g_ui.rowview = vekviewer_rowview(g_ui.viewer);
    jvekwindow_setrowview(&g_ui.rowview);
    return true;
}

// The console window's patcher, made when there is none; the console object hears of its end.
t_object *console_patcher(t_jvekwindow *console) {
    if (g_ui.patcher) return g_ui.patcher;
    g_ui.patcher = vekviewerbox_newpatcher();
    if (g_ui.patcher) object_attach_byptr_register(console, g_ui.patcher, cw_sym("nobox"));
    return g_ui.patcher;
}

// The console window's patcher goes with its views and window; the console forgets it.
void free_patcher() {
    t_object *patcher = g_ui.patcher;
    if (!patcher) return;
    if (t_object *console = jvekwindow_console()) {
        object_detach_byptr(console, patcher);
        reinterpret_cast<t_jvekwindow *>(console)->imbedtold = 0;
    }
    g_ui.patcher = nullptr;
    g_ui.view = nullptr;
    object_free(patcher);
}

// A closed console window is only hidden (its "imbed" keeps it): it goes, so that the console
// opens anew at the rectangle and with the column widths kept when it closed or set since.
void discard_closed() {
    if (g_ui.patcher && !g_ui.view && object_attr_getobj(g_ui.patcher, cw_sym("firstview")))
        free_patcher();
}

t_object *show_console(t_jvekwindow *console) {
    // Windows are made on the message thread only; another thread's request is carried there.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        juce::MessageManager::callAsync([] { jvekwindow_get(); });
        return nullptr;
    }
    if (!g_ui.viewer && !make_viewer(console)) return nullptr;
    discard_closed();
    t_object *patcher = console_patcher(console);
    if (!patcher) return nullptr;
    if (!object_attr_getobj(patcher, cw_sym("firstview"))) {
        if (g_ui.widths) restore_widths(g_ui.viewer->dv, g_ui.widths);
        vekviewerbox_newview(patcher, nullptr);
    }
    object_method(patcher, cw_sym("vis"));
    g_ui.view = object_attr_getobj(patcher, cw_sym("firstview"));
    preferences_setchar("vekatstartup", 1);
    return g_ui.view;
}

// The open view goes: its rectangle and column widths are kept, and the console no longer opens
// at start unless the program is quitting. Answers whether it is.
void *cw_viewinvis(t_jvekwindow *x, t_object *view) {
    const bool closing = quitting();
    if (view && view == g_ui.view) {
        x->imbedtold = 0;
        remember_rect();
        consolewindow_savewidths();
        if (!closing) preferences_setchar("vekatstartup", 0);
        g_ui.view = nullptr;
    }
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(closing));
}

// The console window's patcher is being freed: the console forgets it and makes another when
// it is shown again.
void cw_patcherfreed(t_jvekwindow *x, t_object *patcher) {
    if (!g_ui.patcher || patcher != g_ui.patcher) return;
    object_detach_byptr(x, g_ui.patcher);
    g_ui.patcher = nullptr;
    g_ui.view = nullptr;
    x->imbedtold = 0;
}

const ConsoleWindowHooks kConsoleWindowHooks{cw_viewinvis, cw_patcherfreed, consolecommands_run,
                                             consolecommands_enabled};

// At quit the widths of an open console are kept, and the window goes while the toolkit runs.
void console_quittask(void *) {
    if (g_ui.view) consolewindow_savewidths();
    consolewindow_shutdown();
}

ConsoleDataView *console_dataview(t_object *view) {
    if (!g_ui.viewer || !view) return nullptr;
    return dynamic_cast<ConsoleDataView *>(jdataview_getview(g_ui.viewer->dv, view));
}

t_object *front_view() {
    t_object *app = gensym("vek")->s_thing;
    t_object *window = app ? object_attr_getobj(app, cw_sym("activewindow")) : nullptr;
    if (!window || !zgetfn(window, cw_sym("getassoc"))) return nullptr;
    return static_cast<t_object *>(object_method(window, cw_sym("getassoc")));
}

} // namespace

void consolewindow_install() {
    consolecommands_init();
    consolemessages_init();
    static bool defined = false;
    if (!defined) define_preferences();
    defined = true;
    jvekwindow_setwindowhooks(&kConsoleWindowHooks);
    jdataview_setviewmaker(make_view);
    jvekwindow_setshowhook(show_console);
    quittask_install(as_method(console_quittask), nullptr);
}

t_vekviewer *consolewindow_makeviewer() {
    if (g_ui.viewer) return g_ui.viewer;
    jvekwindow_open();
    auto *console = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    if (console) make_viewer(console);
    return g_ui.viewer;
}

void consolewindow_getfont(t_symbol **name, double *size) {
    if (!g_fontname) g_fontname = gensym("Arial");
    if (name) *name = g_fontname;
    if (size) *size = g_fontsize;
}

void consolewindow_setfont(t_symbol *name, double size) {
    if (name) g_fontname = name;
    if (size > 0) g_fontsize = size;
    apply_font();
}

void consolewindow_getrect(double rect[4]) {
    remember_rect();
    std::copy(std::begin(g_rect), std::end(g_rect), rect);
}

t_vekviewer *consolewindow_viewer() {
    return g_ui.viewer;
}

t_object *consolewindow_patcher() {
    return g_ui.patcher;
}

t_object *consolewindow_view() {
    return g_ui.view;
}

juce::Component *consolewindow_window() {
    juce::Component *frame = nullptr;
    if (g_ui.view) object_method(g_ui.view, cw_sym("getframecomponent"), &frame);
    return frame ? frame->getTopLevelComponent() : nullptr;
}

DataViewComponent *consolewindow_dataview(t_object *view) {
    return console_dataview(view ? view : g_ui.view);
}

juce::TextEditor *consolewindow_searchfield(t_object *view) {
    ConsoleDataView *dv = console_dataview(view ? view : g_ui.view);
    return dv ? &dv->search() : nullptr;
}

t_object *consolewindow_targetview() {
    t_object *front = front_view();
    return console_dataview(front) ? front : g_ui.view;
}

void consolewindow_focussearch() {
    if (!consolewindow_targetview()) jvekwindow_get();
    ConsoleDataView *dv = console_dataview(consolewindow_targetview());
    if (!dv) return;
    dv->search().grabKeyboardFocus();
    dv->search().selectAll();
}

void consolewindow_savewidths() {
    if (!g_ui.viewer) return;
    if (g_ui.widths) object_free(g_ui.widths);
    g_ui.widths = nullptr;
    jdataview_savecolumnwidths(g_ui.viewer->dv, &g_ui.widths);
    if (g_ui.widths) preferences_writedictionary(g_ui.widths, kConsolePrefFile);
}

void consolewindow_shutdown() {
    quittask_remove(as_method(console_quittask));
    jvekwindow_setrowview(nullptr);
    jvekwindow_setshowhook(nullptr);
    jvekwindow_setwindowhooks(nullptr);
    // The patcher's views let go of the data view before the viewer frees it.
    free_patcher();
    if (g_ui.viewer) object_free(g_ui.viewer);
    if (g_ui.widths) object_free(g_ui.widths);
    g_ui = ConsoleUi{};
}
