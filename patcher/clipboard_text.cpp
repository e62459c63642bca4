// clipboard text: what kind of text is on the clipboard, how many boxes it holds and the copy
// text it carries. The text may come from any program, so every reader keeps inside it.
#include "patcher/clipboard_internal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vek_json.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

namespace {

// Sorts clipboard text by how it starts and which quoted keys occur in it, without parsing it as a
// whole. Counting expands patcher text to JSON first and looks for box entries there, while
// old-format text is searched for its stated copy count and, failing that, for object lines. Both
// ways of counting stop at 2, so a result of 2 means two or more. No state is kept between calls.
constexpr std::string_view kBoxes = "\"boxes\"";
constexpr std::string_view kBox = "\"box\"";
constexpr std::string_view kAttributes = "\"attributes\"";
constexpr std::string_view kCopyCount = "window clipboard copycount";
constexpr std::string_view kCopyText = "window clipboard copytext";
// What follows "#P" in the lines of old-format text that stand for no object.
constexpr std::array<std::string_view, 6> kNotObjects = {
    " window setfont", " connect", " pop", " fasten", " objectname", " window linecount"};

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first character that is not white space; a byte of 128 or more ends the skipping.
size_t first_nonspace(std::string_view text, size_t from = 0) {
    while (from < text.size() && is_space(static_cast<unsigned char>(text[from])))
        ++from;
    return from;
}

bool starts_json(std::string_view text) {
    size_t at = first_nonspace(text);
    return at < text.size() && text[at] == '{';
}

// A plain search: a key quoted inside some other string value matches too, so a hit is a hint
// about the kind of text and no proof.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The position may equal the size, which gives an empty piece and no match for a non-empty part; a
// larger one makes substr throw.
bool starts_at(std::string_view text, size_t at, std::string_view part) {
    return text.substr(at, part.size()) == part;
}

// The closing quote in the key keeps "boxes" from matching as "box". The second brace opens the
// first box entry, so in {"boxes":[{"box":{}},{"box":{}}]} the search after that entry finds
// another "box" and gives 2; with one entry it gives 1.
t_atom_long json_objectcount(const std::string &json) {
    if (!contains(json, kBox)) return 0;
    size_t outer = json.find('{');
    size_t first = json.find('{', outer + 1);
    if (first == std::string::npos) return 1;
    const char *end = jsontext_objectlength(json.c_str() + first);
    return end && contains(std::string_view(end), kBox) ? 2 : 1;
}

bool line_is_object(std::string_view text, size_t at) {
    return std::none_of(kNotObjects.begin(), kNotObjects.end(),
                        [&](std::string_view s) { return starts_at(text, at, s); });
}

// Counts the "#P" lines that stand for objects, up to 2.
t_atom_long objectlines(std::string_view text) {
    t_atom_long count = 0;
    size_t at = 0;
    while (count < 2 && at < text.size()) {
        size_t start = first_nonspace(text, at);
        // Text of white space alone puts start at the end, where the prefix test fails and the
        // search below ends the loop. The +2 stays inside the text because it is reached after
        // "#P" has matched.
        if (starts_at(text, start, "#P") && line_is_object(text, start + 2)) ++count;
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return count;
}

// The number after "window clipboard copycount" is read as "%d" reads it, without its overflow.
t_atom_long old_objectcount(const std::string &text) {
    size_t at = text.find(kCopyCount);
    if (at == std::string::npos) return objectlines(text);
    const char *digits = text.c_str() + at + kCopyCount.size();
    char *end = nullptr;
    long number = std::strtol(digits, &end, 10);
    if (end == digits) return objectlines(text);
    return static_cast<t_atom_long>(std::clamp(number, 0L, 2L));
}

} // namespace

bool clipboardtext_isold(const std::string &text) {
    size_t at = first_nonspace(text);
    return starts_at(text, at, kClipboardVersionLine) || starts_at(text, at, "#P") ||
           starts_at(text, at, "#N");
}

bool clipboardtext_ispatcher(const std::string &text) {
    return (starts_json(text) && contains(text, kBoxes)) ||
           compression_hasmarker(text.c_str(), static_cast<t_ptr_int>(text.size()));
}

bool clipboardtext_isattributes(const std::string &text) {
    return starts_json(text) && !contains(text, kBoxes) && contains(text, kAttributes);
}

// Patcher text is tested first, as it may be compressed and its boxes are visible after expansion
// alone. Text that fails to expand counts as 0.
t_atom_long clipboardtext_objectcount(const std::string &text) {
    std::string json;
    if (clipboardtext_ispatcher(text))
        return clipboardtext_expand(text, &json) ? json_objectcount(json) : 0;
    if (clipboardtext_isold(text) && !clipboardtext_isattributes(text))
        return old_objectcount(text);
    return 0;
}

std::optional<std::string> clipboardtext_copytext(const std::string &text) {
    if (!clipboardtext_isold(text)) return std::nullopt;
    size_t at = text.find(kCopyText);
    if (at == std::string::npos) return std::nullopt;
    at += kCopyText.size();
    // The blank after the key is required, so a longer word that begins with the key is not taken
    // for it.
    if (at >= text.size() || text[at] != ' ') return std::nullopt;
    size_t end = text.find("#E", ++at);
    // With nothing before "#E" the length end - 1 - at would wrap round to a huge number, so that
    // case leaves here.
    if (end == std::string::npos || end == at) return std::nullopt;
    // The character just before "#E" is a separator and is dropped, then one quote at either end:
    // from "abc" followed by a blank and #E comes abc.
    std::string_view copy = std::string_view(text).substr(at, end - 1 - at);
    if (!copy.empty() && copy.front() == '"') copy.remove_prefix(1);
    if (!copy.empty() && copy.back() == '"') copy.remove_suffix(1);
    return std::string(copy);
}

// On failure the caller's string is left as it was.
bool clipboardtext_expand(const std::string &text, std::string *json) {
    auto length = static_cast<t_ptr_int>(text.size());
    if (!compression_hasmarker(text.c_str(), length)) {
        *json = text;
        return true;
    }
    t_handle *h = sysmem_newhandle(0);
    bool done = h && compression_decompressjson_marked(text.c_str(), length, h) == 0;
    if (done)
        json->assign(h->h_data, strnlen(h->h_data, static_cast<size_t>(sysmem_handlesize(h))));
    sysmem_freehandle(h);
    return done;
}

// Text that already has the version line is returned unchanged, so framing twice adds nothing.
std::string clipboardtext_framed(const std::string &text) {
    if (contains(text, kClipboardVersionLine)) return text;
    char header[64];
    std::snprintf(header, sizeof header, kClipboardHeader, 100, 100, 700, 500);
    return header + text + kClipboardFooter;
}
