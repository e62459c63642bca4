// jsvg: vector drawings parsed from SVG text (read by expat) and drawn into a context. No DTD,
// external entity or linked file is loaded: a drawing is made of its own text only, and what uses
// of other elements and clip paths make again is counted each time, so that a short text makes a
// small drawing.
#include <juce_gui_basics/juce_gui_basics.h>

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

using ImagePixels = std::unordered_map<const juce::XmlElement *, int64_t>;

// Image links that name files are removed, and so are embedded images of no readable size; the
// pixels of the others are noted. Links within the document stay, except on an image, which the
// toolkit reads any link of but an embedded one as a file's name. Path data loses what trails its
// last argument.
void drop_file_links(juce::XmlElement &element, ImagePixels &pixels) {
    const juce::String link = element.getStringAttribute("xlink:href");
    if (link.startsWith("data:")) {
        const int64_t size = embedded_image_pixels(element, link);
        if (size < 0)
            element.removeAttribute("xlink:href");
        else
            pixels[&element] = size;
    } else if (link.isNotEmpty() &&
               (!link.startsWithChar('#') || element.hasTagNameIgnoringNamespace("image"))) {
        element.removeAttribute("xlink:href");
    }
    if (element.hasAttribute("d")) element.setAttribute("d", path_ending_in_an_argument(element));
    const juce::String href = element.getStringAttribute("href");
    if (href.isNotEmpty() && !href.startsWith("data:") && !href.startsWithChar('#'))
        element.removeAttribute("href");
    for (auto *child : element.getChildIterator())
        drop_file_links(*child, pixels);
}

// The toolkit parses the element a use names again for each use, and follows uses of uses, each
// time searching the document for the id from its start: uses could make far more than the text
// holds, and a use of itself would recurse without end. What uses add is capped far above what
// real drawings repeat; embedded-image pixels share the budget of one image read from outside.
constexpr int64_t kMaxUsedElements = int64_t{1} << 18;   // elements uses add to one drawing
constexpr int64_t kMaxUsedBytes = int64_t{1} << 23;      // attribute and text bytes they add
constexpr int64_t kMaxUseSearchSteps = int64_t{1} << 24; // elements the id searches pass
constexpr int kMaxUseLevels = 2 * kMaxDepth; // levels of nesting and searching the toolkit recurses
constexpr int kSearchesPerUse = 3;           // a use is tried as a path, a text and an image

// What an element makes when the toolkit parses it, with all it uses.
struct UseCost {
    int64_t elements = 0, bytes = 0, pixels = 0, steps = 0;
    int levels = 0; // the deepest recursion below the element
};

struct UseGuard {
    ImagePixels pixels;
    std::unordered_map<std::string, juce::XmlElement *> ids; // what a search finds first
    std::unordered_map<const juce::XmlElement *, std::pair<int, int64_t>> places; // level, order
    std::unordered_map<const juce::XmlElement *, UseCost> costs;
    std::unordered_set<const juce::XmlElement *> open; // elements whose cost is being found
    UseCost spent;   // by uses and clip paths, and pixels by images too
    UseCost anyClip; // the most a clip path named through a style sheet may make
    bool tooLarge = false, ofThemselves = false, clipsTooLarge = false;
};

int64_t add_capped(int64_t a, int64_t b) {
    return std::min(a + b, std::numeric_limits<int64_t>::max() / 4);
}

void add_cost(UseCost &to, const UseCost &more, int levels) {
    to.elements = add_capped(to.elements, more.elements);
    to.bytes = add_capped(to.bytes, more.bytes);
    to.pixels = add_capped(to.pixels, more.pixels);
    to.steps = add_capped(to.steps, more.steps);
    to.levels = std::max(to.levels, levels + more.levels);
}

bool within_caps(const UseCost &cost) {
    return cost.elements <= kMaxUsedElements && cost.bytes <= kMaxUsedBytes &&
           cost.pixels <= jgraphics_image_pixels_max() && cost.steps <= kMaxUseSearchSteps;
}

// The toolkit searches the elements below the root in document order for the first one with the
// id that is not a definitions element.
void index_ids(juce::XmlElement &parent, int level, UseGuard &g) {
    for (auto *element : parent.getChildIterator()) {
        const auto order = static_cast<int64_t>(g.places.size());
        g.places[element] = {level, order};
        const juce::String id = element->getStringAttribute("id");
        if (id.isNotEmpty() && !element->hasTagName("defs"))
            g.ids.emplace(id.toStdString(), element);
        index_ids(*element, level + 1, g);
    }
}

bool is_use(const juce::XmlElement &element) {
    return element.getTagNameWithoutNamespace().equalsIgnoreCase("use");
}

// The id a use links to, or empty.
juce::String used_id(const juce::XmlElement &use) {
    if (!is_use(use)) return {};
    const juce::String link = use.hasAttribute("xlink:href") ? use.getStringAttribute("xlink:href")
                                                             : use.getStringAttribute("href");
    return link.startsWithChar('#') ? link.substring(1) : juce::String();
}

// The element a use names, or null.
juce::XmlElement *used_element(const juce::XmlElement &use, const UseGuard &g) {
    const juce::String id = used_id(use);
    if (id.isEmpty()) return nullptr;
    const auto found = g.ids.find(id.toStdString());
    return found == g.ids.end() ? nullptr : found->second;
}

void drop_use(juce::XmlElement &use) {
    use.removeAttribute("xlink:href");
    use.removeAttribute("href");
}

UseCost own_cost(const juce::XmlElement &element, const UseGuard &g) {
    UseCost cost;
    cost.elements = 1;
    cost.bytes = element.isTextElement() ? element.getText().getNumBytesAsUTF8() : 0;
    for (int i = 0; i < element.getNumAttributes(); i++)
        cost.bytes += element.getAttributeValue(i).getNumBytesAsUTF8();
    const auto image = g.pixels.find(&element);
    cost.pixels = image == g.pixels.end() ? 0 : image->second;
    return cost;
}

UseCost expand(juce::XmlElement &element, int level, UseGuard &g);

// Adds what following the use makes, or drops the use when it names an element within itself,
// or would make more or recurse deeper than any one use may.
void follow_use(juce::XmlElement &use, int level, UseCost &cost, UseGuard &g) {
    juce::XmlElement *target = used_element(use, g);
    if (!target) {
        if (used_id(use).isNotEmpty()) drop_use(use); // draws nothing, after searching everything
        return;
    }
    if (g.open.count(target)) {
        g.ofThemselves = true;
        return drop_use(use);
    }
    const auto [searchLevels, order] = g.places.at(target);
    UseCost added;
    if (level + searchLevels <= kMaxUseLevels) added = expand(*target, level + searchLevels, g);
    added.steps = add_capped(added.steps, kSearchesPerUse * (order + 1));
    if (level + searchLevels > kMaxUseLevels ||
        level + searchLevels + added.levels > kMaxUseLevels || !within_caps(added)) {
        g.tooLarge = true;
        return drop_use(use);
    }
    add_cost(cost, added, searchLevels);
}

// The cost of an element as the toolkit parses it, found once; level is how deep the toolkit
// recurses to reach it.
UseCost expand(juce::XmlElement &element, int level, UseGuard &g) {
    if (const auto known = g.costs.find(&element); known != g.costs.end()) return known->second;
    g.open.insert(&element);
    UseCost cost = own_cost(element, g);
    for (auto *child : element.getChildIterator())
        add_cost(cost, expand(*child, level + 1, g), 1);
    follow_use(element, level, cost, g);
    g.open.erase(&element);
    return g.costs[&element] = cost;
}

// The toolkit parses a clip path's content again for each element it clips, and takes the clip
// path of an element from its attribute, its style, a style sheet's class or else its parent.
struct Clip {
    enum Kind { none, named, any } kind = none; // any: a class whose style sheet may name one
    juce::String id;
};

Clip clip_from_value(const juce::String &value) {
    if (!value.startsWithIgnoreCase("url")) return {};
    const juce::String id =
        value.fromFirstOccurrenceOf("#", false, false).upToLastOccurrenceOf(")", false, false);
    return id.trim().isEmpty() ? Clip{} : Clip{Clip::named, id.trim()};
}

bool is_style_name_char(juce::juce_wchar c) {
    return juce::CharacterFunctions::isLetter(c) || c == '-';
}

// The clip path's value in a style list, as the toolkit finds it.
juce::String clip_in_style(const juce::String &style) {
    const juce::String name = "clip-path";
    for (int i = style.indexOf(name); i >= 0; i = style.indexOf(i + 1, name)) {
        if ((i > 0 && is_style_name_char(style[i - 1])) ||
            is_style_name_char(style[i + name.length()]))
            continue;
        const int colon = style.indexOfChar(i, ':');
        if (colon < 0) return {};
        const int end = style.indexOfChar(colon, ';');
        return style.substring(colon + 1, end < 0 ? style.length() : end).trim();
    }
    return {};
}

Clip clip_of(const juce::XmlElement &element, const Clip &inherited, bool sheetClips) {
    if (element.hasAttribute("clip-path"))
        return clip_from_value(element.getStringAttribute("clip-path"));
    const juce::String style = element.getStringAttribute("style");
    if (style.isNotEmpty()) {
        const juce::String value = clip_in_style(style);
        return value.isNotEmpty() ? clip_from_value(value) : inherited;
    }
    return sheetClips && element.hasAttribute("class") ? Clip{Clip::any, {}} : inherited;
}

bool is_clip_path(const juce::XmlElement &element) {
    return element.getTagNameWithoutNamespace().equalsIgnoreCase("clipPath");
}

// What clipping by the clip path of that id makes: the search for it, and its content.
UseCost clip_cost(const juce::String &id, const UseGuard &g) {
    UseCost cost;
    const auto found = g.ids.find(id.toStdString());
    if (found == g.ids.end()) {
        cost.steps = static_cast<int64_t>(g.places.size());
        return cost;
    }
    if (is_clip_path(*found->second)) cost = g.costs.at(found->second);
    cost.steps = add_capped(cost.steps, g.places.at(found->second).second + 1);
    return cost;
}

void note_clip_paths(const juce::XmlElement &element, UseGuard &g, bool &sheetClips) {
    if (element.getTagNameWithoutNamespace() == "style" &&
        element.getAllSubText().containsIgnoreCase("clip-path"))
        sheetClips = true;
    if (is_clip_path(element) && element.hasAttribute("id")) {
        const UseCost cost = clip_cost(element.getStringAttribute("id"), g);
        g.anyClip = {std::max(g.anyClip.elements, cost.elements),
                     std::max(g.anyClip.bytes, cost.bytes), std::max(g.anyClip.pixels, cost.pixels),
                     std::max(g.anyClip.steps, cost.steps), 0};
    }
    for (const auto *child : element.getChildIterator())
        note_clip_paths(*child, g, sheetClips);
}

bool try_spend(const UseCost &more, UseGuard &g) {
    UseCost total = g.spent;
    add_cost(total, more, 0);
    if (!within_caps(total)) return false;
    g.spent = total;
    return true;
}

// Spends, in document order, the pixels of every embedded image where it stands, what each use
// makes again and what each clip path makes again for each element it clips; what would go over
// the budget is left out. Definitions are made only by the uses and clip paths that name them.
void spend(juce::XmlElement &element, const Clip &inherited, bool sheetClips, UseGuard &g) {
    if (element.isTextElement() || element.getTagNameWithoutNamespace() == "defs") return;
    UseCost more;
    if (const auto image = g.pixels.find(&element); image != g.pixels.end())
        more.pixels = image->second;
    if (const juce::XmlElement *target = used_element(element, g)) {
        more = g.costs.at(target);
        more.steps = add_capped(more.steps, kSearchesPerUse * (g.places.at(target).second + 1));
    }
    if (!try_spend(more, g)) {
        if (is_use(element)) {
            g.tooLarge = true;
            drop_use(element);
        } else {
            error("jsvg: embedded images too large to read");
            element.removeAttribute("xlink:href");
        }
    }
    Clip clip = clip_of(element, inherited, sheetClips);
    const UseCost clipped = clip.kind == Clip::named ? clip_cost(clip.id, g)
                            : clip.kind == Clip::any ? g.anyClip
                                                     : UseCost{};
    if (!try_spend(clipped, g)) {
        g.clipsTooLarge = true;
        element.setAttribute("clip-path", "none");
        clip = {};
    }
    for (auto *child : element.getChildIterator())
        spend(*child, clip, sheetClips, g);
}

// Below the children of a clip path the toolkit takes clip paths again, which could clip by the
// clip path being parsed; they are not drawn there.
void unclip_clip_contents(juce::XmlElement &element, int levelsBelowClip) {
    if (element.isTextElement()) return;
    if (levelsBelowClip >= 2) element.setAttribute("clip-path", "none");
    const int below = is_clip_path(element) ? 1 : levelsBelowClip > 0 ? levelsBelowClip + 1 : 0;
    for (auto *child : element.getChildIterator())
        unclip_clip_contents(*child, below);
}

// Breaks cycles of uses and of clip paths, and leaves out the uses and clip paths that would make
// the drawing too large.
void limit_uses(juce::XmlElement &root, UseGuard &g) {
    unclip_clip_contents(root, 0);
    index_ids(root, 1, g);
    expand(root, 0, g);
    bool sheetClips = false;
    note_clip_paths(root, g, sheetClips);
    spend(root, {}, sheetClips, g);
    if (g.ofThemselves) error("jsvg: uses of an element within itself left out");
    if (g.tooLarge) error("jsvg: uses that would make the drawing too large left out");
    if (g.clipsTooLarge) error("jsvg: clip paths that would make the drawing too large left out");
}

t_jsvg *parse(const std::string &text) {
    juce::MessageManager::getInstance(); // drawables are components of the main thread
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    std::unique_ptr<juce::XmlElement> root = read_tree(jgraphics_valid_utf8(text));
    if (!root) return nullptr;
    UseGuard guard;
    drop_file_links(*root, guard.pixels);
    limit_uses(*root, guard);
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

// What one draw changes in the drawing and puts back after it.
struct DrawMends {
    using Setter = void (juce::DrawableShape::*)(const juce::FillType &);
    struct Fill {
        juce::DrawableShape *shape;
        Setter set;
        juce::FillType drawn; // what the shape had, put back after the draw
    };
    std::vector<juce::Component *> hidden;
    std::vector<Fill> fills;

    // Sets the fill in reach for the draw, keeping the one it replaces.
    void mend(juce::DrawableShape &shape, const juce::FillType &fill, Setter set,
              const juce::AffineTransform &device) {
        if (!fill.isGradient()) return;
        juce::FillType mended = jgraphics_fill_inreach(fill, device);
        if (mended == fill) return;
        fills.push_back({&shape, set, fill});
        (shape.*set)(mended);
    }

    ~DrawMends() {
        for (juce::Component *text : hidden)
            text->setVisible(true);
        for (Fill &f : fills)
            (f.shape->*f.set)(f.drawn);
    }
};

// Mends, for one draw, what the toolkit cannot draw: hides the visible text whose glyphs come out
// too small, and draws in the gradients of shapes that come out longer than any drawing reaches.
// outer is what the parent's coordinates are drawn with and pixels the device pixels per unit.
void mend_for_draw(juce::Drawable &drawable, const juce::AffineTransform &outer, double pixels,
                   DrawMends &mends) {
    const juce::AffineTransform transform = drawable.getTransform().followedBy(outer);
    if (auto *text = dynamic_cast<juce::DrawableText *>(&drawable)) {
        // the toolkit draws with the font height limited to the text box's height
        const double box = text->getBoundingBox().getHeight();
        const double height = std::min<double>(text->getFontHeight(), std::max(box, 0.01));
        if (text->isVisible() && !(height * least_scale(transform) * pixels >= kMinTextPixels)) {
            text->setVisible(false);
            mends.hidden.push_back(text);
        }
        return;
    }
    if (auto *shape = dynamic_cast<juce::DrawableShape *>(&drawable)) {
        const auto device = transform.scaled(static_cast<float>(pixels));
        mends.mend(*shape, shape->getFill(), &juce::DrawableShape::setFill, device);
        mends.mend(*shape, shape->getStrokeFill(), &juce::DrawableShape::setStrokeFill, device);
    }
    for (juce::Component *child : drawable.getChildren())
        if (auto *inner = dynamic_cast<juce::Drawable *>(child))
            mend_for_draw(*inner, transform, pixels, mends);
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
    DrawMends mends;
    mend_for_draw(*svg->drawable, transform,
                  toolkit.getInternalContext().getPhysicalPixelScaleFactor(), mends);
    svg->drawable->draw(toolkit, 1.0f, transform);
}

t_errcode jsvg_destroy(t_jsvg *svg) {
    delete svg;
    return VEK_ERR_NONE;
}
