// Menu bars: the program's full menu set (ten menus of 20 to 29 items, three submenus of eight
// items in each) as native menus. BM_WindowedMenuBarRefresh rebuilds the menu bars of two
// program windows, as when the front window changes (each copies the application's bar, fits it
// to its width and updates its in-window menu bar); it needs a windowed start and a display, as
// the other "BM_Windowed" benchmarks. BM_MenuBarPopups builds the toolkit's popups of every menu
// from the native menus, beside BM_MenuBarPopupsDirect, which builds the same popups directly.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "bench/bench_windowed.h"
#include "tests/ui/jwind_test_support.h"
#include "graphics/sysmenu.h"
#include "vek.h"

namespace {

constexpr int kMenus = 10;
constexpr int kSubmenus = 3;
constexpr int kSubmenuItems = 8;

int items_of(int menu) {
    return 20 + menu;
}

std::string item_text(int menu, int item) {
    return "Command " + std::to_string(item) + " of menu " + std::to_string(menu);
}

// The set, made once into the application's menu bar.
struct MenuSet {
    std::vector<t_sysmenu *> menus;
    MenuSet() {
        short id = 1;
        for (int m = 0; m < kMenus; ++m) {
            t_sysmenu *menu = sysmenu_new(id++, ("Menu " + std::to_string(m)).c_str());
            for (int i = 0; i < items_of(m); ++i) {
                sysmenu_appenditem(menu, item_text(m, i).c_str());
                sysmenu_cmdid_set(menu, i + 1, 100 * m + i + 1);
                if (i % 7 == 6) sysmenu_appendseparator(menu);
            }
            for (int s = 0; s < kSubmenus; ++s) {
                t_sysmenu *sub = sysmenu_new(id++, "Sub");
                for (int i = 0; i < kSubmenuItems; ++i)
                    sysmenu_appenditem(sub, item_text(m * 10 + s, i).c_str());
                sysmenu_assignsubmenu(menu, s + 1, sub);
            }
            sysmenu_checkitem(menu, 4, 1);
            sysmenu_insert(menu, 0);
            menus.push_back(menu);
        }
    }
};

const MenuSet &menu_set() {
    static const MenuSet set;
    return set;
}

void BM_WindowedMenuBarRefresh(benchmark::State &state) {
    if (!bench_windowed() || !juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
        state.SkipWithError("needs VEK_BENCH_WINDOWED=1 and a display (scripts/with-xvfb.sh)");
        return;
    }
    menu_set();
    std::vector<TestOwner *> owners;
    std::vector<t_object *> windows;
    for (double width : {1200.0, 700.0}) {
        owners.push_back(testowner_new(true, 0, 0, width, 500, "bench"));
        windows.push_back(testowner_window(owners.back()));
        object_method(windows.back(), gensym("vis"));
    }
    for (auto _ : state)
        sysmenu_refreshmenubars();
    for (t_object *w : windows)
        object_free(w);
    for (TestOwner *o : owners)
        testowner_free(o);
}
BENCHMARK(BM_WindowedMenuBarRefresh)->Unit(benchmark::kMicrosecond);

void BM_MenuBarPopups(benchmark::State &state) {
    const MenuSet &set = menu_set();
    for (auto _ : state) {
        for (t_sysmenu *menu : set.menus) {
            juce::PopupMenu popup;
            std::vector<t_atom_long> ids;
            sysmenu_fillpopup(menu, popup, ids);
            benchmark::DoNotOptimize(popup.getNumItems());
        }
    }
}
BENCHMARK(BM_MenuBarPopups)->Unit(benchmark::kMicrosecond);

juce::PopupMenu direct_menu(int m) {
    juce::PopupMenu popup;
    for (int i = 0; i < items_of(m); ++i) {
        juce::PopupMenu::Item item(juce::String(item_text(m, i)));
        item.itemID = 100 * m + i + 1;
        item.isTicked = i == 3;
        if (i < kSubmenus) {
            auto sub = std::make_unique<juce::PopupMenu>();
            for (int k = 0; k < kSubmenuItems; ++k)
                sub->addItem(k + 1, juce::String(item_text(m * 10 + i, k)));
            item.subMenu = std::move(sub);
        }
        popup.addItem(std::move(item));
        if (i % 7 == 6) popup.addSeparator();
    }
    return popup;
}

void BM_MenuBarPopupsDirect(benchmark::State &state) {
    for (auto _ : state) {
        for (int m = 0; m < kMenus; ++m) {
            juce::PopupMenu popup = direct_menu(m);
            benchmark::DoNotOptimize(popup.getNumItems());
        }
    }
}
BENCHMARK(BM_MenuBarPopupsDirect)->Unit(benchmark::kMicrosecond);

} // namespace
