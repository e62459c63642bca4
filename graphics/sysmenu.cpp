// sysmenu: native menus kept in memory: their records, items, texts, check marks and command
// ids. Items are numbered from 1; calls on a null or destroyed menu do nothing.
#include "graphics/sysmenu.h"
#include "graphics/sysmenu_internal.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "runtime/host/text.h"
#include "vek_charset.h"
#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

// The longest item text after its ampersands are doubled, in bytes, and the longest text read
// back, in UTF-16 units.
constexpr size_t kItemTextMax = 511;
constexpr size_t kReadTextMax = 511;
// A title is copied to at most this many bytes, so that sysmenu_gettitle's buffer is bounded.
constexpr size_t kTitleMax = 255;
constexpr t_atom_long kCmdidMax = 65535;
// What a text step answers for an item that does not exist.
constexpr int kNoItem = EINVAL;

// A lookup compares addresses only, so a pointer to a destroyed menu can be tested without reading
// its memory. sysmenu_make adds to the set and sysmenu_unmake takes out.
std::unordered_set<t_sysmenu *> &live_menus() {
    static std::unordered_set<t_sysmenu *> menus;
    return menus;
}

// A stray continuation byte (0x80 to 0xBF) counts as one, so a loop stepping by this length still
// moves on.
size_t char_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return lead >= 0xC0 ? 2 : 1;
}

// Every "&" doubled, cut to the item text limit without splitting a pair or a character.
std::string doubled_ampersands(const char *text) {
    std::string out;
    for (const char *p = text; *p;) {
        const bool ampersand = *p == '&';
        // A character cut short by the end of the text counts only the bytes before the
        // terminator, so p cannot step past it.
        const size_t n = ampersand ? 1 : strnlen(p, char_length(static_cast<unsigned char>(*p)));
        // With 510 bytes stored, an ampersand would make 512 and ends the copy, while a one-byte
        // character still fits as the 511th.
        if (out.size() + (ampersand ? 2 : n) > kItemTextMax) break;
        out.append(ampersand ? "&&" : p, ampersand ? 2 : n);
        p += n;
    }
    return out;
}

// Answers null when either allocation fails, with nothing left allocated. The record and its title
// copy go back together through free_record.
t_sysmenu_data *new_record(short id, const char *title) {
    auto *data = static_cast<t_sysmenu_data *>(sysmem_newptrclear(sizeof(t_sysmenu_data)));
    if (!data) return nullptr;
    const std::string copy = text_bounded(title, kTitleMax);
    data->title = static_cast<char *>(sysmem_newptr(copy.size() + 1));
    if (!data->title) {
        sysmem_freeptr(data);
        return nullptr;
    }
    std::memcpy(data->title, copy.c_str(), copy.size() + 1);
    data->id = id;
    return data;
}

void free_record(t_sysmenu_data *data) {
    if (!data) return;
    sysmem_freeptr(data->title);
    sysmem_freeptr(data);
}

// A position past the end appends: 5 in a menu of three items becomes 3.
void insert_item(t_sysmenu *menu, size_t at, t_sysmenu_item item) {
    if (at > menu->items.size()) at = menu->items.size();
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

} // namespace

t_sysmenu *sysmenu_live(t_sysmenu *menu) {
    return menu && live_menus().count(menu) ? menu : nullptr;
}

// The pointer leads into the menu's vector, so it must not be used after items are added to or
// removed from that menu.
t_sysmenu_item *sysmenu_item(t_sysmenu *menu, t_atom_long item) {
    if (!sysmenu_live(menu) || item < 1 || static_cast<size_t>(item) > menu->items.size())
        return nullptr;
    return &menu->items[static_cast<size_t>(item - 1)];
}

t_sysmenu *sysmenu_make() {
    auto *menu = new t_sysmenu;
    live_menus().insert(menu);
    return menu;
}

void sysmenu_unmake(t_sysmenu *menu) {
    // Erasing first makes a null or second destruction end here, and keeps the loop below from
    // visiting the menu being destroyed.
    if (!live_menus().erase(menu)) return;
    // Links to the menu are cleared because a later menu could be made at the same address, and
    // would then pass the live check as the old submenu.
    for (t_sysmenu *other : live_menus())
        for (t_sysmenu_item &item : other->items)
            if (item.submenu == menu) item.submenu = nullptr;
    free_record(menu->data);
    delete menu;
}

std::u16string sysmenu_utf16(const char *text) {
    if (!text) return {};
    if (charset_isvalidutf8(text, -1, nullptr)) {
        const juce::String s = juce::String::fromUTF8(text);
        return std::u16string(reinterpret_cast<const char16_t *>(s.toUTF16().getAddress()));
    }
    // One invalid byte sends the whole text this way: each byte above ASCII becomes its own
    // U+FFFD, so even a well-formed two-byte character in it turns into two.
    std::u16string out;
    for (const char *p = text; *p; ++p)
        out += static_cast<unsigned char>(*p) < 0x80 ? static_cast<char16_t>(*p) : u'\uFFFD';
    return out;
}

std::string sysmenu_utf8(const std::u16string &text) {
    const juce::String s(juce::CharPointer_UTF16(
        reinterpret_cast<const juce::CharPointer_UTF16::CharType *>(text.c_str())));
    return s.toStdString();
}

t_sysmenu *sysmenu_new(short id, const char *title) {
    // The record comes first, so a failed allocation leaves no menu in the live set.
    t_sysmenu_data *data = new_record(id, title);
    if (!data) return nullptr;
    t_sysmenu *menu = sysmenu_make();
    menu->data = data;
    return menu;
}

void sysmenu_dispose(t_sysmenu *menu) {
    sysmenu_unmake(menu);
}

// A live menu without a record, such as a bar, fails with -1 just as a destroyed one does. The out
// pointer may be null; otherwise it is set on failure too, to null.
t_atom_long sysmenu_getmenudata(t_sysmenu *menu, t_sysmenu_data **data) {
    t_sysmenu_data *record = sysmenu_live(menu) ? menu->data : nullptr;
    if (data) *data = record;
    return record ? 0 : -1;
}

short sysmenu_getid(t_sysmenu *menu) {
    t_sysmenu_data *data = nullptr;
    return sysmenu_getmenudata(menu, &data) == 0 ? data->id : 0;
}

// A title made by new_record needs up to 256 bytes with its terminator. On failure the buffer is
// left untouched.
void sysmenu_gettitle(t_sysmenu *menu, char *text) {
    t_sysmenu_data *data = nullptr;
    if (text && sysmenu_getmenudata(menu, &data) == 0) std::strcpy(text, data->title);
}

// The middle argument is ignored, and the answer is the record, not the reference it held before.
t_sysmenu_data *sysmenu_setreference(t_sysmenu *menu, t_ptr_int, t_ptr_int value) {
    t_sysmenu_data *data = nullptr;
    if (sysmenu_getmenudata(menu, &data) == 0) data->reference = value;
    return data;
}

void sysmenu_deletemh(t_sysmenu *menu) {
    sysmenu_getmenudata(menu, nullptr);
}

t_atom_long sysmenu_itemcount(t_sysmenu *menu) {
    return sysmenu_live(menu) ? static_cast<t_atom_long>(menu->items.size()) : 0;
}

// A separator takes a number like other items: after two items it is item 3, and the next one
// appended is item 4.
void sysmenu_appendseparator(t_sysmenu *menu) {
    if (!sysmenu_live(menu)) return;
    t_sysmenu_item item;
    item.separator = true;
    menu->items.push_back(item);
}

// A text of at least two characters whose next-to-last is "/" and whose first is not a digit
// carries its own marks and is appended raw.
void sysmenu_appenditem(t_sysmenu *menu, const char *text) {
    if (!sysmenu_live(menu) || !text) return;
    const size_t n = std::strlen(text);
    // "Open/O" is appended raw; "1/2" also has the slash next to last but starts with a digit, so
    // it goes through the text step.
    if (n >= 2 && text[n - 2] == '/' && !(text[0] >= '0' && text[0] <= '9')) {
        sysmenu_appendrawitem(menu, text);
        return;
    }
    // The item must exist before its text is set, since sysmenu_settext finds it by number; the
    // new count is that number.
    menu->items.emplace_back();
    sysmenu_settext(menu, sysmenu_itemcount(menu), text);
}

void sysmenu_appendrawitem(t_sysmenu *menu, const char *text) {
    if (!sysmenu_live(menu)) return;
    t_sysmenu_item item;
    item.text = sysmenu_utf16(text);
    item.raw = true;
    menu->items.push_back(std::move(item));
}

// Only the text is replaced, while the id, marks and submenu stay. A null text empties it.
t_atom_long sysmenu_processitemtext(t_sysmenu *menu, t_atom_long item, const char *text) {
    t_sysmenu_item *it = sysmenu_item(menu, item);
    if (!it) return kNoItem;
    it->text = sysmenu_utf16(text ? doubled_ampersands(text).c_str() : "");
    return 0;
}

void sysmenu_settext(t_sysmenu *menu, t_atom_long item, const char *text) {
    // A dead menu is passed over silently here, so the error below is posted only for a wrong item
    // number in a live menu.
    if (!sysmenu_live(menu)) return;
    if (const t_atom_long code = sysmenu_processitemtext(menu, item, text))
        error("sysmenu_processitemtext: error %d from SetMenuItemInfo", static_cast<int>(code));
}

// The buffer must hold the longest result: 511 units at up to three UTF-8 bytes each, plus the
// terminator, is 1534 bytes. A missing item writes an empty string.
void sysmenu_gettext(t_sysmenu *menu, t_atom_long item, char *text) {
    if (!text) return;
    t_sysmenu_item *it = sysmenu_item(menu, item);
    std::u16string s = it ? it->text.substr(0, kReadTextMax) : std::u16string();
    // The cut can fall between the two halves of a surrogate pair; a first half left alone at the
    // end is dropped, as it is no character by itself.
    if (!s.empty() && s.back() >= 0xD800 && s.back() < 0xDC00) s.pop_back();
    const std::string utf8 = sysmenu_utf8(s);
    std::memcpy(text, utf8.c_str(), utf8.size() + 1);
}

void sysmenu_setitem(t_sysmenu *menu, t_atom_long item, t_atom_long enable) {
    if (t_sysmenu_item *it = sysmenu_item(menu, item)) it->enabled = enable != 0;
}

void sysmenu_checkitem(t_sysmenu *menu, t_atom_long item, t_atom_long check) {
    if (t_sysmenu_item *it = sysmenu_item(menu, item)) it->checked = check != 0;
}

t_atom_long sysmenu_getcheck(t_sysmenu *menu, t_atom_long item, t_atom_long *flag) {
    t_sysmenu_item *it = sysmenu_item(menu, item);
    const t_atom_long checked = it && it->checked ? 1 : 0;
    if (flag) *flag = checked;
    return checked;
}

// Later items move down one number. A submenu hung on the item stays alive, since items do not own
// their submenus.
void sysmenu_deleteitem(t_sysmenu *menu, t_atom_long item) {
    if (!sysmenu_item(menu, item)) return;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(item - 1));
}

void sysmenu_deleteallitems(t_sysmenu *menu) {
    if (sysmenu_live(menu)) menu->items.clear();
}

// A null or destroyed submenu takes off whatever the item had.
void sysmenu_assignsubmenu(t_sysmenu *menu, t_atom_long item, t_sysmenu *submenu) {
    if (t_sysmenu_item *it = sysmenu_item(menu, item)) it->submenu = sysmenu_live(submenu);
}

// Ids are 16 bits; a negative one is as far out of that range as one above it.
void sysmenu_cmdid_set(t_sysmenu *menu, t_atom_long item, t_atom_long cmdid) {
    // The range is checked before the item is looked up, so a bad id is reported even for a
    // missing item.
    if (cmdid > kCmdidMax || cmdid < 0) {
        error("sysmenu_cmdid_set: id out of range");
        return;
    }
    if (t_sysmenu_item *it = sysmenu_item(menu, item)) it->cmdid = cmdid;
}

t_sysmenu *sysmenu_newbar() {
    return sysmenu_make();
}

t_sysmenu *sysmenu_getsubmenu(t_sysmenu *menu, t_atom_long item) {
    const t_sysmenu_item *it = sysmenu_item(menu, item);
    return it ? sysmenu_live(it->submenu) : nullptr;
}

void sysmenu_moveitem(t_sysmenu *from, t_atom_long item, t_sysmenu *to, t_atom_long position) {
    const t_sysmenu_item *it = sysmenu_item(from, item);
    if (!it || !sysmenu_live(to)) return;
    // The copy is taken before the deletion, which shifts the vector that the pointer leads into.
    t_sysmenu_item moved = *it;
    sysmenu_deleteitem(from, item);
    // The position counts after the removal, which matters within one menu: moving item 1 of A, B,
    // C to position 3 gives B, C, A.
    insert_item(to, position > 1 ? static_cast<size_t>(position - 1) : 0, std::move(moved));
}

void sysmenu_copyitems(t_sysmenu *src, t_atom_long first, t_atom_long count, t_sysmenu *dst,
                       t_atom_long position) {
    if (!sysmenu_live(src) || !sysmenu_live(dst) || first < 1 || count < 1) return;
    // Only texts are copied; ids, marks and submenus start at their defaults. They are gathered
    // before the first insertion because source and destination may be the same menu.
    std::vector<std::u16string> texts;
    for (size_t i = static_cast<size_t>(first);
         i <= src->items.size() && texts.size() < static_cast<size_t>(count); ++i)
        texts.push_back(src->items[i - 1].text);
    // The new items go after item number position: 2 makes the first of them item 3, and 0 or less
    // puts them in front.
    size_t at = position > 0 ? static_cast<size_t>(position) : 0;
    for (std::u16string &text : texts) {
        t_sysmenu_item item;
        item.text = std::move(text);
        insert_item(dst, at++, std::move(item));
    }
}

void sysmenu_copymenuitems(t_sysmenu *src, t_sysmenu *dst) {
    if (!sysmenu_live(src) || !sysmenu_live(dst)) return;
    // The copy lets a menu be appended to itself, since a vector cannot insert a range of its own
    // elements. Submenu pointers are copied too, so both menus then share the submenus.
    const std::vector<t_sysmenu_item> items = src->items;
    dst->items.insert(dst->items.end(), items.begin(), items.end());
}

// Its items go before the menu, so the submenus they hold are not destroyed with it.
void sysmenu_destroymenu(t_sysmenu *menu) {
    sysmenu_unmake(menu);
}
