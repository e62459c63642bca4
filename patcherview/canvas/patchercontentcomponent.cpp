// patcher content: the scrolled area of a patcher component. Locked it shows the patcher's
// background colour (unless the holder paints the same); unlocked the editing colour, the device
// area and the grid, whose marks repeat in a tile of whole grid steps.
#include "patcherview/patchercontentcomponent.h"

#include <cmath>

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/view/zoomable.h"
#include "ui/lookandfeel/vekviewport.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Paints the ground beneath the boxes and hands keys and mouse events on to the PatcherComponent.
// For an unlocked patcher, paintUnlocked fills the background, has updateGridTile refresh the
// step, tile and colour kept in members, and then calls fillGrid, which turns them into pixel
// columns and rows for markGrid to draw. A grid step of zero means that there is no grid. The
// rubber band is drawn after the children, so it lies over the boxes.
constexpr double kTileSize = 512.0; // a tile holds the whole steps nearest to this many pixels
constexpr float kLineContrast = 0.1f;
constexpr float kDotContrast = 0.2f;
constexpr float kOutsideContrast = 0.05f;
constexpr float kFrameContrast = 0.7f;
constexpr juce::uint8 kBandRed = 135; // the rubber band is sky blue at half alpha
constexpr juce::uint8 kBandGreen = 206;
constexpr juce::uint8 kBandBlue = 235;
constexpr float kBandAlpha = 0.5f;

int nearest(double v) {
    return juce::roundToIntAccurate(v);
}

// Overlays black on a light colour and white on a dark one.
juce::Colour contrasting(juce::Colour bg, float amount) {
    // The sum runs to 765, so 384 is about the middle: a grey of 128 in each channel just counts
    // as light and gets black, one of 127 gives 381 and gets white.
    const int sum = bg.getRed() + bg.getGreen() + bg.getBlue();
    return bg.overlaidWith(
        (sum >= 384 ? juce::Colours::black : juce::Colours::white).withAlpha(amount));
}

juce::Colour attr_colour(t_object *x, const char *name, juce::Colour fallback) {
    double v[4] = {0, 0, 0, 0};
    // The colour counts only if all four components were read.
    if (object_attr_getdouble_array(x, gensym(name), 4, v) != 4) return fallback;
    return rgba_to_colour(v[0], v[1], v[2], v[3]);
}

double attr_double(t_object *x, const char *name) {
    return object_attr_getfloat(x, gensym(name));
}

// Whole steps in about a tile, and what the whole pixels add to them.
void tile_extent(double step, int &size, double &drift) {
    drift = 0.0;
    // A step this large fills a tile by itself, and its drift is taken as nothing.
    if (step >= kTileSize) {
        size = nearest(step);
        return;
    }
    // For a step of 12.3, 512 / 12.3 rounds to 42 steps. These cover 516.6 pixels, so the tile is
    // 517 wide and drifts by 0.4.
    const int n = nearest(kTileSize / step);
    size = nearest(n * step);
    drift = size - n * step;
}

// The whole pixels of one axis's grid marks within [from, to), in order and each once: those of a
// tile (the pixel nearest each step it holds) repeated every tile from the anchor.
std::vector<int> grid_marks(int anchor, int tile, double step, int from, int to) {
    std::vector<int> marks;
    if (tile <= 0 || from >= to) return marks;
    // Finds the start of the tile that holds from. Integer division rounds towards zero, so a
    // negative remainder takes one tile more off: anchor 10, tile 512 and from 0 give -502, not
    // 10.
    const int before = from - anchor;
    const int first = anchor + (before / tile - (before % tile < 0 ? 1 : 0)) * tile;
    for (int t = first; t < to; t += tile)
        for (int k = 0, p = 0; (p = nearest(k * step)) < tile; ++k)
            if (t + p >= from && t + p < to && (marks.empty() || marks.back() < t + p))
                marks.push_back(t + p);
    return marks;
}

} // namespace

PatcherContentComponent::PatcherContentComponent(PatcherComponent &patchercomponent)
    : owner(patchercomponent) {
    setWantsKeyboardFocus(true);
    // Keyboard focus moves about within this component, in the order given by the traverser made
    // below.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
}

PatcherContentComponent::~PatcherContentComponent() = default;

PatcherComponent &PatcherContentComponent::getPatcherComponent() const {
    return owner;
}

std::unique_ptr<juce::ComponentTraverser> PatcherContentComponent::createKeyboardFocusTraverser() {
    return std::make_unique<PatcherKeyboardFocusTraverser>(owner);
}

void PatcherContentComponent::paint(juce::Graphics &g) {
    if (owner.isLocked())
        paintLocked(g);
    else
        paintUnlocked(g);
}

// A holder that paints a background of the patcher's own colour lets it show through.
bool PatcherContentComponent::holderPaintsBackground() const {
    t_object *view = owner.getView();
    t_object *holder = nullptr;
    // The view writes its holder through the pointer. Methods are looked up before they are
    // called, since neither the view nor the holder need have them.
    if (view && zgetfn(view, gensym("getholder")))
        object_method(view, gensym("getholder"), &holder);
    if (!holder || !zgetfn(holder, gensym("paintsbackground")) ||
        !object_method(holder, gensym("paintsbackground")))
        return false;
    auto *assoc = zgetfn(holder, gensym("getassoc"))
                      ? static_cast<t_object *>(object_method(holder, gensym("getassoc")))
                      : nullptr;
    // With no associated object to compare colours with, the holder's own answer is enough.
    if (!assoc) return true;
    const juce::Colour none(0x00000000);
    // The two fallbacks differ, transparent and white, so two missing colours do not pass for a
    // match.
    return attr_colour(assoc, "bgcolor", none) ==
           attr_colour(owner.getPatcher(), "bgcolor", juce::Colours::white);
}

void PatcherContentComponent::paintOverChildren(juce::Graphics &g) {
    if (!owner.isRubberBandActive()) return;
    // The band is kept in the world component's coordinates and has to be converted to this one's.
    const juce::Rectangle<int> band = getLocalArea(&owner.getWorld(), owner.getRubberBand());
    g.setColour(juce::Colour(kBandRed, kBandGreen, kBandBlue, kBandAlpha));
    g.fillRect(band);
    g.setColour(juce::Colours::black);
    g.drawRect(band, 1);
}

void PatcherContentComponent::paintLocked(juce::Graphics &g) {
    if (holderPaintsBackground()) return;
    g.fillAll(attr_colour(owner.getPatcher(), "bgcolor", juce::Colours::white));
}

void PatcherContentComponent::paintUnlocked(juce::Graphics &g) {
    t_object *patcher = owner.getPatcher();
    const PatcherZoomContext &z = owner.getZoomContext();
    const juce::Point<int> o = z.canvasToComponent(0, 0, *this);
    const juce::Colour bg = attr_colour(patcher, "editing_bgcolor", juce::Colours::white);
    double open[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(patcher, gensym("openrect"), 4, open);
    double dw = attr_double(patcher, "devicewidth"), dh = attr_double(patcher, "deviceheight");
    // A device size of zero is replaced by the width or height from openrect.
    if (dw == 0) dw = open[2];
    if (dh == 0) dh = open[3];
    // The device area appears only in the mode, patching or presentation, in which the patcher
    // opens.
    const bool device = owner.isPresentation() ==
                            (object_attr_getlong(patcher, gensym("openinpresentation")) != 0) &&
                        dw > 0 && dh > 0;
    juce::Rectangle<int> area(o.x, o.y, getWidth() - o.x, getHeight() - o.y);
    if (device) {
        juce::Point<int> e = z.canvasToComponent(dw, dh, *this);
        // A far edge that lands on pixel 0 is taken to be the component's own far edge.
        if (e.x == 0) e.x = getWidth();
        if (e.y == 0) e.y = getHeight();
        area = {o.x, o.y, e.x - o.x, e.y - o.y};
        // The area is cut out of the clip, so only the surroundings get the contrasting shade;
        // restoring the state lifts the cut before the area itself is filled.
        g.saveState();
        g.excludeClipRegion(area);
        g.fillAll(contrasting(bg, kOutsideContrast));
        g.restoreState();
    }
    g.setColour(bg);
    g.fillRect(area);
    // Must come before the steps are tested, as it may set them to zero or to a new zoom.
    updateGridTile();
    if (gridStepX > 0 && gridStepY > 0) fillGrid(g, o);
    if (device) {
        g.setColour(contrasting(bg, kFrameContrast));
        // Widened by one pixel, so that the frame runs around the area and covers none of it.
        g.drawRect(area.expanded(1));
    }
}

void PatcherContentComponent::fillGrid(juce::Graphics &g, juce::Point<int> origin) {
    auto &viewport = owner.getViewport();
    const juce::Point<int> at = viewport.getViewPosition();
    // The part of a step by which the canvas origin is off the grid. Origin 100 with step 15 gives
    // 6.667 steps; the fraction 0.667 times 15 puts the anchor at 10.
    const double fx = std::fmod(origin.x / gridStepX, 1.0),
                 fy = std::fmod(origin.y / gridStepY, 1.0);
    // Takes back the drift of the whole tiles scrolled past; the integer division counts them. At
    // x 1100 with tiles of 517 and a drift of 0.4, two tiles make 0.8, so the marks move one pixel
    // left.
    const double ax = fx * gridStepX - nearest(static_cast<double>(at.x / tileWidth) * tileDriftX);
    const double ay = fy * gridStepY - nearest(static_cast<double>(at.y / tileHeight) * tileDriftY);
    // Marks are worked out only for the part that is both visible in the viewport and due for
    // painting.
    const juce::Rectangle<int> area =
        juce::Rectangle<int>(at.x, at.y, viewport.getMaximumVisibleWidth(),
                             viewport.getMaximumVisibleHeight())
            .getIntersection(g.getClipBounds());
    if (area.isEmpty()) return;
    markGrid(g, grid_marks(nearest(ax), tileWidth, gridStepX, area.getX(), area.getRight()),
             grid_marks(nearest(ay), tileHeight, gridStepY, area.getY(), area.getBottom()), area);
}

// Lines cross the whole area; dots are where the columns cross the rows, each row drawn once
// through a clip of the columns.
void PatcherContentComponent::markGrid(juce::Graphics &g, const std::vector<int> &columns,
                                       const std::vector<int> &rows, juce::Rectangle<int> area) {
    if (columns.empty() || rows.empty()) return;
    g.setColour(tileMark);
    if (tileShowsLines) {
        for (int x : columns)
            g.fillRect(x, area.getY(), 1, area.getHeight());
        for (int y : rows)
            g.fillRect(area.getX(), y, area.getWidth(), 1);
        return;
    }
    juce::RectangleList<int> strips;
    for (int x : columns)
        strips.addWithoutMerging({x, area.getY(), 1, area.getHeight()});
    g.saveState();
    if (g.reduceClipRegion(strips))
        for (int y : rows)
            g.fillRect(area.getX(), y, area.getWidth(), 1);
    g.restoreState();
}

void PatcherContentComponent::updateGridTile() {
    t_object *patcher = owner.getPatcher();
    const juce::Colour bg = attr_colour(patcher, "editing_bgcolor", juce::Colours::white);
    double size[2] = {0, 0};
    object_attr_getdouble_array(patcher, gensym("gridsize"), 2, size);
    // Zero steps switch the grid off in paintUnlocked, and the zero tile width makes the
    // comparison below fail, so a later grid is computed anew.
    if (size[0] == 0 || size[1] == 0) {
        gridStepX = gridStepY = 0;
        tileWidth = tileHeight = 0;
        return;
    }
    const double zoom = owner.getZoomContext().zoom;
    const double sx = zoom * size[0], sy = zoom * size[1];
    if (sx <= 0 || sy <= 0) return;
    t_object *view = owner.getView();
    // Without a view, the grid is drawn as dots.
    const bool lines = view && object_attr_getlong(view, gensym("grid")) != 0;
    // Nothing the tile depends on has changed, so the stored values still hold.
    if (tileWidth > 0 && sx == gridStepX && sy == gridStepY && lines == tileShowsLines &&
        bg == tileBackground)
        return;
    gridStepX = sx;
    gridStepY = sy;
    tileShowsLines = lines;
    tileBackground = bg;
    tile_extent(sx, tileWidth, tileDriftX);
    tile_extent(sy, tileHeight, tileDriftY);
    tileMark = contrasting(bg, lines ? kLineContrast : kDotContrast);
}

bool PatcherContentComponent::keyPressed(const juce::KeyPress &key) {
    return owner.keyPressed(owner.keyRecordOf(key));
}

bool PatcherContentComponent::keyStateChanged(bool isKeyDown) {
    return owner.keyStateChanged(isKeyDown);
}

// This and the following mouse handlers pass the event on unconverted, so its position remains
// relative to this component and not to the owner.
void PatcherContentComponent::mouseMove(const juce::MouseEvent &e) {
    owner.mouseMove(e);
}

void PatcherContentComponent::mouseEnter(const juce::MouseEvent &e) {
    owner.mouseEnter(e);
}

void PatcherContentComponent::mouseExit(const juce::MouseEvent &e) {
    owner.mouseExit(e);
}

void PatcherContentComponent::mouseDown(const juce::MouseEvent &e) {
    owner.mouseDown(e);
}

void PatcherContentComponent::mouseDrag(const juce::MouseEvent &e) {
    owner.mouseDrag(e);
}

void PatcherContentComponent::mouseUp(const juce::MouseEvent &e) {
    owner.mouseUp(e);
}

void PatcherContentComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    owner.mouseDoubleClick(e);
}

juce::Component *patcherview_contentcomponent(t_object *view) {
    // Starts as null, which is what the caller gets if the view does not fill it in.
    PatcherContentComponent *component = nullptr;
    object_method(view, gensym("patchercontentcomponent"), &component);
    return component;
}
