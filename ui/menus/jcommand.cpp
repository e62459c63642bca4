// commands: the class "command", the table of commands by name, the shortcut grammar and the
// shortcut and item texts.
#include "ui/menus/jmenu_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/jcommandid.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Makes commands, finds them again by name or item id, and turns shortcut text into a parsed form
// and back. jcommand_new fills a command, declares its attributes and enters it in the name table
// of jmenu_tables(), which has to happen before jmenu_command_setid can give it an id. A shortcut
// is parsed into the command and written out again by jmenu_shortcuttext. Each command also lists
// the menus it appears in, and the code that moves check marks walks that list.
t_class *g_commandclass = nullptr;

// Frees only the list; the menus it points to are not the command's to free.
void jcommand_free(t_jcommand *x) {
    delete x->menus;
}

t_symbol *or_empty(t_symbol *s) {
    return s ? s : jmenu_empty();
}

// The code point of the text's last UTF-8 character.
int32_t last_character(const char *text, size_t length) {
    // The text must not be empty, or this wraps round; jcommand_parseshortcut returns early for
    // empty text. The loop then steps back over continuation bytes (10xxxxxx) to the lead byte.
    size_t start = length - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    if (lead < 0x80 || start + 1 == length) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits. For the bytes C3 A9, extra is 1 and the mask
    // 0x1F, leaving 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
    int32_t code = lead & (0x3F >> extra);
    for (size_t i = start + 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

// The inverse of last_character: 0xE9 becomes C3 A9 again.
std::string utf8_of(int32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// A function key "F<number>" when an upper-case F has characters after it; false otherwise.
bool parse_functionkey(const char *text, t_jshortcut &s) {
    const char *f = std::strchr(text, 'F');
    // A lone "F" at the end is the letter key, so it is left to the caller.
    if (!f || !f[1]) return false;
    const long number = std::strtol(f + 1, nullptr, 10);
    if (number > 0 && number < 0x8000) {
        s.kind = SHORTCUT_FKEY;
        s.keycode = SHORTCUT_FKEYCODE;
        s.fkey = static_cast<int16_t>(number);
    } else {
        // An F followed by no usable number, as in "F0", clears the modifiers too. The true
        // returned below then stops the caller from reading the last character as a key.
        s = t_jshortcut{};
    }
    return true;
}

t_jcommand *command_alloc() {
    jcommand_initclass();
    auto *x = static_cast<t_jcommand *>(object_alloc(g_commandclass));
    if (x) x->menus = new std::vector<t_jmenu *>;
    return x;
}

void store_byname(t_jcommand *x) {
    auto &commands = jmenu_tables().commands;
    // A second command of the same name is reported and takes over the table entry. The earlier
    // one can no longer be found by name but stays in the owned list.
    if (commands.count(x->name)) cpost("jcommand_new: duplicate command for %s\n", x->name->s_name);
    commands[x->name] = x;
    jmenu_tables().owned.push_back(&x->ob);
}

} // namespace

void jcommand_initclass() {
    // command_alloc calls this for each new command, so repeated calls must do nothing.
    if (g_commandclass) return;
    g_commandclass =
        class_new("command", nullptr, as_method(jcommand_free), sizeof(t_jcommand), nullptr, 0);
    class_register(gensym("nobox"), g_commandclass);
}

// Modifiers are words found anywhere in the text, and the key is a function key, "del" or the last
// character. "shift S" gives SHORTCUT_SHIFT with the key S, and "alt F5" gives SHORTCUT_ALT with
// fkey 5. Null or empty text gives an all-zero shortcut, which jmenu_shortcuttext shows as
// nothing.
t_jshortcut jcommand_parseshortcut(const char *text) {
    t_jshortcut s{};
    if (!text || !text[0]) return s;
    if (std::strstr(text, "shift")) s.modifiers |= SHORTCUT_SHIFT;
    if (std::strstr(text, "alt") || std::strstr(text, "opt")) s.modifiers |= SHORTCUT_ALT;
    if (parse_functionkey(text, s)) return s;
    s.kind = SHORTCUT_CHAR;
    s.keycode =
        std::strstr(text, "del") ? SHORTCUT_DELKEY : last_character(text, std::strlen(text));
    return s;
}

std::string jmenu_shortcuttext(const t_jshortcut &s) {
    if (!s.keycode || !s.kind) return "";
    if (s.keycode == SHORTCUT_DELKEY) return "\tDel";
    std::string text = "\t";
    // A character key gets "Ctrl+" even without the modifier bit, since the parser never sets that
    // bit: "shift S" is shown as "Ctrl+Shift+S" after the tab.
    if ((s.modifiers & SHORTCUT_CTRL) || s.kind == SHORTCUT_CHAR) text += "Ctrl+";
    if (s.modifiers & SHORTCUT_SHIFT) text += "Shift+";
    if (s.modifiers & SHORTCUT_ALT) text += "Alt+";
    if (s.kind == SHORTCUT_FKEY) return text + "F" + std::to_string(s.fkey);
    return text + utf8_of(s.keycode);
}

std::string jmenu_itemtext(const char *label, char navkey) {
    std::string text = label ? label : "";
    // The search is case-sensitive and takes the first match: "Save As" with 'A' becomes "Save
    // &As". A key that is zero or not in the label leaves the text unchanged.
    const size_t at = navkey ? text.find(navkey) : std::string::npos;
    if (at != std::string::npos) text.insert(at, "&");
    return text;
}

t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target, t_symbol *enumtarget,
                         t_symbol *enummsg, t_symbol *invmsg, t_symbol *invlabel,
                         const char *shortcut, t_atom_long flags, char navkey, t_symbol *icon,
                         t_symbol *downicon, t_symbol *caption, t_symbol *downcaption,
                         t_symbol *cluename, t_atom_long attrcount, t_atom *attrs) {
    // A command without a name could not be entered in the table, so none is made.
    if (!name) return nullptr;
    t_jcommand *x = command_alloc();
    if (!x) return nullptr;
    x->name = name;
    x->label = jmenu_tr(or_empty(label)->s_name);
    x->target = target ? target : gensym("vek");
    // Absent symbols are stored as the empty symbol, never null, because later code compares with
    // jmenu_empty() or reads s_name without a null check.
    x->enumtarget = or_empty(enumtarget);
    x->enummsg = or_empty(enummsg);
    x->invmsg = or_empty(invmsg);
    x->invlabel = or_empty(invlabel);
    x->icon = or_empty(icon);
    x->downicon = or_empty(downicon);
    x->caption = jmenu_tr(or_empty(caption)->s_name);
    x->downcaption = jmenu_tr(or_empty(downcaption)->s_name);
    x->extra = jmenu_empty();
    x->cluename = or_empty(cluename);
    x->flags = flags;
    x->shortcut = jcommand_parseshortcut(shortcut);
    x->checked = (flags & JCOMMAND_CHECKED) ? 1 : 0;
    x->navkey = navkey;
    jcommand_declareattributes(x, attrcount, attrs);
    store_byname(x);
    return x;
}

t_jcommand *jcommand_lookup(t_symbol *name) {
    const auto &commands = jmenu_tables().commands;
    const auto found = commands.find(name);
    return found == commands.end() ? nullptr : found->second;
}

t_jcommand *jcommand_lookup_byitemid(t_atom_long itemid) {
    const auto &commands = jmenu_tables().commandsbyid;
    const auto found = commands.find(itemid);
    return found == commands.end() ? nullptr : found->second;
}

void jcommand_setshortcut(const char *text, t_jcommand *x) {
    if (x) x->shortcut = jcommand_parseshortcut(text);
}

// The buffer must hold 64 bytes: strncpy pads the first 63 with zeros, and the last is set here. A
// null command gives an empty text.
void jcommand_shortcuttext(t_jcommand *x, char *text) {
    if (!text) return;
    const std::string s = x ? jmenu_shortcuttext(x->shortcut) : std::string();
    std::strncpy(text, s.c_str(), 63);
    text[63] = 0;
}

void jmenu_command_setid(t_symbol *name, t_atom_long itemid) {
    t_jcommand *x = jcommand_lookup(name);
    auto &byid = jmenu_tables().commandsbyid;
    // The first command to claim an id keeps it; a later claim, like an unknown name, is ignored
    // without a report.
    if (!x || byid.count(itemid)) return;
    x->itemid = itemid;
    x->fixedid = itemid;
    byid[itemid] = x;
}

// A standard id comes first, then the one fixed by jmenu_command_setid, where 0 means none.
// Otherwise, or without a command, the shared counter supplies the next number.
t_atom_long jmenu_newid(t_jcommand *cmd) {
    if (cmd) {
        if (t_atom_long standard = jcommand_standardcommandid(cmd->name)) return standard;
        if (cmd->fixedid) return cmd->fixedid;
    }
    return jmenu_tables().nextid++;
}

void jcommand_addmenu(t_jcommand *cmd, t_jmenu *menu) {
    // A menu is listed once however many of its items use the command, so walking the list visits
    // it once.
    for (t_jmenu *m : *cmd->menus)
        if (m == menu) return;
    cmd->menus->push_back(menu);
}

// The list holds bare pointers, so a menu must be dropped before it is freed. Dropping one that is
// not listed changes nothing.
void jcommand_dropmenu(t_jcommand *cmd, t_jmenu *menu) {
    auto &menus = *cmd->menus;
    menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}

// Null means an unknown name or a kind other than "command" and "menu". The text belongs to the
// label's symbol, so the caller must not free it.
const char *jmenu_labelof(t_symbol *kind, t_symbol *name) {
    if (kind == gensym("command")) {
        const t_jcommand *cmd = jcommand_lookup(name);
        return cmd ? cmd->label->s_name : nullptr;
    }
    const t_jmenu *menu = kind == gensym("menu") ? jmenu_lookup(name) : nullptr;
    return menu ? menu->label->s_name : nullptr;
}
