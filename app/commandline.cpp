// command line: the program's options, and the files named on its command line (or handed over
// by a second start), made absolute against the folder the command was started in and opened by
// their kind.
#include "app/application_internal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "runtime/host/platform_files.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_jpatcher.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_strings.h"

namespace {

namespace pf = platform_files;

// "/sms" is read in two places: app_readcommandline keeps it and its name among the words, and
// commandline_eachfile later passes over both.
constexpr const char *kServerWord = "/sms";
constexpr const char *kEndOfOptions = "--";
constexpr size_t kLongNameShown = 64; // of a name too long to use, so that the reason shows

constexpr const char *kUsage =
    "usage: vek [--help | --version] [/sms NAME] [--] [FILE...]\n"
    "Opens each FILE (patchers, collectives, projects, plug-ins); a name that does not begin\n"
    "with \"/\" is found from the folder vek was started in. While vek runs already, the files\n"
    "open in the running program.\n"
    "\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n"
    "  /sms NAME   the remote-object server to serve: a port number or a pipe name\n"
    "  --          the words after it are file names, also when they begin with \"-\"\n";

// Blanks go first, then at most one quote at each end, so blanks inside the quotes stay: a word of
// blank, "a b.x" in quotes, blank gives a b.x. A lone quote gives an empty word, since the second
// test finds nothing left.
std::string commandline_clean(const std::string &word) {
    size_t first = word.find_first_not_of(" \t\r\n");
    size_t last = word.find_last_not_of(" \t\r\n");
    // A word of blanks only has neither position, so this one test covers last as well.
    if (first == std::string::npos) return {};
    std::string w = word.substr(first, last - first + 1);
    if (!w.empty() && (w.front() == '"' || w.front() == '\'')) w.erase(0, 1);
    if (!w.empty() && (w.back() == '"' || w.back() == '\'')) w.pop_back();
    return w;
}

bool commandline_ispsn(const std::string &w) {
    long a = 0;
    long b = 0;
    // sscanf answers the number of values read, so 2 means both numbers were there: "-psn_0_123"
    // passes, "-psn_0" does not.
    return std::sscanf(w.c_str(), "-psn_%ld_%ld", &a, &b) == 2;
}

// "/sms NAME" as two words, or as one word with the name in it.
bool commandline_isserver(const std::string &w) {
    // rfind at position 0 is a test for the beginning only. The blank belongs to it, so a file
    // named "/smsdata" is not taken for the server word.
    return w == kServerWord || w.rfind(std::string(kServerWord) + " ", 0) == 0;
}

// Calls file(index, cleaned word) for each word that names a file; "-psn_N_N" words and the
// server word with its name are passed over.
template <class File> void commandline_eachfile(const std::vector<std::string> &words, File file) {
    for (size_t i = 0; i < words.size(); ++i) {
        std::string w = commandline_clean(words[i]);
        // This steps onto the name, and the loop's own step then goes past it. w still holds
        // "/sms", so the next line ends this turn without calling file. With "/sms" as the last
        // word the index just runs past the end.
        if (w == kServerWord) ++i; // the name after it
        if (w.empty() || commandline_ispsn(w) || commandline_isserver(w)) continue;
        file(i, w);
    }
}

std::string commandline_errortext(pf::Result r) {
    if (r == ENOENT) return "no such file";
    std::string text = std::strerror(r);
    // The reason is shown after "name: ", so it goes on in lower case. The cast is needed because
    // tolower is undefined for negative char values.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Why the named file cannot be read, or empty when it can.
std::string commandline_unreadable(const std::string &name) {
    pf::Info info;
    if (pf::Result r = pf::stat(name.c_str(), &info)) return commandline_errortext(r);
    if (info.is_folder) return "it is a folder";
    pf::Descriptor fd = pf::kNoDescriptor;
    // Opening is the real test of whether the file can be read, which stat does not tell; the
    // descriptor is closed again at once.
    if (pf::Result r = pf::open(name.c_str(), pf::Access::Read, &fd))
        return commandline_errortext(r);
    pf::close(fd);
    return {};
}

void commandline_refuse(const std::string &name, const std::string &why) {
    error("unable to open %s: %s", name.c_str(), why.c_str());
}

// Opens one cleaned word; true when it was opened.
bool commandline_open(const std::string &w) {
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    // name holds MAX_PATH_CHARS bytes with the ending zero, so a word of exactly that length is
    // already too long. The test must come before path_frompathname, which is given the buffer
    // without its size.
    if (w.size() >= MAX_PATH_CHARS) {
        cpost("Vek: unable to open %s\n", w.c_str());
        commandline_refuse(w.substr(0, kLongNameShown) + "...", "the name is too long");
        return false;
    }
    if (path_frompathname(w.c_str(), &path, name) != 0) {
        cpost("Vek: unable to open %s\n", w.c_str());
        std::string why = commandline_unreadable(w);
        commandline_refuse(w, why.empty() ? "vek cannot use this name" : why);
        return false;
    }
    // The path was resolved but left no file name, which is reported as a folder.
    if (!name[0]) {
        commandline_refuse(w, "it is a folder");
        return false;
    }
    if (loader_openfile(name, path)) return true;
    // The reason is looked up only after the loader failed; when the file reads well, its kind is
    // what remains to blame.
    std::string why = commandline_unreadable(w);
    commandline_refuse(w, why.empty() ? "it is not a patcher nor any other kind of file vek opens"
                                      : why);
    return false;
}

bool commandline_isoption(const std::string &word) {
    return !word.empty() && word[0] == '-' && !commandline_ispsn(word);
}

} // namespace

const char *app_usage() {
    return kUsage;
}

CommandLine app_readcommandline(const std::vector<std::string> &words) {
    CommandLine line;
    bool options = true;
    bool servername = false;
    for (const std::string &word : words) {
        // Computed before servername is set again, so it tells of the word before this one: in
        // "/sms -x" the "-x" is kept as a name and not refused.
        bool option = options && !servername;
        servername = word == kServerWord;
        if (!option) {
            line.words.push_back(word);
        } else if (word == kEndOfOptions) {
            options = false;
        } else if (word == "--help") {
            // The first deciding option ends the reading: "--help --bad" answers Help, and "--bad"
            // is never looked at.
            line.action = CommandAction::Help;
            return line;
        } else if (word == "--version") {
            line.action = CommandAction::Version;
            return line;
        } else if (commandline_isoption(word)) {
            line.action = CommandAction::Refuse;
            line.refused = word;
            return line;
        } else {
            line.words.push_back(word);
        }
    }
    return line;
}

std::vector<std::string> app_absolutecommandline(const std::vector<std::string> &words,
                                                 const std::string &folder) {
    std::vector<std::string> out = words;
    if (folder.empty()) return out;
    commandline_eachfile(words, [&](size_t i, const std::string &w) {
        // The index puts the result back in the word's own place. With folder "/home/a" the word
        // "b/../c.x" becomes "/home/a/c.x"; the normalising works on the text alone and does not
        // ask the disk. w is never empty here, so w[0] is its first character.
        if (w[0] != '/') out[i] = (std::filesystem::path(folder) / w).lexically_normal().string();
    });
    return out;
}

int app_opencommandline(const std::vector<std::string> &words) {
    int opened = 0;
    commandline_eachfile(words, [&](size_t, const std::string &w) {
        if (commandline_open(w)) ++opened;
    });
    return opened;
}

t_object *app_openstart(const std::vector<std::string> &words) {
    // The files are opened first in either case. Words that opened nothing, or "/sms NAME" alone,
    // also answer null, so the untitled patcher comes only with an empty list.
    if (app_opencommandline(words) > 0 || !words.empty()) return nullptr;
    return reinterpret_cast<t_object *>(jpatcher_newuntitled());
}
