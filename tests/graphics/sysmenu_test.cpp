// Native menus in memory: item numbers from 1, the texts of appended items and how they show,
// command ids and their range, check marks, copying items, records, the application's menu bar,
// and popups answered through the seam instead of a modal menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "graphics/sysmenu.h"
#include "graphics/sysmenu_internal.h"
#include "vek.h"

namespace {

using Texts = std::vector<std::string>;

// The buffer starts as "unchanged", so a read that wrote nothing would come back as that word; the
// tests that expect "" for missing items and null menus rely on this. Its 2048 bytes hold the
// longest read-back: 511 UTF-16 units take at most 1533 bytes of UTF-8.
std::string text_of(t_sysmenu *menu, t_atom_long item) {
    char text[2048] = "unchanged";
    sysmenu_gettext(menu, item, text);
    return text;
}

// Runs up to and including the count, since items are numbered from 1; a menu that counts 0 items
// gives an empty list.
Texts texts_of(t_sysmenu *menu) {
    Texts texts;
    for (t_atom_long i = 1; i <= sysmenu_itemcount(menu); ++i)
        texts.push_back(text_of(menu, i));
    return texts;
}

// The texts go through sysmenu_appenditem and so may pass its text step. The caller must dispose
// of the menu, in most tests by wrapping the call in keep().
t_sysmenu *menu_of(std::initializer_list<const char *> texts, short id = 1) {
    t_sysmenu *menu = sysmenu_new(id, "Menu");
    for (const char *text : texts)
        sysmenu_appenditem(menu, text);
    return menu;
}

// A line per item of a toolkit popup: text, then "+" enabled or "-" disabled, "x" ticked, and
// the submenu's lines indented; separators as "---".
void describe(const juce::PopupMenu &popup, const std::string &indent, Texts &out) {
    // This iterator stays on one level; submenus are entered by the recursion below, which adds
    // the indent. A recursive iterator here would list their items a second time.
    for (juce::PopupMenu::MenuItemIterator it(popup); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.isSeparator) {
            out.push_back(indent + "---");
            continue;
        }
        out.push_back(indent + item.text.toStdString() + (item.isEnabled ? " +" : " -") +
                      (item.isTicked ? "x" : ""));
        if (item.subMenu) describe(*item.subMenu, indent + "  ", out);
    }
}

// Fills the popup directly, without the popup handler, so PopupAnswer::seen keeps what the last
// answered popup left there. The collected ids are not looked at.
Texts shown(t_sysmenu *menu) {
    juce::PopupMenu popup;
    std::vector<t_atom_long> ids;
    sysmenu_fillpopup(menu, popup, ids);
    Texts out;
    describe(popup, "", out);
    return out;
}

// The popup seam: records what was shown and where, and picks the item of a given text.
struct PopupAnswer {
    // Static because the handler is a plain function with no context argument. A test sets pick
    // before it opens a popup, then reads seen and where.
    static inline std::string pick;
    static inline Texts seen;
    static inline juce::Point<int> where;

    static int answer(juce::PopupMenu &popup, juce::Point<int> at) {
        where = at;
        // describe appends, so without this the rows of an earlier popup would stay in front of
        // the new ones.
        seen.clear();
        describe(popup, "", seen);
        return find(popup);
    }

    // Searches submenus too and takes the first item whose text matches, enabled or not, so a test
    // can pick a disabled row. With no match it returns 0, which is also what a toolkit menu
    // returns when dismissed.
    static int find(const juce::PopupMenu &popup) {
        for (juce::PopupMenu::MenuItemIterator it(popup, true); it.next();)
            if (it.getItem().text.toStdString() == pick) return it.getItem().itemID;
        return 0;
    }
};

// The popup handler, the menu finder, the menu bar and its default outlive a single test. The
// fixture saves or resets them around each one, so that tests don't depend on their order.
class Sysmenu : public ::testing::Test {
  protected:
    void SetUp() override {
        PopupAnswer::pick.clear();
        // Each setter returns the function it replaces, which TearDown puts back.
        apphandler = sysmenu_setpopuphandler(PopupAnswer::answer);
        appfinder = sysmenu_setmenufinder(nullptr);
    }
    void TearDown() override {
        sysmenu_setpopuphandler(apphandler);
        sysmenu_setmenufinder(appfinder);
        // The default and the bar's items are dropped before the menus are disposed, because tests
        // use kept menus for both.
        sysmenu_setdefaultmenubar(nullptr);
        sysmenu_clearmenubar();
        for (t_sysmenu *menu : made)
            sysmenu_dispose(menu);
    }
    // Returns its argument so that it can wrap a creating call. A menu that a test disposes or
    // destroys itself is not passed here, as TearDown would dispose of it again.
    t_sysmenu *keep(t_sysmenu *menu) {
        made.push_back(menu);
        return menu;
    }
    std::vector<t_sysmenu *> made;
    t_sysmenu_popuphandler apphandler = nullptr;
    t_sysmenu_menufinder appfinder = nullptr;
};

} // namespace

TEST_F(Sysmenu, AppendedTextsAreRawOrPassTheTextStep) {
    struct Case {
        const char *text;
        const char *stored; // what sysmenu_gettext reads back
        const char *shows;  // what the popup shows
        bool raw;
    };
    // The raw rows end in a slash and a letter and are stored as given, so the single & of
    // "&Raw/R" is not shown. "3/4" ends in a digit and "a/" has nothing after its slash, so both
    // take the text step, which doubles each & to make it show as one. A byte that is not UTF-8
    // becomes U+FFFD, the bytes ef bf bd.
    const Case cases[] = {
        {"Save & Close", "Save && Close", "Save & Close", false},
        {"Open/O", "Open/O", "Open/O", true},
        {"3/4", "3/4", "3/4", false},
        {"/x", "/x", "/x", true},
        {"a/", "a/", "a/", false},
        {"x", "x", "x", false},
        {"&", "&&", "&", false},
        {"&Raw/R", "&Raw/R", "Raw/R", true},
        {"", "", "", false},
        {"caf\xc3\xa9 & th\xc3\xa9", "caf\xc3\xa9 && th\xc3\xa9", "caf\xc3\xa9 & th\xc3\xa9",
         false},
        {"bad \xff byte", "bad \xef\xbf\xbd byte", "bad \xef\xbf\xbd byte", false},
    };
    for (const Case &k : cases) {
        t_sysmenu *menu = keep(menu_of({k.text}));
        ASSERT_EQ(sysmenu_itemcount(menu), 1) << k.text;
        EXPECT_EQ(text_of(menu, 1), k.stored) << k.text;
        EXPECT_EQ(sysmenu_displaytext(menu, 1).toStdString(), k.shows) << k.text;
        EXPECT_EQ(menu->items[0].raw, k.raw) << k.text;
    }
}

TEST_F(Sysmenu, TextsAreBoundedWithoutSplittingAPairOrACharacter) {
    t_sysmenu *menu = keep(menu_of({"x"}));
    // Doubled, 300 ampersands would be 600 characters. The stored text stops at 510, an even
    // number, so the last && stays whole.
    sysmenu_settext(menu, 1, std::string(300, '&').c_str());
    EXPECT_EQ(text_of(menu, 1), std::string(510, '&'));
    // The accented letter takes two bytes, which would make 512 in all. It is dropped whole and
    // not cut after its first byte.
    sysmenu_settext(menu, 1, (std::string(510, 'a') + "\xc3\xa9").c_str());
    EXPECT_EQ(text_of(menu, 1), std::string(510, 'a'));
    // A raw text is not bounded when stored; it is read back as at most 511 UTF-16 units, never
    // half a surrogate pair.
    sysmenu_appendrawitem(menu, std::string(600, 'b').c_str());
    EXPECT_EQ(text_of(menu, 2), std::string(511, 'b'));
    std::string faces;
    // Each face is four bytes of UTF-8 but two UTF-16 units, so 511 units hold 255 whole faces, or
    // 1020 bytes, and the odd unit stays unused.
    for (int i = 0; i < 300; ++i)
        faces += "\xf0\x9f\x98\x80";
    sysmenu_appendrawitem(menu, faces.c_str());
    EXPECT_EQ(text_of(menu, 3), faces.substr(0, 255 * 4));
}

TEST_F(Sysmenu, ItemsAreNumberedFromOne) {
    t_sysmenu *menu = keep(menu_of({"first", "second"}));
    sysmenu_checkitem(menu, 1, 1);
    sysmenu_setitem(menu, 2, 0);
    // Items 0 and 3 lie just outside the two that exist, and the marks shown below are unaffected
    // by them.
    sysmenu_checkitem(menu, 0, 1);
    sysmenu_checkitem(menu, 3, 1);
    EXPECT_EQ(shown(menu), (Texts{"first +x", "second -"}));
    // Starts at -1 so that a written 0 can be told from a flag that was left alone.
    t_atom_long flag = -1;
    EXPECT_EQ(sysmenu_getcheck(menu, 1, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(sysmenu_getcheck(menu, 2, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(sysmenu_getcheck(menu, 9, nullptr), 0);
    sysmenu_deleteitem(menu, 1);
    EXPECT_EQ(texts_of(menu), (Texts{"second"}));
    // "second" has moved up to number 1, so 0 and 2 are both out of range and delete nothing.
    sysmenu_deleteitem(menu, 0);
    sysmenu_deleteitem(menu, 2);
    EXPECT_EQ(texts_of(menu), (Texts{"second"}));
    EXPECT_EQ(text_of(menu, 2), "");
}

TEST_F(Sysmenu, CommandIdsAreSixteenBits) {
    struct Case {
        t_atom_long id;
        t_atom_long chosen; // what the popup answers for the item afterwards
        bool error;
    };
    // 65535 is the largest id that fits 16 bits and 65536 the first that does not. Cut to 16 bits,
    // 70000 would become 4464; the expected 7 shows that it is refused instead.
    const Case cases[] = {{70000, 7, true},      {65536, 7, true}, {-1, 7, true},
                          {65535, 65535, false}, {0, 0, false},    {12, 12, false}};
    for (const Case &k : cases) {
        t_sysmenu *menu = keep(menu_of({"item"}));
        // A valid id is set first, so that a refused one can be seen to leave it in place.
        sysmenu_cmdid_set(menu, 1, 7);
        ConsoleCapture capture;
        sysmenu_cmdid_set(menu, 1, k.id);
        EXPECT_EQ(capture.texts(), k.error ? Texts{"sysmenu_cmdid_set: id out of range"} : Texts{})
            << k.id;
        PopupAnswer::pick = "item";
        EXPECT_EQ(sysmenu_cmdid_popup(menu, 40, 30), k.chosen) << k.id;
    }
}

TEST_F(Sysmenu, PopupShowsTheMenuAtThePointAndAnswersTheChosenId) {
    t_sysmenu *menu = keep(menu_of({"New", "Open/O"}));
    t_sysmenu *sub = keep(menu_of({"Recent & Old"}, 2));
    sysmenu_appendseparator(menu);
    sysmenu_appenditem(menu, "More");
    // A separator counts as an item: New is 1, Open/O is 2, the separator 3 and More 4.
    sysmenu_assignsubmenu(menu, 4, sub);
    sysmenu_cmdid_set(menu, 1, 101);
    sysmenu_cmdid_set(menu, 2, 102);
    sysmenu_cmdid_set(sub, 1, 201);
    sysmenu_checkitem(menu, 2, 1);
    sysmenu_setitem(sub, 1, 0);
    PopupAnswer::pick = "Open/O";
    EXPECT_EQ(sysmenu_cmdid_popup(menu, 200, 100), 102);
    // sysmenu_cmdid_popup takes the vertical position first, so 200, 100 arrives as x 100, y 200.
    EXPECT_EQ(PopupAnswer::where, juce::Point<int>(100, 200));
    EXPECT_EQ(PopupAnswer::seen,
              (Texts{"New +", "Open/O +x", "---", "More +", "  Recent & Old -"}));
    PopupAnswer::pick = "Recent & Old";
    EXPECT_EQ(sysmenu_cmdid_popup(menu, 0, 0), 201);
    PopupAnswer::pick = "nothing";
    EXPECT_EQ(sysmenu_cmdid_popup(menu, 0, 0), 0);
    EXPECT_EQ(sysmenu_cmdid_popup(nullptr, 0, 0), 0);
}

TEST_F(Sysmenu, MenusHungInsideThemselvesShowOnce) {
    t_sysmenu *menu = keep(menu_of({"loop", "leaf"}));
    // The item that holds its own menu is listed without a submenu; following it would not end.
    sysmenu_assignsubmenu(menu, 1, menu);
    EXPECT_EQ(shown(menu), (Texts{"loop +", "leaf +"}));
    t_sysmenu *inner = keep(menu_of({"back"}));
    sysmenu_assignsubmenu(menu, 2, inner);
    // Now the loop takes two steps, menu to inner and back to menu. The inner menu is shown under
    // "leaf", but its "back" item does not open the outer menu again.
    sysmenu_assignsubmenu(inner, 1, menu);
    EXPECT_EQ(shown(menu), (Texts{"loop +", "leaf +", "  back +"}));
}

TEST_F(Sysmenu, CopyItemsCopiesTheTextsThatExist) {
    struct Case {
        t_atom_long first, count, position;
        Texts result;
    };
    // The position is the number of target items that stay in front of the copies: 1 puts a and b
    // between X and Y, and 9, past the end, appends. A count that is too large stops at the last
    // source item, so 3 and 10 give c, d, e. A first item of 0 or 6, or a count of 0 or less,
    // copies nothing.
    const Case cases[] = {
        {3, 10, 0, {"c", "d", "e", "X", "Y"}},
        {1, 2, 1, {"X", "a", "b", "Y"}},
        {5, 1, 2, {"X", "Y", "e"}},
        {2, 2, 9, {"X", "Y", "b", "c"}},
        {6, 3, 0, {"X", "Y"}},
        {0, 3, 0, {"X", "Y"}},
        {1, 0, 0, {"X", "Y"}},
        {1, -2, 0, {"X", "Y"}},
    };
    for (const Case &k : cases) {
        t_sysmenu *src = keep(menu_of({"a", "b", "c", "d", "e"}));
        t_sysmenu *dst = keep(menu_of({"X", "Y"}));
        sysmenu_copyitems(src, k.first, k.count, dst, k.position);
        EXPECT_EQ(texts_of(dst), k.result) << k.first << " " << k.count << " " << k.position;
    }
}

TEST_F(Sysmenu, CopyItemsTakesOnlyTheTexts) {
    t_sysmenu *src = keep(menu_of({"a"}));
    t_sysmenu *sub = keep(menu_of({"s"}));
    sysmenu_cmdid_set(src, 1, 5);
    sysmenu_checkitem(src, 1, 1);
    sysmenu_setitem(src, 1, 0);
    sysmenu_assignsubmenu(src, 1, sub);
    t_sysmenu *dst = keep(menu_of({}));
    sysmenu_copyitems(src, 1, 1, dst, 0);
    EXPECT_EQ(shown(dst), (Texts{"a +"}));
    // Source and target may be the same menu; the copy lands after item 1.
    sysmenu_copyitems(src, 1, 1, src, 1);
    EXPECT_EQ(texts_of(src), (Texts{"a", "a"}));
    // Copying every item keeps ids, marks and submenus, also into the same menu.
    sysmenu_copymenuitems(src, src);
    EXPECT_EQ(shown(src), (Texts{"a -x", "  s +", "a +", "a -x", "  s +", "a +"}));
}

TEST_F(Sysmenu, RecordsHoldIdTitleAndReference) {
    t_sysmenu *menu = keep(sysmenu_new(-3, "File"));
    EXPECT_EQ(sysmenu_getid(menu), -3);
    char title[256] = "";
    sysmenu_gettitle(menu, title);
    EXPECT_STREQ(title, "File");
    t_sysmenu_data *data = nullptr;
    EXPECT_EQ(sysmenu_getmenudata(menu, &data), 0);
    EXPECT_EQ(sysmenu_setreference(menu, 99, 1234), data);
    EXPECT_EQ(data->reference, 1234);
    sysmenu_deletemh(menu);
    // Still -3: neither the 99 passed above nor sysmenu_deletemh changes the id, and the menu
    // stays usable.
    EXPECT_EQ(sysmenu_getid(menu), -3);

    t_sysmenu *bar = keep(sysmenu_newbar());
    EXPECT_EQ(sysmenu_getid(bar), 0);
    // A bar has no record. data still points to the record of the first menu here, so the null
    // check below shows that the failing call resets it.
    EXPECT_EQ(sysmenu_getmenudata(bar, &data), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(sysmenu_setreference(bar, 0, 1), nullptr);

    t_sysmenu *longtitle = keep(sysmenu_new(1, std::string(300, 't').c_str()));
    char copy[300] = "";
    sysmenu_gettitle(longtitle, copy);
    // Titles are cut to 255 characters, which with the terminator fill a 256-byte buffer such as
    // the one above.
    EXPECT_EQ(std::string(copy), std::string(255, 't'));
}

TEST_F(Sysmenu, DestroyedAndNullMenusFailQuietly) {
    // sub and gone are not kept, because the test disposes of them itself. The parent still has
    // its item afterwards, shown without a submenu.
    t_sysmenu *sub = sysmenu_new(2, "Sub");
    t_sysmenu *parent = keep(menu_of({"holder"}));
    sysmenu_assignsubmenu(parent, 1, sub);
    t_sysmenu *gone = menu_of({"x"});
    sysmenu_dispose(gone);
    sysmenu_dispose(sub);
    EXPECT_EQ(shown(parent), (Texts{"holder +"}));
    ConsoleCapture capture;
    // gone still holds its old address, and every call is expected to treat it just like null: no
    // console message, and 0 or an empty text as the answer.
    for (t_sysmenu *menu : {gone, static_cast<t_sysmenu *>(nullptr)}) {
        sysmenu_appenditem(menu, "a");
        sysmenu_appendrawitem(menu, "a");
        sysmenu_appendseparator(menu);
        sysmenu_settext(menu, 1, "a");
        sysmenu_checkitem(menu, 1, 1);
        sysmenu_deleteallitems(menu);
        sysmenu_insert(menu, 0);
        sysmenu_dispose(menu);
        sysmenu_destroymenu(menu);
        EXPECT_EQ(sysmenu_itemcount(menu), 0);
        EXPECT_EQ(sysmenu_getid(menu), 0);
        EXPECT_EQ(sysmenu_cmdid_popup(menu, 0, 0), 0);
        EXPECT_EQ(text_of(menu, 1), "");
    }
    EXPECT_EQ(capture.texts(), Texts{});
    // Neither sysmenu_insert call in the loop may have added an item to the application's bar.
    EXPECT_EQ(sysmenu_itemcount(sysmenu_getmenubar()), 0);
}

TEST_F(Sysmenu, SettingTheTextOfAMissingItemPostsTheError) {
    t_sysmenu *menu = keep(menu_of({"a"}));
    ConsoleCapture capture;
    // The menu has one item, so 2 is missing: the text is not appended, and the existing item
    // keeps its own.
    sysmenu_settext(menu, 2, "b");
    EXPECT_EQ(capture.texts(), Texts{"sysmenu_processitemtext: error 22 from SetMenuItemInfo"});
    EXPECT_EQ(texts_of(menu), Texts{"a"});
}

TEST_F(Sysmenu, DeletingItemsKeepsTheirSubmenus) {
    t_sysmenu *sub = keep(menu_of({"s"}));
    t_sysmenu *menu = keep(menu_of({"a", "b"}));
    sysmenu_assignsubmenu(menu, 1, sub);
    sysmenu_deleteitem(menu, 1);
    EXPECT_EQ(texts_of(sub), Texts{"s"});
    // After the deletion "b" is item 1, so the submenu is hung there before everything is deleted.
    sysmenu_assignsubmenu(menu, 1, sub);
    sysmenu_deleteallitems(menu);
    EXPECT_EQ(sysmenu_itemcount(menu), 0);
    EXPECT_EQ(texts_of(sub), Texts{"s"});
    t_sysmenu *held = menu_of({"h"});
    sysmenu_appenditem(held, "with sub");
    sysmenu_assignsubmenu(held, 2, sub);
    sysmenu_destroymenu(held);
    EXPECT_EQ(texts_of(sub), Texts{"s"});
}

TEST_F(Sysmenu, InsertingIntoTheMenuBarFollowsTheIdBefore) {
    t_sysmenu *bar = sysmenu_getmenubar();
    ASSERT_NE(bar, nullptr);
    t_sysmenu *file = keep(sysmenu_new(10, "File"));
    t_sysmenu *edit = keep(sysmenu_new(20, "Edit & Go"));
    t_sysmenu *help = keep(sysmenu_new(30, "Help"));
    sysmenu_insert(file, 0);
    // An id of 0 appends, so the bar is now File, Help. The 30 below puts Edit in front of Help,
    // and the insert with -1 adds nothing.
    sysmenu_insert(help, 0);
    sysmenu_insert(edit, 30);
    sysmenu_insert(edit, -1);
    EXPECT_EQ(texts_of(bar), (Texts{"File", "Edit & Go", "Help"}));
    EXPECT_EQ(sysmenu_getsubmenu(bar, 2), edit);
    // No menu in the bar has the id 99, so the new one goes to the end.
    sysmenu_insert(keep(sysmenu_new(40, "Late")), 99);
    EXPECT_EQ(texts_of(bar).back(), "Late");
    sysmenu_clearmenubar();
    EXPECT_EQ(sysmenu_itemcount(bar), 0);
}

TEST_F(Sysmenu, TheMenuBarIsRestoredFromTheSavedDefault) {
    t_sysmenu *bar = sysmenu_getmenubar();
    sysmenu_insert(keep(sysmenu_new(1, "Own")), 0);
    // No default has been set yet, so restoring leaves the bar as it is.
    sysmenu_restoremenubar();
    EXPECT_EQ(texts_of(bar), Texts{"Own"});
    t_sysmenu *saved = keep(sysmenu_newbar());
    // The saved bar gets its own items, so clearing the real bar afterwards does not empty it. The
    // last check shows that restoring copies from it too, and it can serve again.
    sysmenu_copymenuitems(bar, saved);
    sysmenu_setdefaultmenubar(saved);
    EXPECT_EQ(sysmenu_getdefaultmenubar(), saved);
    sysmenu_clearmenubar();
    sysmenu_insert(keep(sysmenu_new(2, "Custom")), 0);
    sysmenu_restoremenubar();
    EXPECT_EQ(texts_of(bar), Texts{"Own"});
    EXPECT_EQ(texts_of(saved), Texts{"Own"});
}

TEST_F(Sysmenu, HelpMenuComesFromTheInterfaceMenus) {
    t_sysmenu *menu = nullptr;
    EXPECT_EQ(sysmenu_gethelp(&menu), -1);
    EXPECT_EQ(menu, nullptr);
    // Static because a lambda converts to a plain function pointer only if it captures nothing, so
    // it can't reach ordinary locals.
    static t_sysmenu *help = nullptr;
    static std::string asked;
    help = keep(sysmenu_new(5, "Help"));
    sysmenu_setmenufinder([](const char *name) -> t_sysmenu * {
        asked = name;
        return help;
    });
    EXPECT_EQ(sysmenu_gethelp(&menu), 0);
    EXPECT_EQ(menu, help);
    EXPECT_EQ(asked, "helpmenu");
}

TEST_F(Sysmenu, CallsThisPlatformLacksPostTheirErrors) {
    ConsoleCapture capture;
    EXPECT_EQ(sysmenu_menufromid(3), 0);
    EXPECT_EQ(sysmenu_popup(3), 0);
    EXPECT_EQ(capture.texts(), (Texts{"sysmenu_menufromid: not implemented on windows yet",
                                      "sysmenu_popup: not supported on windows"}));
}
