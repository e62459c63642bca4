// jgraphics_internal.h: the records behind the drawing interface's opaque types, shared by the
// files of the graphics subsystem.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

#include "vek_jfont.h"
#include "vek_jgraphics.h"

// An image (null for a surface around a paint's graphics) and the graphics that draws into it.
struct _jsurface {
    juce::Image image;
    juce::Graphics *graphics = nullptr;
    bool ownsgraphics = false;
    double width = 0.0; // recorded size, for surfaces around a paint only
    double height = 0.0;
    double offsetx = 0.0;
    double offsety = 0.0;
    int refcount = 1;
    t_symbol *key = nullptr; // name in the shared-surface table, or null
    std::unique_ptr<juce::Image::BitmapData> lock;
};

// Below any baseline a glyph has: the lines of a layout are counted as changes of baseline from
// it, by the layouts and by the wrapped measure alike.
constexpr float kNoBaseline = -1e8f;

struct _jfont {
    int refcount = 1;
    juce::Font font;
};

// A drawing source: makes the toolkit fill for a transform and an opacity.
struct _jpattern {
    virtual ~_jpattern() = default;
    virtual t_atom_long get_type() const = 0;
    virtual juce::FillType make_fill(const juce::AffineTransform &t, double alpha) = 0;

    int refcount = 1;
    juce::AffineTransform matrix; // user coordinates to pattern coordinates
    t_atom_long extend = JGRAPHICS_EXTEND_NONE;
};

// The image of a surface pattern (no reference added), else null.
t_jsurface *jgraphics_pattern_surface(t_jpattern *p);

// The fill as drawn through the transform, a gradient's far point drawn in where the transform
// takes its two points further apart than any drawing reaches (the toolkit sizes a gradient's
// colour table by that distance in an int); a gradient whose points cannot be placed becomes its
// first colour. Other fills come back as they are.
juce::FillType jgraphics_fill_inreach(juce::FillType fill, const juce::AffineTransform &transform);

struct _jpath {
    juce::Path path;
};

// One drawing state; copies share the surface and the source by reference.
struct JGraphicsState {
    explicit JGraphicsState(t_jsurface *s);
    JGraphicsState(const JGraphicsState &other);
    JGraphicsState &operator=(const JGraphicsState &) = delete;
    ~JGraphicsState();

    t_jsurface *surface;
    juce::AffineTransform base;    // base to toolkit coordinates
    juce::AffineTransform user;    // user to base coordinates
    juce::AffineTransform inverse; // base to user coordinates
    juce::AffineTransform source;  // the user transform when the source was set
    double colorscale[4] = {1.0, 1.0, 1.0, 1.0};
    double coloroffset[4] = {0.0, 0.0, 0.0, 0.0};
    t_atom_long fillrule = JGRAPHICS_FILL_RULE_WINDING;
    t_atom_long cap = JGRAPHICS_LINE_CAP_BUTT;
    t_atom_long join = JGRAPHICS_LINE_JOIN_MITER;
    double linewidth = 1.0;
    std::vector<float> dashes;
    double dashoffset = 0.0;
    juce::Font font;
    t_jpattern *pattern = nullptr;
    juce::Colour fastcolor{0xff000000};
};

struct _jgraphics {
    std::unique_ptr<JGraphicsState> state;
    juce::Path path; // base coordinates
    std::vector<std::unique_ptr<JGraphicsState>> saved;
    t_jsurface *target = nullptr;
    int refcount = 1;
};

// The toolkit graphics of the current state's surface.
juce::Graphics &jgraphics_toolkit(t_jgraphics *g);
// The user transform followed by the base transform.
juce::AffineTransform jgraphics_combined(const t_jgraphics *g);
// Gives the toolkit graphics the source's fill for the transform and opacity (nothing without a
// source).
void jgraphics_apply_source(t_jgraphics *g, double alpha);
// A toolkit transform from a matrix, and back.
juce::AffineTransform jmatrix_to_transform(const t_jmatrix *m);
void jmatrix_from_transform(const juce::AffineTransform &t, t_jmatrix *m);
// A surface record around an image (count 1).
t_jsurface *jsurface_wrap(const juce::Image &image);
// The font scale applied to every size.
double jfont_scale();
// A toolkit font of the family (resolved through the system's font matching), slant, weight and
// height.
juce::Font jfont_make(const char *family, bool italic, bool bold, float height);
// Writes the image as PNG (truecolour for RGB images, with alpha otherwise); dpi > 0 records the
// resolution in a pHYs chunk. false when the writer fails.
bool jpng_write(const juce::Image &image, juce::OutputStream &out, t_atom_long dpi);
// The bytes of the module's embedded resource of that name; false when there is none.
bool jgraphics_resource_read(const void *moduleinst, const char *name, juce::MemoryBlock &out);
// The installed family that the system's font matching gives for the name (its metric aliases
// map "Arial" to a compatible face); the name itself when matching fails.
juce::String jfont_resolve_family(const juce::String &family);
// Loads the system's font matching configuration once (any thread), so that the first family
// resolved does not pay for it.
void jfont_matching_prepare();
// Metrics of the installed face of the family and style, from the face's own tables.
struct FaceMetrics {
    bool found = false;
    double heightratio = 1.0; // cell height plus external leading over character height
    bool fixedpitch = false;
};
FaceMetrics jfont_face_metrics(const juce::String &family, bool bold, bool italic);
// The size a PNG, JPEG or GIF header declares; false when the bytes start no such header.
bool jgraphics_image_header_size(const void *data, size_t size, int64_t &width, int64_t &height);
// The most pixels an image read from outside bytes may have.
int64_t jgraphics_image_pixels_max();
// Whether outside image bytes declaring that size are decoded (2^28 bytes of ARGB pixels at
// most); posts an error naming the size when not.
bool jgraphics_image_size_readable(int64_t width, int64_t height);
// Whether the bytes start a PNG, JPEG or GIF header whose size may be decoded; posts an error
// when the size is too large.
bool jgraphics_image_bytes_readable(const void *data, size_t size);
// Decodes PNG, JPEG or GIF bytes; an invalid image when they are unreadable or declare an image
// larger than outside bytes may.
juce::Image jgraphics_decode_image(const void *data, size_t size);
// Whether a surface of that size may be made (2^31 bytes of pixels at most).
bool jgraphics_size_ok(int64_t width, int64_t height);
// The text with every byte that starts no valid UTF-8 sequence replaced by '?'.
std::string jgraphics_valid_utf8(std::string text);
// A toolkit string of outside UTF-8 text (NULL gives the empty string), made valid first.
juce::String jgraphics_string(const char *utf8);
