// box colours: the palette of older patchers' boxes and the old interface's colours, and 16-bit
// colours converted to and from atoms and 0..1 colours.
#include "graphics/boxcolor.h"

#include <algorithm>
#include <cstdint>

#include "vek.h"
#include "runtime/host/atom.h"
#include "runtime/host/narrow.h"

namespace {

// Unlike the palette below, this table changes at run time: boxcolor_set rewrites entries 1 to 15,
// while entry 0 keeps its initial value. The lookup, send and save functions read it directly, so
// a change shows in them at once.
RGBColor g_boxColors[kBoxColorCount] = {
    {0xaaaa, 0xaaaa, 0xaaaa}, {0xcccc, 0x9c28, 0x6147}, {0xffff, 0xbd6f, 0x9c28},
    {0xcccc, 0x8ccc, 0x8ccc}, {0xffff, 0x9c28, 0x9c28}, {0xffff, 0xe3d6, 0x170a},
    {0x28f5, 0xcccc, 0x8ccc}, {0x4a3d, 0x9c28, 0x6147}, {0x6147, 0x9c28, 0x9c28},
    {0x9c28, 0xb332, 0xffff}, {0xc28e, 0xb5c1, 0xcf5b}, {0x9999, 0x9999, 0xffff},
    {0x6666, 0x6666, 0xcccc}, {0x9999, 0x6666, 0x9999}, {0xffff, 0x5c28, 0xae13},
    {0xffff, 0x8a3c, 0xd709}};

// The colour palette: palette_getcolor hands out its first kPaletteColorCount entries, the
// colour conversions reach all of them.
constexpr short kPaletteEntryCount = 48;
constexpr RGBColor kPalette[kPaletteEntryCount] = {
    {0xffff, 0xffff, 0xffff}, {0, 0, 0},
    {0xce00, 0x9c00, 0x6300}, {0xffff, 0x6666, 0x3333},
    {0x2900, 0xcc00, 0x8d00}, {0, 0xbbbb, 0},
    {0x3100, 0x9c00, 0x6300}, {0x3333, 0x6666, 0x6666},
    {0x9999, 0xffff, 0xffff}, {0, 0x9999, 0xffff},
    {0, 0, 0xdddd},           {0x3333, 0, 0x9999},
    {0xc300, 0xb600, 0xd100}, {0x9999, 0x9999, 0xffff},
    {0x6666, 0x6666, 0xcccc}, {0x3333, 0x3333, 0x6666},
    {0xffff, 0x5d00, 0xd700}, {0x9999, 0, 0x6666},
    {0x9999, 0x6666, 0x9999}, {0xffff, 0xffff, 0xcccc},
    {0xeeee, 0xeeee, 0xeeee}, {0xdddd, 0xdddd, 0xdddd},
    {0xcccc, 0xcccc, 0xcccc}, {0xbbbb, 0xbbbb, 0xbbbb},
    {0xaaaa, 0xaaaa, 0xaaaa}, {0x8888, 0x8888, 0x8888},
    {0x7777, 0x7777, 0x7777}, {0x5555, 0x5555, 0x5555},
    {0x4444, 0x4444, 0x4444}, {0x2222, 0x2222, 0x2222},
    {0x1111, 0x1111, 0x1111}, {0xffff, 0xbe00, 0x9d00},
    {0xffff, 0xe500, 0x1800}, {0xdddd, 0, 0},
    {0xffff, 0x9999, 0x9999}, {0x9c00, 0xb500, 0xffff},
    {0xffff, 0x8b00, 0xd700}, {0x6300, 0x9c00, 0x9c00},
    {0xce00, 0x8e00, 0x8e00}, {0x7000, 0x1c69, 0x4d6b},
    {0x8000, 0x3f6e, 0x394f}, {0x7657, 0x8ddd, 0x6c79},
    {0x534f, 0x5900, 0x2ab8}, {0x5586, 0x8653, 0x9000},
    {0xd000, 0x8f22, 0x26b0}, {0x8e00, 0x6dbf, 0xcddd},
    {0xbddd, 0xa37c, 0xb0c9}, {0x5eb3, 0xcddd, 0xcddd}};

// Dividing by 65535 rather than 65536 makes 0xffff come out as exactly 1.0.
constexpr double kFullScale = 65535.0;
// Multiplying by 257 repeats a byte in both halves of the word: 0x9c becomes 0x9c9c, and 255
// becomes 65535, the full scale.
constexpr t_atom_long kByteToWord = 257;

// Keeps the low eight bits and leaves the lower half of the word zero, so 255 becomes 0xff00, not
// 0xffff; 256 wraps to 0.
unsigned short wide(t_atom_long component) {
    return static_cast<unsigned short>((component & 0xff) << 8);
}

// Gives back the byte put in by wide or by kByteToWord; a finer value loses its lower half, as
// 0x9c28 gives 156.
t_atom_long upperByte(unsigned short component) {
    return component >> 8;
}

// The colours boxes and cords of older patchers name by number (1 to 16), in 8-bit components.
constexpr unsigned char kBoxTableColors[16][3] = {
    {255, 255, 255}, {204, 156, 97},  {255, 189, 156}, {204, 140, 140},
    {255, 156, 156}, {255, 227, 23},  {40, 204, 140},  {74, 156, 97},
    {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174},  {255, 138, 215}};

bool inBoxRange(t_atom_long index) {
    return index >= 0 && index < kBoxColorCount;
}

} // namespace

// An index out of range leaves the caller's colour as it was; postbug is called either way.
void box_getcolor(short index, RGBColor *color) {
    postbug("box_getcolor: we need a simple way to do this.");
    if (color && inBoxRange(index)) *color = g_boxColors[index];
}

void palette_getcolor(short index, RGBColor *color) {
    if (color && index >= 0 && index < kPaletteColorCount) *color = kPalette[index];
}

// Only an exact match of all three 16-bit components counts. When two entries hold the same colour
// the lower index wins, and a null colour ends the loop at once and gives -1.
short boxcolor_rgb2index(const RGBColor *color) {
    for (short i = 0; color && i < kBoxColorCount; i++) {
        const RGBColor &c = g_boxColors[i];
        if (c.red == color->red && c.green == color->green && c.blue == color->blue) return i;
    }
    return -1;
}

void boxcolor_set(t_atom_long index, t_atom_long red, t_atom_long green, t_atom_long blue,
                  t_atom_long save) {
    if (index < 1 || index >= kBoxColorCount) return;
    g_boxColors[index] = {wide(red), wide(green), wide(blue)};
    if (save) boxcolor_save();
}

void boxcolor_send(t_atom_long index, t_symbol *receiver) {
    // The range is tested on the full-width index, before it is narrowed to a short.
    if (!inBoxRange(index)) return;
    RGBColor c{};
    box_getcolor(narrow_clamped<short>(index), &c);
    t_object *target = receiver ? static_cast<t_object *>(receiver->s_thing) : nullptr;
    if (!target) return;
    t_atom list[3];
    atom_setlong(&list[0], upperByte(c.red));
    atom_setlong(&list[1], upperByte(c.green));
    atom_setlong(&list[2], upperByte(c.blue));
    object_method_typed(target, gensym("list"), 3, list, nullptr);
}

void boxcolor_save() {
    t_pathid path = 0;
    // The folder is looked up before the buffer is opened, so this early return leaves nothing
    // open.
    if (preferences_path(nullptr, 1, &path) != 0) return;
    t_binbuf *b = textpreferences_open();
    for (t_atom_long i = 0; i < kBoxColorCount; i++) {
        const RGBColor &c = g_boxColors[i];
        // The numbers follow the parameters of boxcolor_set, and the final 0 takes the place of
        // save, so replaying a line sets a colour without writing the file again. The initial
        // entry 1 is written as 1 204 156 97 0; its green 0x9c28 would come back as 0x9c00.
        textpreferences_add(b, "slllll", gensym("boxcolor"), i, upperByte(c.red),
                            upperByte(c.green), upperByte(c.blue), t_atom_long{0});
    }
    textpreferences_close(b, "vekboxcolors.txt", path);
}

void set_jrgba_from_palette_index(short index, t_jrgba *prgba) {
    // The bound is the whole table, not the 21 entries palette_getcolor stops at; any other index
    // leaves the target unchanged.
    if (!prgba || index < 0 || index >= kPaletteEntryCount) return;
    const RGBColor &c = kPalette[index];
    jrgba_set(prgba, c.red / kFullScale, c.green / kFullScale, c.blue / kFullScale, 1.0);
}

// Alpha plays no part in the match.
short get_boxcolor_index_from_jrgba(const t_jrgba *prgba) {
    if (!prgba) return -1;
    auto word = [](double v) {
        // Adding 0.5 rounds to the nearest word, so a component made by dividing by kFullScale
        // finds its own word again even if the product falls slightly below it.
        return static_cast<unsigned short>(atom_truncate(v * kFullScale + 0.5));
    };
    const RGBColor c = {word(prgba->red), word(prgba->green), word(prgba->blue)};
    return boxcolor_rgb2index(&c);
}

// Reads three atoms, as 0..1 floats or as 8-bit integers depending on the flag. Floats are
// truncated, so 0.5 gives 32767; integers are scaled and then clamped, so 300 gives 0xffff and -1
// gives 0.
void atomstorgb(const t_atom *argv, RGBColor *prgb, t_atom_long flags) {
    if (!argv || !prgb) return;
    unsigned short *out[3] = {&prgb->red, &prgb->green, &prgb->blue};
    for (int i = 0; i < 3; i++) {
        if (flags & RGBCOLOR_FLOATS)
            *out[i] =
                static_cast<unsigned short>(atom_truncate(atom_getfloat(argv + i) * kFullScale));
        else
            *out[i] = static_cast<unsigned short>(
                std::clamp<int64_t>(int64_t{atom_getlong(argv + i)} * kByteToWord, 0, 0xffff));
    }
}

// The caller's array must have room for four atoms when the float flag is set, since an opaque
// alpha follows the colour, and for three otherwise.
void rgbtoatoms(const RGBColor *prgb, t_atom *argv, t_atom_long flags) {
    if (!prgb || !argv) return;
    const unsigned short in[3] = {prgb->red, prgb->green, prgb->blue};
    for (int i = 0; i < 3; i++) {
        if (flags & RGBCOLOR_FLOATS)
            atom_setfloat(argv + i, static_cast<t_atom_float>(in[i] / kFullScale));
        else
            atom_setlong(argv + i, upperByte(in[i]));
    }
    if (flags & RGBCOLOR_FLOATS) atom_setfloat(argv + 3, 1.0f);
}

void set_jrgba_from_boxcolor_index(t_atom_long index, t_jrgba *prgba) {
    if (!prgba) return;
    // Index 0 wraps to 65535 in the cast, so the single upper bound below catches both ends. Index
    // 2 gives entry 1, that is 204, 156, 97, or 0.8, 0.612, 0.380.
    const auto entry = static_cast<unsigned short>(index - 1); // 0 and 17 alike give entry 0
    const unsigned char *e = kBoxTableColors[entry < 16 ? entry : 0];
    *prgba = {e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, 1.0};
}
