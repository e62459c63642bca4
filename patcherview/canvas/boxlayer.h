// boxlayer.h: a box layer, a named off-screen picture of part of a box's drawing, kept by the
// box's component in one view ("boxlayer" objects), and the table of them a box component holds.
#pragma once

#include <map>

#include "vek_jgraphics.h"
#include "vek_types.h"

struct t_boxlayer {
    t_object ob;
    t_symbol *name;
    double width; // canvas units, as last started
    double height;
    double zoom;  // the view's zoom when last started
    double scale; // pixels per canvas unit of the picture: the zoom, at most kMaxLayerScale
    t_jsurface *surface;
    t_jgraphics *graphics; // open between a start that draws and its end
    t_atom_long invalid;   // 1: the picture must be drawn again
};

// Above this zoom a picture is kept at this scale and scaled up when painted.
constexpr double kMaxLayerScale = 4.0;

// Registers the class "boxlayer" in "nobox" (once).
void boxlayer_initclass();

// The layers of one box component by name; freed with the table.
class BoxLayerTable {
  public:
    BoxLayerTable() = default;
    BoxLayerTable(const BoxLayerTable &) = delete;
    BoxLayerTable &operator=(const BoxLayerTable &) = delete;
    ~BoxLayerTable();

    // The named layer, made when missing and create is set; else null.
    t_boxlayer *get(t_symbol *name, bool create);
    // Sends the layer "invalidate"; -1 without such a layer.
    t_errcode invalidate(t_symbol *name);
    void invalidateAll();
    // Frees the layer; -1 without such a layer.
    t_errcode remove(t_symbol *name);

  private:
    std::map<t_symbol *, t_boxlayer *> layers;
};
