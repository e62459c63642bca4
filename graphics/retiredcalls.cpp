// retired calls: the old drawing and cursor interface, reporting that it is gone.
#include "vek_oldgraphics.h"

#include <cstdint>

#include "vek_jmouse.h"
#include "vek_post.h"

namespace {

// Answers calls of the old interface by posting that they are unsupported. The exception is
// movecursor, which still unpacks its point and moves the mouse.
constexpr const char *kCursorLines[] = {
    "arrowcursor: not supported",   "waitcursor: not supported",     "editcursor: not supported",
    "handcursor: not supported",    "crosscursor: not supported",    "pencilcursor: not supported",
    "blankcursor: not supported",   "fourgrowcursor: not supported", "twogrowcursor: not supported",
    "diaggrowcursor: not supported"};

} // namespace

void forecolor() {
    postbug("forecolor: not supported");
}

void backcolor() {
    postbug("backcolor: not supported");
}

void colorinfo() {
    postbug("colorinfo: not supported");
}

void wind_setcursor(short type) {
    // Types count from 1, so type 1 picks the first line; others outside 1 to 10 are ignored
    // silently. The limit must match the length of the table.
    if (type >= 1 && type <= 10) postbug("%s", kCursorLines[type - 1]);
}

void movecursor(t_atom_long point) {
    // Keeps the low 32 bits, with x in the upper half and y in the lower, both signed: 0x0064FFFF
    // gives x 100, y -1.
    const auto bits = static_cast<std::uint32_t>(point);
    const auto x = static_cast<std::int16_t>(bits >> 16);
    const auto y = static_cast<std::int16_t>(bits & 0xffff);
    jmouse_setposition_global(x, y);
}

void plug_setloopfun() {
    postbug("plug_setloopfun: no longer supported in vek 5.");
}

void CopyFromGWorld() {
    postbug("CopyFromGWorld: no longer supported on windows");
}

void drawstr() {
    postbug("drawstr: no longer supported");
}
