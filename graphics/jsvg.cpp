// jsvg: vector drawings parsed from SVG text and drawn into a context. The XML reader loads no
// DTD, entity or linked file: a drawing is made of its own text only.
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics_file.h"
#include "graphics/jgraphics_internal.h"
#include "vek_jsvg.h"
#include "vek_post.h"

struct _jsvg {
    std::unique_ptr<juce::Drawable> drawable; // null when the XML held no usable drawing
};

namespace {

constexpr int kMaxDepth = 256; // deeper documents are refused, the reader recurses per level

// The text without its document type declaration (and its internal subset).
juce::String without_doctype(const juce::String &text) {
    const int start = text.indexOfIgnoreCase("<!DOCTYPE");
    if (start < 0) return text;
    int end = -1, depth = 0;
    for (int i = start + 9; i < text.length() && end < 0; i++) {
        const juce::juce_wchar c = text[i];
        if (c == '[') depth++;
        if (c == ']') depth--;
        if (c == '>' && depth <= 0) end = i;
    }
    return end < 0 ? text.substring(0, start) : text.substring(0, start) + text.substring(end + 1);
}

// The nesting of elements (a plain count of opening and closing tags) stays within the limit.
bool depth_ok(const juce::String &text) {
    int depth = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
        if (*p != '<') continue;
        const juce::juce_wchar next = p[1];
        if (next == '/')
            depth--;
        else if (next != '!' && next != '?')
            depth++;
        if (depth > kMaxDepth) return false;
    }
    return true;
}

// Image links that name files are removed; embedded data and links within the document stay.
void drop_file_links(juce::XmlElement &element) {
    const juce::String link = element.getStringAttribute("xlink:href");
    if (link.isNotEmpty() && !link.startsWith("data:") && !link.startsWithChar('#')) {
        element.removeAttribute("xlink:href");
    }
    const juce::String href = element.getStringAttribute("href");
    if (href.isNotEmpty() && !href.startsWith("data:") && !href.startsWithChar('#'))
        element.removeAttribute("href");
    for (auto *child : element.getChildIterator())
        drop_file_links(*child);
}

t_jsvg *parse(const juce::String &text) {
    juce::MessageManager::getInstance(); // drawables are components of the main thread
    const juce::String cleaned = without_doctype(text);
    if (!depth_ok(cleaned)) return nullptr;
    juce::XmlDocument document(cleaned);
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (!root) return nullptr;
    drop_file_links(*root);
    auto *svg = new (std::nothrow) t_jsvg;
    if (svg) svg->drawable = juce::Drawable::createFromSVG(*root);
    return svg;
}

} // namespace

t_jsvg *jsvg_create_from_xmlstring(const char *utf8) {
    return utf8 ? parse(juce::String::fromUTF8(utf8)) : nullptr;
}

t_jsvg *jsvg_create_from_file(const char *filename, t_pathid path) {
    const GraphicsFile file(filename, path, "jsvg_create_from_file");
    if (file.copyfailed()) return nullptr;
    if (file.fullname().empty()) {
        error("jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    const juce::File f(juce::String::fromUTF8(file.fullname().c_str()));
    if (!f.existsAsFile()) return nullptr;
    return parse(f.loadFileAsString());
}

t_jsvg *jsvg_create_from_resource(const void *moduleinst, const char *name) {
    juce::MemoryBlock bytes;
    if (!jgraphics_resource_read(moduleinst, name, bytes)) return nullptr;
    return parse(juce::String::fromUTF8(static_cast<const char *>(bytes.getData()),
                                        static_cast<int>(bytes.getSize())));
}

void jsvg_get_size(t_jsvg *svg, double *width, double *height) {
    if (width) *width = 0.0;
    if (height) *height = 0.0;
    if (!svg || !svg->drawable) return;
    const juce::Rectangle<int> bounds = svg->drawable->getBounds();
    if (width) *width = bounds.getRight();
    if (height) *height = bounds.getBottom();
}

void jsvg_render(t_jsvg *svg, t_jgraphics *g) {
    if (!svg || !g || !svg->drawable) return;
    svg->drawable->draw(jgraphics_toolkit(g), 1.0f, jgraphics_combined(g));
}

t_errcode jsvg_destroy(t_jsvg *svg) {
    delete svg;
    return VEK_ERR_NONE;
}
