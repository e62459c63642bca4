// translation lines: pairs of quoted texts read into the translation table, and the toolkit
// string of a translated text.
#include "ui/translation/translation.h"

#include <cstring>

#include "runtime/host/servicehooks.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// A "%" of a format is kept apart from the word before it, and joined to what follows.
void append_percent(std::string &out) {
    // The space is added at the very start too, so "50%" becomes "50 %" and a lone "%" becomes "
    // %". An existing space is enough, so "50 %" stays as it is.
    if (out.empty() || out.back() != ' ') out.push_back(' ');
    out.push_back('%');
}

const char *skip_spaces(const char *p) {
    while (*p == ' ')
        ++p;
    return p;
}

} // namespace

const char *translation_readquoted(const char *from, std::string &out) {
    out.clear();
    for (const char *p = from; *p;) {
        const char c = *p++;
        if (c == '"') return p;
        if (c == '\\') {
            if (!*p) return nullptr;
            // Taken as it stands, so an escaped quote does not end the text and an escaped "%"
            // gets no spacing.
            out.push_back(*p++);
        } else if (c == '%') {
            append_percent(out);
            p = skip_spaces(p);
        } else {
            out.push_back(c);
        }
    }
    return nullptr;
}

bool translation_parsepair(const char **cursor) {
    const char *open = std::strchr(*cursor, '"');
    if (!open) return false;
    std::string text, translated;
    const char *p = translation_readquoted(open + 1, text);
    // Whatever lies between the two quoted texts is skipped up to the next quote.
    const char *second = p ? std::strchr(p, '"') : nullptr;
    if (second) p = translation_readquoted(second + 1, translated);
    // A null p means one of the texts was not closed; otherwise the first was read but no second
    // opens. Either way the cursor goes to the end of the line, so the loop in
    // translation_parsequoted stops.
    if (!p || !second) {
        if (p)
            error("translation: \"%s\" has no translation", text.c_str());
        else
            error("translation: a quoted text is not closed");
        *cursor += std::strlen(*cursor);
        return false;
    }
    translation_hooks().translation_store(gensym(text.c_str()), gensym(translated.c_str()));
    *cursor = p;
    return true;
}

t_atom_long translation_parsequoted(const char *line) {
    t_atom_long stored = 0;
    if (!line) return 0;
    // Moves the local copy of the pointer, pair by pair, until no complete pair is left.
    while (translation_parsepair(&line))
        ++stored;
    return stored;
}

void string_fromtranslated(const char *text, juce::String &out) {
    const char *translated = text ? translation_hooks().gensym_tr(text)->s_name : "";
    const size_t length = std::strlen(translated);
    if (juce::CharPointer_UTF8::isValidString(translated, static_cast<int>(length))) {
        out = juce::String::fromUTF8(translated, static_cast<int>(length));
        return;
    }
    out.clear();
    // The cast through unsigned char keeps high bytes positive: byte 0xE9 becomes U+00E9, where a
    // signed char would give a negative value.
    for (size_t i = 0; i < length; ++i)
        out += juce::String::charToString(
            static_cast<juce::juce_wchar>(static_cast<unsigned char>(translated[i])));
}
