// console window: the desktop window of the console, its data view painted in the rows' kind
// colours, the keys of its commands, and the column widths kept in the preference file.
#include "ui/console/consolewindow.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "runtime/host/nativecall.h"
#include "tools/console.h"
#include "tools/toolprefs.h"
#include "ui/console/consolecommands.h"
#include "ui/console/consolepanel.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/placement/windowplacement.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// The data view of the console: its command keys act on the selection before the table's own.
class ConsoleDataView : public DataViewComponent {
  public:
    ConsoleDataView(t_jdataview *x, t_object *pv, t_object *box, t_vekviewer *viewer)
        : DataViewComponent(x, pv, box), viewer_(viewer) {}

    bool keyPressed(const juce::KeyPress &key, HierarchicalSection section, int row) override {
        return command(key) || DataViewComponent::keyPressed(key, section, row);
    }
    bool keyPressedWithoutItem(const juce::KeyPress &key) override {
        return command(key) || DataViewComponent::keyPressedWithoutItem(key);
    }

  private:
    bool command(const juce::KeyPress &key) {
        bool command = key.getModifiers().isCommandDown();
        if (command && key.getKeyCode() == 'C') {
            juce::SystemClipboard::copyTextToClipboard(vekviewer_selectedtext(viewer_));
        } else if (command && key.getKeyCode() == 'X') {
            juce::SystemClipboard::copyTextToClipboard(vekviewer_selectedtext(viewer_));
            vekviewer_deleteselected(viewer_);
        } else if (command && key.getKeyCode() == 'A') {
            selectall();
        } else if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey) {
            vekviewer_deleteselected(viewer_);
        } else {
            return false;
        }
        return true;
    }

    t_vekviewer *viewer_;
};

class ConsoleWindow : public juce::DocumentWindow {
  public:
    ConsoleWindow()
        : juce::DocumentWindow("Vek Runtime",
                               juce::Colour::fromFloatRGBA(0.999f, 0.999f, 0.999f, 1),
                               juce::DocumentWindow::allButtons) {
        setUsingNativeTitleBar(true);
        setResizable(true, false);
    }
    void closeButtonPressed() override;
};

struct ConsoleUi {
    t_vekviewer *viewer = nullptr;
    DataViewPeer *peer = nullptr; // owned: the data view only lists it
    ConsoleRowView rowview{};
    std::unique_ptr<ConsoleWindow> window;
    std::unique_ptr<ConsolePanel> panel;
    t_dictionary *widths = nullptr;
};
ConsoleUi g_ui;

t_symbol *g_fontname = nullptr;
double g_fontsize = 12;
double g_rect[4] = {kConsoleRect[0], kConsoleRect[1], kConsoleRect[2], kConsoleRect[3]};
constexpr double kMinSide = 100;

// The rectangle of the open window, as it is on screen, becomes the console's rectangle.
void remember_rect() {
    if (g_ui.window && g_ui.window->isVisible()) windowplacement_getrect(*g_ui.window, g_rect);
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

void ConsoleWindow::closeButtonPressed() {
    consolewindow_savewidths();
    remember_rect();
    setVisible(false);
    if (!quitting()) preferences_setchar("vekatstartup", 0);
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

bool make_ui(t_jvekwindow *console) {
    if (!g_fontname) g_fontname = gensym("Arial");
    g_ui.viewer = vekviewer_new(console, g_fontname, g_fontsize);
    if (!g_ui.viewer) return false;
    preferences_readdictionary(kConsolePrefFile, &g_ui.widths);
    if (g_ui.widths) restore_widths(g_ui.viewer->dv, g_ui.widths);
    jdataview_patchervis(g_ui.viewer->dv, &console->ob, nullptr);
    g_ui.peer = jdataview_getview(g_ui.viewer->dv, nullptr);
    g_ui.window = std::make_unique<ConsoleWindow>();
    g_ui.panel = std::make_unique<ConsolePanel>(
        g_ui.peer ? static_cast<juce::Component *>(g_ui.peer->component()) : nullptr);
    g_ui.window->setContentNonOwned(g_ui.panel.get(), false);
    // Rows made before the window came were shown on standard error; they join the view too.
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

t_object *show_console(t_jvekwindow *console) {
    // Windows are made on the message thread only; another thread's request is carried there.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        juce::MessageManager::callAsync([] { jvekwindow_get(); });
        return nullptr;
    }
    if (!g_ui.viewer && !make_ui(console)) return nullptr;
    if (!g_ui.window->isVisible())
        windowplacement_open(*g_ui.window, windowplacement_fromdoubles(g_rect));
    g_ui.window->setVisible(true);
    g_ui.window->toFront(false);
    preferences_setchar("vekatstartup", 1);
    return &g_ui.viewer->ob;
}

// At quit the widths of an open console are kept, and the window goes while the toolkit runs.
void console_quittask(void *) {
    if (g_ui.window && g_ui.window->isVisible()) consolewindow_savewidths();
    consolewindow_shutdown();
}

} // namespace

void consolewindow_install() {
    consolecommands_init();
    static bool defined = false;
    if (!defined) define_preferences();
    defined = true;
    jdataview_setviewmaker(make_view);
    jvekwindow_setshowhook(show_console);
    quittask_install(as_method(console_quittask), nullptr);
}

t_vekviewer *consolewindow_makeviewer() {
    if (g_ui.viewer) return g_ui.viewer;
    jvekwindow_open();
    auto *console = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    if (console) make_ui(console);
    return g_ui.viewer;
}

void consolewindow_getrect(double rect[4]) {
    remember_rect();
    std::copy(std::begin(g_rect), std::end(g_rect), rect);
}

t_vekviewer *consolewindow_viewer() {
    return g_ui.viewer;
}

juce::DocumentWindow *consolewindow_window() {
    return g_ui.window.get();
}

ConsolePanel *consolewindow_panel() {
    return g_ui.panel.get();
}

void consolewindow_focussearch() {
    jvekwindow_get();
    if (g_ui.panel) g_ui.panel->focusSearch();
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
    if (g_ui.viewer) {
        if (g_ui.window) g_ui.window->clearContentComponent();
        // The view listens to the panel it was attached in: it lets go before the panel goes.
        jdataview_patcherinvis(g_ui.viewer->dv, jvekwindow_console());
        g_ui.panel.reset();
    }
    g_ui.window.reset();
    delete g_ui.peer;
    if (g_ui.viewer) object_free(g_ui.viewer);
    if (g_ui.widths) object_free(g_ui.widths);
    g_ui = ConsoleUi{};
}
