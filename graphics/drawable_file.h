// drawable_file.h: drawings read from files the search path found (icons, toolbar pictures),
// through the program's own readers: SVG text by the SVG reader that loads no linked file, images
// by the decoders that refuse a size no memory holds. Null when the file cannot be read as one.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The SVG drawing of the file at the full path.
std::unique_ptr<juce::Drawable> drawable_fromsvgfile(const char *fullpath);

// The drawing of the file at the full path: SVG text (a name ending ".svg", or text beginning
// with '<') as drawable_fromsvgfile reads it, else a JPEG, PNG or GIF image.
std::unique_ptr<juce::Drawable> drawable_fromimagefile(const char *fullpath);
