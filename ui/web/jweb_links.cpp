// jweb links: what a web box does with its components' reports: links of the program's schemes
// ("vek:" to the application object, "vekmessage:" out of the outlet, the reference search),
// finished pages, titles and their propagation to the patcher, and failed navigations.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "ui/web/jweb_internal.h"
#include "ui/web/mywebcomponent.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Turns what the browser components report into messages and box state. jweb_willnavigate sorts an
// address by its scheme: the program's own links are cut into words, turned into atoms and sent to
// the application object or the outlet, and other addresses are left to the browser. For an
// ordinary page, jweb_settitle has to come before jweb_pagefinished, which takes the stored title
// for the history, the outlet and the patcher. When a load fails, jweb_navigationfailed puts the
// previous address and title back.
constexpr size_t kJwebLinksMaxWords = 1024;
constexpr size_t kJwebLinksMaxWord = 1023;
constexpr size_t kJwebLinksMaxUrl = 2048;

// Returns -1 for a character that is no hex digit, which jweb_unescape uses to tell a real escape
// from a stray percent sign.
int jweb_links_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty string does not count as digits, so a lone "-." stays a symbol. The cast is needed
// because isdigit is undefined for negative char values, which bytes above 127 can be.
bool jweb_links_digits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The application object is the one bound to the symbol "vek". It is null when nothing is bound,
// so callers test it before sending.
t_object *jweb_links_app() {
    return static_cast<t_object *>(gensym("vek")->s_thing);
}

std::vector<t_atom> jweb_links_atoms(const std::string &rest) {
    std::vector<t_atom> atoms;
    for (const std::string &w : jweb_linkwords(rest))
        atoms.push_back(jweb_wordtoatom(w));
    return atoms;
}

// The words' first atom is the selector (the empty symbol when it is not a symbol), the others
// its arguments.
void jweb_links_appmessage(const std::string &rest) {
    // The rest "open/3/0.5" sends the message open with the long 3 and the float 0.5. With no
    // words or no application object, nothing is sent.
    std::vector<t_atom> atoms = jweb_links_atoms(rest);
    t_object *app = jweb_links_app();
    if (atoms.empty() || !app) return;
    t_symbol *selector = atom_gettype(&atoms[0]) == ATOM_SYM ? atom_getsym(&atoms[0]) : gensym("");
    object_method_typed(app, selector, static_cast<t_atom_long>(atoms.size() - 1),
                        atoms.size() > 1 ? atoms.data() + 1 : nullptr, nullptr);
}

void jweb_links_outlet(t_jweb *x, const std::string &rest) {
    // Here the first word has no special role: the words all follow the selector vekmessage as
    // arguments. jweb_linkwords stops at 1024 words, so the count fits a short.
    std::vector<t_atom> atoms = jweb_links_atoms(rest);
    outlet_anything(static_cast<t_outlet *>(x->outlet), gensym("vekmessage"),
                    narrow_clamped<short>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

// A file name no other search uses: a unique symbol with its digits as the letters a to j.
std::string jweb_links_searchfile() {
    // For example, the symbol u123 becomes ubcd and the file ubcd.json.
    std::string name = symbol_unique()->s_name;
    for (char &c : name)
        if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
    name += ".json";
    char full[MAX_PATH_CHARS] = "";
    // If no full path in the temporary folder can be formed, the bare file name is returned
    // instead.
    if (path_topathname(path_tempfolder(), name.c_str(), full) != 0) return name;
    return full;
}

// The search's results go to a file beside nothing; the page shown is loaded again with the
// file's path relative to the page's folder and the query.
void jweb_links_refsearch(t_jweb *x, const std::string &link) {
    // The query is what follows the last slash, decoded, so a link ending in "/low%20pass"
    // searches for "low pass".
    const size_t slash = link.rfind('/');
    const std::string text =
        jweb_unescape(slash == std::string::npos ? link : link.substr(slash + 1));
    const std::string file = jweb_links_searchfile();
    if (t_object *app = jweb_links_app()) {
        t_atom args[2];
        atom_setsym(args, gensym(file.c_str()));
        atom_setsym(args + 1, gensym(text.c_str()));
        object_method_typed(app, gensym("db.simpledocsearch"), 2, args, nullptr);
    }
    std::string url = x->url ? x->url->s_name : "";
    if (url.size() > kJwebLinksMaxUrl) url.resize(kJwebLinksMaxUrl);
    // The part added by an earlier search is cut off first, otherwise each new search would append
    // another one to the address.
    if (const size_t q = url.find("?search_results"); q != std::string::npos) url.resize(q);
    const size_t scheme = url.find("file://");
    if (scheme == std::string::npos) return;
    const std::filesystem::path page = url.substr(scheme + 7);
    // For the page /docs/ref/index.html and the file /tmp/ubcd.json this gives
    // ../../tmp/ubcd.json, with forward slashes on every platform.
    const std::string relative =
        std::filesystem::path(file).lexically_relative(page.parent_path()).generic_string();
    const std::string again = url + "?search_results=" + relative + "&query=" + text;
    jweb_seturl(x, gensym(again.c_str()));
}

// The box's patcher and its first view take the page title.
void jweb_links_propagatetitle(t_jweb *x) {
    if (!x->patcher_title) return;
    t_object *patcher = jbox_get_patcher(&x->b.b_ob);
    if (!patcher) return;
    const std::string prefix = x->patcher_title_prefix ? x->patcher_title_prefix->s_name : "";
    // With the prefix Docs and the page title Index the patcher is called "Docs: Index"; without a
    // prefix the page title stands alone.
    const std::string title = prefix.empty() ? x->title->s_name : prefix + ": " + x->title->s_name;
    object_attr_setsym(patcher, gensym("title"), gensym(title.c_str()));
    if (t_object *view = object_attr_getobj(patcher, gensym("firstview")))
        object_attr_setsym(view, gensym("title"), gensym(title.c_str()));
}

} // namespace

// The sign is set aside so that digits alone decide the type, but the conversion reads the whole
// word and keeps it. So "-5" is the long -5, ".5" the float 0.5, and "1.2.3", "1e3" and "-" are
// symbols.
t_atom jweb_wordtoatom(const std::string &word) {
    t_atom a;
    const bool negative = !word.empty() && word[0] == '-';
    const std::string body = negative ? word.substr(1) : word;
    const size_t dot = body.find('.');
    if (word.size() == 1 && !std::isdigit(static_cast<unsigned char>(word[0]))) {
        atom_setsym(&a, gensym(word.c_str()));
    } else if (jweb_links_digits(body)) {
        // A number too large for a long long is held at the limit of the type by strtoll.
        atom_setlong(&a, static_cast<t_atom_long>(std::strtoll(word.c_str(), nullptr, 10)));
    } else if (dot != std::string::npos && body.find('.', dot + 1) == std::string::npos &&
               jweb_links_digits(body.substr(0, dot) + body.substr(dot + 1))) {
        atom_setfloat(&a, std::strtod(word.c_str(), nullptr));
    } else {
        atom_setsym(&a, gensym(word.c_str()));
    }
    return a;
}

std::string jweb_unescape(const std::string &url) {
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        // Both digits must be present and valid, otherwise the percent sign is copied as it is:
        // "%41" gives 4 * 16 + 1 = 65, the letter A, while "100%" stays unchanged. Output is not
        // scanned again, so "%2541" ends as "%41".
        if (url[i] == '%' && i + 2 < url.size() && jweb_links_hex(url[i + 1]) >= 0 &&
            jweb_links_hex(url[i + 2]) >= 0) {
            out += static_cast<char>(jweb_links_hex(url[i + 1]) * 16 + jweb_links_hex(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

std::vector<std::string> jweb_linkwords(const std::string &rest) {
    std::vector<std::string> words;
    std::string word;
    bool any = false; // a word is open
    for (size_t i = 0; i < rest.size() && words.size() < kJwebLinksMaxWords; ++i) {
        const char c = rest[i];
        // A slash at the start or after a backslash becomes part of the word, and the backslash
        // stays in it too. Two slashes in a row give an empty word: "a//b" has three words.
        if (c == '/' && i > 0 && rest[i - 1] != '\\') {
            words.push_back(word);
            word.clear();
            any = false;
            continue;
        }
        word += c;
        any = true;
    }
    if (any && words.size() < kJwebLinksMaxWords) words.push_back(word);
    // Decoding comes after the split, so an escaped slash does not end a word: "a/b%2Fc" gives "a"
    // and "b/c". The length limit applies to the decoded bytes.
    for (std::string &w : words) {
        w = jweb_unescape(w);
        if (w.size() > kJwebLinksMaxWord) w.resize(kJwebLinksMaxWord);
    }
    return words;
}

bool jweb_willnavigate(t_jweb *x, const std::string &url) {
    if (!x) return false;
    // rfind with position 0 tests for a prefix. The colon keeps the two schemes apart, so
    // "vekmessage:" does not match here.
    if (url.rfind("vek:", 0) == 0) {
        if (url.find("db.refwindowsearch") != std::string::npos)
            jweb_links_refsearch(x, url);
        else
            jweb_links_appmessage(url.substr(4));
        return true;
    }
    if (url.rfind("vekmessage:", 0) == 0) {
        jweb_links_outlet(x, url.substr(11));
        return true;
    }
    return false;
}

void jweb_pagefinished(t_jweb *x, MyWebComponent *from, const std::string &url) {
    const std::vector<MyWebComponent *> live = jweb_live(x);
    // A component whose view has gone may still report a page; such a report changes nothing.
    if (std::find(live.begin(), live.end(), from) == live.end()) return;
    const std::string canonical = jweb_unescape(url);
    jweb_addhistory(canonical.c_str(), x, x->title);
    // An empty address keeps the one the box had.
    if (!canonical.empty()) x->url = gensym(canonical.c_str());
    t_atom a;
    atom_setsym(&a, x->title);
    // The order seen at the outlet is title, then url, with the patcher already renamed when the
    // url goes out.
    outlet_anything(static_cast<t_outlet *>(x->outlet), gensym("title"), 1, &a);
    jweb_links_propagatetitle(x);
    atom_setsym(&a, x->url);
    outlet_anything(static_cast<t_outlet *>(x->outlet), gensym("url"), 1, &a);
    jbox_redraw(&x->b);
}

// Only stores the title; it is sent out and passed to the patcher when the page finishes.
void jweb_settitle(t_jweb *x, const std::string &title) {
    x->title = gensym(title.c_str());
}

void jweb_navigationfailed(t_jweb *x, int status) {
    // The box goes back to the saved address and title before the error goes out, so a receiver
    // that asks for the address in reply gets the restored one.
    x->url = x->prevurl ? x->prevurl : gensym("");
    x->title = x->prevtitle ? x->prevtitle : gensym("");
    jbox_redraw(&x->b);
    t_atom a;
    atom_setlong(&a, status);
    outlet_anything(static_cast<t_outlet *>(x->outlet), gensym("error"), 1, &a);
}
