// The available translations (the folders of "translations" in the support folder), the one
// "translation.vekpref" chooses and loads at start-up, its folders in the search path, the
// preference "translation" and the user's preferred language.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/translate.h"
#include "app/translation_internal.h"
#include "app/vekapp_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Finds the translations in a folder, reads the chosen one's text files into the translation table
// and swaps its folders into the search path. translation_start does this in a fixed order: undo
// the last run, list the folders, read the preference dictionary, load the choice, define the
// preference. translation_set only records a choice and writes it to disk; the texts and the
// search path change at the next translation_start. The list, the current name and the dictionary
// are globals of this file, used without a lock. Display names come from the system's locale
// sources, matched by two-letter code.
constexpr t_fourcc kFolder = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
// A larger file is refused whole, never cut: this limit is 8,388,608 bytes, and a file of exactly
// that size is still read.
constexpr std::uintmax_t kMaxTranslationFile = 8 * 1024 * 1024;
constexpr std::uintmax_t kMaxLocaleFile = 1024 * 1024;
constexpr const char *kPrefsFile = "translation.vekpref";
constexpr const char *kEnglish = "English (en)";
constexpr const char *kTranslatedFolders[] = {"help", "docs", "content"};

// A folder that took part in a replacement, kept so that translation_start can take it out of the
// search path again.
struct TranslatedFolder {
    t_symbol *name;
    t_pathid path;
};

struct Translation {
    t_symbol *name;
    t_pathid folder;
    // Stays empty until add_translated_folders runs, so only a loaded translation has entries
    // here.
    std::vector<TranslatedFolder> folders;
};

std::vector<Translation> g_translations;
// Null until translation_start runs. Holds the name in the spelling it was chosen by, such as
// "Deutsch (de)", which need not be the folder's name.
t_symbol *g_current = nullptr;
t_dictionary *g_dictionary = nullptr; // the content of "translation.vekpref", owned
std::string g_localefolder;

// A folder that is 0 or cannot be opened gives no calls. The name handed to f lies in a buffer the
// next entry overwrites, so f must use or intern it before it returns.
template <class F> void each_entry(t_pathid folder, F f) {
    t_folderiter *it = folder ? path_openfolder(folder) : nullptr;
    if (!it) return;
    t_fourcc type = 0;
    char name[MAX_PATH_CHARS];
    while (path_foldernextfile(it, &type, name, 0))
        f(type, name);
    path_closefolder(it);
}

// Appends to the list without looking for duplicates, so translation_start clears the list first.
void list_translations(t_pathid translations) {
    each_entry(translations, [&](t_fourcc type, const char *name) {
        t_pathid folder = 0;
        if (type == kFolder && path_getpath(translations, name, &folder) == 0)
            g_translations.push_back({gensym(name), folder, {}});
    });
}

bool read_bounded(const std::string &full, std::uintmax_t limit, std::string &out) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(full, ec);
    // The size is checked before anything is allocated; on this and the next failure out keeps its
    // old content.
    if (ec || size > limit) return false;
    std::ifstream in(full, std::ios::binary);
    if (!in) return false;
    out.assign(static_cast<size_t>(size), 0);
    in.read(out.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken, so the text is cut to the bytes really
    // read; that still counts as success.
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

void load_file(t_pathid folder, const char *name) {
    char full[MAX_PATH_CHARS];
    std::string text;
    if (path_topathname(folder, name, full) != 0) return;
    // A file that cannot be read is reported and skipped, and the other files of the translation
    // still load.
    if (!read_bounded(full, kMaxTranslationFile, text)) {
        error("translation: cannot read %s", full);
        return;
    }
    translation_readtext(text.data(), text.size());
}

void load_files(const Translation &t) {
    each_entry(t.folder, [&](t_fourcc type, const char *name) {
        if (type == kText) load_file(t.folder, name);
    });
}

// A translated folder takes the place of the search path's folder of the same name.
void replace_in_searchpath(Translation &t, t_symbol *name, t_pathid folder) {
    t_pathid english = 0;
    // Only a folder that the lookup finds is removed; without one, the translated folder is still
    // recorded below.
    if (nameinpath(name->s_name, &english) == 0) path_removefromsearchpath(english);
    t.folders.push_back({name, folder});
}

void add_translated_folders(Translation &t) {
    // A subfolder the translation lacks is skipped, and the search path's own folder of that name
    // stays. For one that exists, its direct subfolders replace their namesakes too, but nothing
    // deeper is looked at: "docs" and "docs/a" are handled, "docs/a/b" is not.
    for (const char *sub : kTranslatedFolders) {
        t_pathid folder = 0;
        if (path_getpath(t.folder, sub, &folder) != 0) continue;
        replace_in_searchpath(t, gensym(sub), folder);
        each_entry(folder, [&](t_fourcc type, const char *name) {
            t_pathid inner = 0;
            if (type == kFolder && path_getpath(folder, name, &inner) == 0)
                replace_in_searchpath(t, gensym(name), inner);
        });
        // Added after the lookups above, so that they search by name before this call has put the
        // translated folder in the path.
        path_addpath(folder, 1, 0);
    }
}

// The first match in list order wins. The result points into g_translations and is good only until
// that list changes. The searched name must be the first argument of the match, because only that
// one may be a display name.
Translation *find_translation(t_symbol *name) {
    for (Translation &t : g_translations)
        if (translation_matches(name, t.name)) return &t;
    return nullptr;
}

void load_chosen() {
    t_symbol *chosen = nullptr;
    // Each of these cases leaves the English state that translation_start has just set. A saved
    // "English (en)" ends here too, since the letters after its bracket are "en".
    if (!g_dictionary ||
        dictionary_getsym(g_dictionary, gensym("current_translation"), &chosen) != VEK_ERR_NONE ||
        !chosen || !chosen->s_name[0] || translation_matches(chosen, gensym("en")))
        return;
    Translation *t = find_translation(chosen);
    // The chosen folder may be gone since the choice was saved; English then stays current and the
    // saved choice is not changed.
    if (!t) return;
    load_files(*t);
    g_current = chosen;
    add_translated_folders(*t);
    // Switched on last, once the table is filled and the folders are in place.
    translation_activate(true);
}

void *translation_getpref(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // The method returns a pointer, so the error travels as -4 cast to one; nothing is written to
    // the atoms then.
    if (atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return reinterpret_cast<void *>(-4);
    atom_setsym(*av, translation_current());
    return nullptr;
}

void *translation_setpref(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    // Only the first atom counts, and av is tested before its type is read. The choice always goes
    // through translation_set, which checks it and writes the file.
    translation_set(ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : gensym(""));
    return nullptr;
}

// Must run after the translations are listed, because the menu's values are taken from that list
// here.
void define_preference() {
    if (!preferences_define("translation", "symbol", "Language", "enum", "Language", 0,
                            reinterpret_cast<method>(translation_getpref),
                            reinterpret_cast<method>(translation_setpref), 0))
        return;
    t_class *c = vek_class();
    t_atom one;
    atom_setlong(&one, 1);
    class_attr_addattr_atoms(c, "translation", "basic", gensym("long"), 0, 1, &one);
    // One atom per choice with English first: folders "de" and "fr" give three atoms.
    std::vector<t_atom> names;
    for (const std::string &choice : translation_choices()) {
        names.emplace_back();
        atom_setsym(&names.back(), gensym(choice.c_str()));
    }
    class_attr_addattr_atoms(c, "translation", "enumvals", gensym("atom"), 0,
                             static_cast<t_atom_long>(names.size()), names.data());
}

// "Deutsch (de)" for "de"; the code alone when no locale has it.
std::string display_name(const std::string &code) {
    const std::string native = translation_nativename(code);
    return native.empty() ? code : native + " (" + code + ")";
}

std::string english_name() {
    const std::string name = display_name("en");
    // Without a locale source the display name is the bare code "en", and the fixed name takes its
    // place so that the choice still has its bracketed code.
    return name == "en" ? kEnglish : name;
}

// A code point as UTF-8; zero, surrogates and values past Unicode are left out.
void append_utf8(std::string &out, unsigned long c) {
    if (c == 0 || (c >= 0xD800 && c < 0xE000)) return;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Three bytes of 4, 6 and 6 bits: 0x20AC gives E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The quoted value of a locale source's "lang_name" line, its "<Uxxxx>" escapes made UTF-8.
std::string lang_name(const std::string &line) {
    const size_t open = line.find('"');
    // A missing first quote is passed on as npos; adding 1 to it would wrap to 0 and search from
    // the line's start.
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return {};
    std::string out;
    for (size_t i = open + 1; i < close; ++i) {
        const size_t end = line.find('>', i);
        // An escape counts only when its ">" comes before the closing quote; otherwise its
        // characters are copied as they stand.
        if (line.compare(i, 2, "<U") == 0 && end != std::string::npos && end < close) {
            // "<U00E7>" yields the digits "00E7", so 0xE7, written as C3 A7. Digits that do not
            // parse give 0, which append_utf8 drops.
            append_utf8(out, std::strtoul(line.substr(i + 2, end - i - 2).c_str(), nullptr, 16));
            // Stops on the ">", and the loop's own step moves past it.
            i = end;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}

std::string locale_langname(const std::filesystem::path &file) {
    std::string text;
    if (!read_bounded(file.string(), kMaxLocaleFile, text)) return {};
    // Cuts the text at its first zero byte, so nothing after one is searched.
    text.resize(std::strlen(text.c_str()));
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // The word must start the line. The first such line decides, even when its value turns out
        // empty.
        if (line.rfind("lang_name", 0) == 0) return lang_name(line);
        at = end + 1;
    }
    return {};
}

std::string lowered(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The user's default locale: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string user_locale() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *value = std::getenv(name); value && *value) return value;
    return {};
}

} // namespace

// Not symmetric: only the first name may be a display name. "Deutsch (de)" matches "de" through
// the two letters after its first bracket, while "de" matches "de" because equal names are the
// same symbol.
bool translation_matches(t_symbol *first, t_symbol *second) {
    if (!first || !second) return false;
    if (first == second) return true;
    const char *open = std::strchr(first->s_name, '(');
    return open && std::strncmp(open + 1, second->s_name, 2) == 0;
}

t_symbol *translation_current() {
    return g_current ? g_current : gensym(kEnglish);
}

std::vector<std::string> translation_choices() {
    std::vector<std::string> out{english_name()};
    for (const Translation &t : g_translations)
        out.push_back(display_name(t.name->s_name));
    return out;
}

void translation_start(t_pathid translations) {
    // Comes first because switching off empties the table, which load_chosen fills again further
    // down.
    translation_activate(false);
    // Must precede the clear below: the list holds the only record of which folders to take out.
    for (const Translation &t : g_translations)
        for (const TranslatedFolder &f : t.folders)
            path_removefromsearchpath(f.path);
    g_translations.clear();
    // The default that load_chosen replaces only when it finds and loads a translation.
    g_current = gensym(kEnglish);
    list_translations(translations);
    if (g_dictionary) object_free(g_dictionary);
    g_dictionary = nullptr;
    if (preferences_readdictionary(kPrefsFile, &g_dictionary) != VEK_ERR_NONE)
        g_dictionary = nullptr;
    load_chosen();
    define_preference();
}

void translation_init() {
    static bool started = false;
    if (started) return;
    // Set before the work, so a call made while it runs returns at once. Later calls do nothing,
    // but translation_start can still be called directly.
    started = true;
    t_pathid translations = 0;
    const t_pathid support = path_getsupportpath();
    if (!support || path_getpath(support, "translations", &translations) != 0) translations = 0;
    translation_start(translations);
}

void translation_set(t_symbol *name) {
    // English is tested before the lookup because it needs no folder in the list. It is stored
    // under its display name, however it was spelled.
    if (!name || !name->s_name[0] || translation_matches(name, gensym("en"))) {
        name = gensym(english_name().c_str());
    } else if (!find_translation(name)) {
        error("%s: no such translation", name->s_name);
        // An unknown name leaves both the current choice and the saved file as they were.
        return;
    }
    g_current = name;
    // There is no dictionary when the file could not be read; the first choice makes one, and it
    // is kept for later calls.
    if (!g_dictionary) g_dictionary = dictionary_new();
    if (!g_dictionary) return;
    dictionary_appendsym(g_dictionary, gensym("current_translation"), name);
    preferences_writedictionary(g_dictionary, kPrefsFile);
}

void translation_setlocalefolder(const char *folder) {
    g_localefolder = folder ? folder : "";
}

std::string translation_nativename(const std::string &code) {
    const std::filesystem::path folder(g_localefolder.empty() ? "/usr/share/i18n/locales"
                                                              : g_localefolder);
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // With an error code given, a missing folder yields an empty loop instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string leaf = lowered(entry.path().filename().string());
        // For "de" this takes "de" and "de_AT" but not "deu_x". The code must have exactly two
        // letters, or the comparison never holds.
        if (leaf.size() >= 2 && leaf.compare(0, 2, lowered(code)) == 0 &&
            (leaf.size() == 2 || leaf[2] == '_'))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same file win each time, "de_AT" before
    // "de_DE".
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
        if (std::string name = locale_langname(file); !name.empty()) return name;
    return {};
}

void translation_getpreferredlanguage(const char **code, const char **name) {
    // The returned pointers lead into these strings, so they hold only until the next call.
    static std::string g_code, g_name;
    std::string locale = user_locale();
    locale = locale.substr(0, locale.find_first_of("_.@"));
    // "de_AT.UTF-8" was cut to "de" above. "C.UTF-8" leaves "C", which is too short and becomes
    // "en"; "POSIX" is excluded because it would give "po".
    g_code = locale.size() >= 2 && locale != "POSIX" ? lowered(locale.substr(0, 2)) : "en";
    g_name = translation_nativename(g_code);
    if (code) *code = g_code.c_str();
    // When no native name is found *name is left untouched, so the caller must set it beforehand.
    if (name && !g_name.empty()) *name = g_name.c_str();
}
