// jsvg: vector drawings parsed from SVG text (read by expat) and drawn into a context. No DTD,
// external entity or linked file is loaded: a drawing is made of its own text only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <expat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/drawable_file.h"
#include "graphics/jgraphics_file.h"
#include "graphics/jgraphics_internal.h"
#include "vek_jsvg.h"
#include "vek_post.h"

struct _jsvg {
    std::unique_ptr<juce::Drawable> drawable; // null when the XML held no usable drawing
};

namespace {

constexpr size_t kMaxDepth = 256; // deeper documents are refused: the importer recurses per level

// An element tree built by expat: no DTD or external entity is read, entity references in text
// are left out, and nesting stops at the limit.
struct TreeBuilder {
    XML_Parser parser = nullptr;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement *> open;
    bool refused = false;
};

void refuse(TreeBuilder &b) {
    b.refused = true;
    XML_StopParser(b.parser, XML_FALSE);
}

void on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
    auto &b = *static_cast<TreeBuilder *>(data);
    if (b.open.size() >= kMaxDepth || (b.open.empty() && b.root)) return refuse(b);
    auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
        element->setAttribute(juce::String::fromUTF8(attributes[i]),
                              juce::String::fromUTF8(attributes[i + 1]));
    juce::XmlElement *made = element.get();
    if (b.open.empty())
        b.root = std::move(element);
    else
        b.open.back()->addChildElement(element.release());
    b.open.push_back(made);
}

void on_end(void *data, const XML_Char *) {
    auto &b = *static_cast<TreeBuilder *>(data);
    if (!b.open.empty()) b.open.pop_back();
}

void on_text(void *data, const XML_Char *text, int length) {
    auto &b = *static_cast<TreeBuilder *>(data);
    if (!b.open.empty() && length > 0)
        b.open.back()->addTextElement(juce::String::fromUTF8(text, length));
}

// Entity references and declarations reach here instead of being expanded.
void on_default(void *, const XML_Char *, int) {}

std::unique_ptr<juce::XmlElement> read_tree(const std::string &text) {
    TreeBuilder b;
    b.parser = XML_ParserCreate("UTF-8");
    if (!b.parser) return nullptr;
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, on_start, on_end);
    XML_SetCharacterDataHandler(b.parser, on_text);
    XML_SetDefaultHandler(b.parser, on_default);
    XML_SetParamEntityParsing(b.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    const bool parsed =
        XML_Parse(b.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(b.parser);
    return parsed && !b.refused ? std::move(b.root) : nullptr;
}

// The pixels of the image a data link embeds, at the larger of its own size and the width and
// height the element asks for (the toolkit rescales the image to them); -1 when the bytes are no
// image whose size may be decoded.
int64_t embedded_image_pixels(const juce::XmlElement &element, const juce::String &link) {
    const int comma = link.indexOfChar(',');
    juce::MemoryOutputStream bytes;
    if (comma < 0 ||
        !juce::Base64::convertFromBase64(bytes,
                                         link.substring(comma + 1).removeCharacters("\t\n\r ")) ||
        !jgraphics_image_bytes_readable(bytes.getData(), bytes.getDataSize()))
        return -1;
    int64_t w = 0, h = 0;
    jgraphics_image_header_size(bytes.getData(), bytes.getDataSize(), w, h);
    int64_t size[] = {w, h};
    const char *names[] = {"width", "height"};
    for (int i = 0; i < 2; i++) {
        if (!element.hasAttribute(names[i])) continue;
        double asked = std::fabs(element.getStringAttribute(names[i]).getDoubleValue());
        if (!std::isfinite(asked)) asked = 0; // the toolkit reads these as zero
        size[i] = std::max(size[i], static_cast<int64_t>(std::min<double>(asked, INT32_MAX)));
    }
    if (!jgraphics_image_size_readable(size[0], size[1])) return -1;
    return std::max<int64_t>(size[0], 1) * std::max<int64_t>(size[1], 1);
}

// The path data without what trails its last argument: separators, and horizontal or vertical
// line commands left without their coordinate (the toolkit's path reader steps past the end of
// the text looking for one).
juce::String path_ending_in_an_argument(const juce::XmlElement &element) {
    juce::String d = element.getStringAttribute("d");
    for (;;) {
        const juce::String trimmed = d.trimEnd().trimCharactersAtEnd(",");
        const bool bare = trimmed.endsWithChar('H') || trimmed.endsWithChar('h') ||
                          trimmed.endsWithChar('V') || trimmed.endsWithChar('v');
        if (trimmed == d && !bare) return d;
        d = bare ? trimmed.dropLastCharacters(1) : trimmed;
    }
}

// Image links that name files are removed; links within the document stay, and so do embedded
// images while the pixels of all of them stay within what one image read from outside may have.
// Path data loses what trails its last argument.
void drop_file_links(juce::XmlElement &element, int64_t &budget) {
    const juce::String link = element.getStringAttribute("xlink:href");
    if (link.startsWith("data:")) {
        const int64_t pixels = embedded_image_pixels(element, link);
        if (pixels >= 0 && pixels > budget) error("jsvg: embedded images too large to read");
        if (pixels < 0 || pixels > budget)
            element.removeAttribute("xlink:href");
        else
            budget -= pixels;
    } else if (link.isNotEmpty() && !link.startsWithChar('#')) {
        element.removeAttribute("xlink:href");
    }
    if (element.hasAttribute("d")) element.setAttribute("d", path_ending_in_an_argument(element));
    const juce::String href = element.getStringAttribute("href");
    if (href.isNotEmpty() && !href.startsWith("data:") && !href.startsWithChar('#'))
        element.removeAttribute("href");
    for (auto *child : element.getChildIterator())
        drop_file_links(*child, budget);
}

t_jsvg *parse(const std::string &text) {
    juce::MessageManager::getInstance(); // drawables are components of the main thread
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    std::unique_ptr<juce::XmlElement> root = read_tree(jgraphics_valid_utf8(text));
    if (!root) return nullptr;
    int64_t budget = jgraphics_image_pixels_max();
    drop_file_links(*root, budget);
    auto *svg = new (std::nothrow) t_jsvg;
    if (svg) svg->drawable = juce::Drawable::createFromSVG(*root);
    return svg;
}

// Text whose glyphs would be under this many device pixels tall is not drawn: it cannot be read,
// and the toolkit's glyph tables for glyphs squeezed onto a scanline or two are clipped wrongly.
constexpr double kMinTextPixels = 3.0;

// The least factor by which the transform scales a length in any direction.
double least_scale(const juce::AffineTransform &t) {
    const double a = t.mat00, b = t.mat01, c = t.mat10, d = t.mat11;
    const double sum = a * a + b * b + c * c + d * d, det = std::fabs(a * d - b * c);
    const double largest =
        std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    return largest > 0 ? det / largest : 0.0;
}

// Hides, for one draw, the visible text of the drawing whose glyphs come out too small; outer is
// what the parent's coordinates are drawn with and pixels the device pixels per unit.
void hide_tiny_text(juce::Drawable &drawable, const juce::AffineTransform &outer, double pixels,
                    std::vector<juce::Component *> &hidden) {
    const juce::AffineTransform transform = drawable.getTransform().followedBy(outer);
    if (auto *text = dynamic_cast<juce::DrawableText *>(&drawable)) {
        // the toolkit draws with the font height limited to the text box's height
        const double box = text->getBoundingBox().getHeight();
        const double height = std::min<double>(text->getFontHeight(), std::max(box, 0.01));
        if (text->isVisible() && !(height * least_scale(transform) * pixels >= kMinTextPixels)) {
            text->setVisible(false);
            hidden.push_back(text);
        }
        return;
    }
    for (juce::Component *child : drawable.getChildren())
        if (auto *inner = dynamic_cast<juce::Drawable *>(child))
            hide_tiny_text(*inner, transform, pixels, hidden);
}

} // namespace

t_jsvg *jsvg_create_from_xmlstring(const char *utf8) {
    return utf8 ? parse(utf8) : nullptr;
}

t_jsvg *jsvg_create_from_file(const char *filename, t_pathid path) {
    const GraphicsFile file(filename, path, "jsvg_create_from_file");
    if (file.copyfailed()) return nullptr;
    if (file.fullname().empty()) {
        error("jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    const juce::File f(jgraphics_string(file.fullname().c_str()));
    if (!f.existsAsFile()) return nullptr;
    juce::MemoryBlock bytes;
    if (!f.loadFileAsData(bytes)) return nullptr;
    return parse(std::string(static_cast<const char *>(bytes.getData()), bytes.getSize()));
}

std::unique_ptr<juce::Drawable> drawable_fromsvgfile(const char *fullpath) {
    if (!fullpath) return nullptr;
    juce::MemoryBlock bytes;
    if (!juce::File(jgraphics_string(fullpath)).loadFileAsData(bytes)) return nullptr;
    std::unique_ptr<t_jsvg> svg(
        parse(std::string(static_cast<const char *>(bytes.getData()), bytes.getSize())));
    return svg ? std::move(svg->drawable) : nullptr;
}

t_jsvg *jsvg_create_from_resource(const void *moduleinst, const char *name) {
    juce::MemoryBlock bytes;
    if (!jgraphics_resource_read(moduleinst, name, bytes)) return nullptr;
    return parse(std::string(static_cast<const char *>(bytes.getData()), bytes.getSize()));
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
    juce::Graphics &toolkit = jgraphics_toolkit(g);
    const juce::AffineTransform transform = jgraphics_combined(g);
    std::vector<juce::Component *> hidden;
    hide_tiny_text(*svg->drawable, transform,
                   toolkit.getInternalContext().getPhysicalPixelScaleFactor(), hidden);
    svg->drawable->draw(toolkit, 1.0f, transform);
    for (juce::Component *text : hidden)
        text->setVisible(true);
}

t_errcode jsvg_destroy(t_jsvg *svg) {
    delete svg;
    return VEK_ERR_NONE;
}
