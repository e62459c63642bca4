// components carried by a drag: placed by a translation while only their place changes.
#include "patcherview/canvas/dragtranslation.h"

#include "patcherview/view/zoomable.h"

namespace {

// The toolkit's buffered image of a component, but left valid while a drag translates the
// component: the toolkit repaints a component whole when its transform changes, although a
// translation by whole pixels changes none of its pixels, so that every dragged box would be
// drawn afresh at each step. Repaints of any part of it still count while it is translated.
class DragTranslationImage : public juce::CachedComponentImage {
  public:
    explicit DragTranslationImage(juce::Component &c) : owner(c) {}

    void paint(juce::Graphics &g) override {
        scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> bounds = owner.getLocalBounds();
        const juce::Rectangle<int> imageBounds = bounds * scale;
        if (image.isNull() || image.getBounds() != imageBounds) {
            image = juce::Image(owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                juce::jmax(1, imageBounds.getWidth()),
                                juce::jmax(1, imageBounds.getHeight()), !owner.isOpaque());
            valid.clear();
        }
        if (!valid.containsRectangle(bounds)) renderInvalid(bounds);
        valid = bounds;
        g.setColour(juce::Colours::black.withAlpha(owner.getAlpha()));
        g.drawImageTransformed(
            image,
            juce::AffineTransform::scale(static_cast<float>(bounds.getWidth()) /
                                             static_cast<float>(imageBounds.getWidth()),
                                         static_cast<float>(bounds.getHeight()) /
                                             static_cast<float>(imageBounds.getHeight())),
            false);
    }

    bool invalidateAll() override {
        if (!translating) valid.clear();
        return true;
    }
    bool invalidate(const juce::Rectangle<int> &area) override {
        valid.subtract(area);
        return true;
    }
    void releaseResources() override { image = juce::Image(); }

    bool translating = false; // the component's translation is changing

  private:
    void renderInvalid(juce::Rectangle<int> bounds) {
        juce::Graphics imageGraphics(image);
        juce::LowLevelGraphicsContext &context = imageGraphics.getInternalContext();
        context.addTransform(juce::AffineTransform::scale(scale));
        for (const juce::Rectangle<int> &r : valid)
            context.excludeClipRectangle(r);
        if (!owner.isOpaque()) {
            context.setFill(juce::Colours::transparentBlack);
            context.fillRect(bounds, true);
            context.setFill(juce::Colours::black);
        }
        owner.paintEntireComponent(imageGraphics, true);
    }

    juce::Component &owner;
    juce::Image image;
    juce::RectangleList<int> valid; // the parts of the image that show the component now
    float scale = 1.0f;
};

// Changes the component's translation, its buffered image kept.
void dragtranslation_translate(juce::Component &c, const juce::AffineTransform &t) {
    auto *kept = dynamic_cast<DragTranslationImage *>(c.getCachedComponentImage());
    if (kept) kept->translating = true;
    c.setTransform(t);
    if (kept) kept->translating = false;
}

} // namespace

void dragtranslation_setbuffered(juce::Component &c, bool buffered) {
    if (!buffered) {
        c.setCachedComponentImage(nullptr);
        return;
    }
    if (!dynamic_cast<DragTranslationImage *>(c.getCachedComponentImage()))
        c.setCachedComponentImage(new DragTranslationImage(c));
}

void dragtranslation_follow(ZoomableComponent &c, bool translatable) {
    juce::Component *parent = c.getParentComponent();
    const PatcherZoomContext *zoom = c.getZoomContext();
    // Off a window bounds cost no round trip, and translated components cost the paint more.
    if (!translatable || !parent || !c.getPeer() || zoom->animationTime != 0)
        return dragtranslation_settle(c);
    double x = 0, y = 0, width = 0, height = 0;
    c.getCanvasBounds(x, y, width, height);
    const juce::Point<int> topLeft = zoom->canvasToComponent(x, y, *parent);
    const juce::Point<int> size = zoom->canvasToComponent(x + width, y + height, *parent) - topLeft;
    if (size != juce::Point<int>(c.getWidth(), c.getHeight())) return dragtranslation_settle(c);
    const juce::Point<int> by = topLeft - c.getPosition();
    dragtranslation_translate(
        c, juce::AffineTransform::translation(static_cast<float>(by.x), static_cast<float>(by.y)));
}

void dragtranslation_settle(ZoomableComponent &c) {
    dragtranslation_translate(c, {});
    c.updateBounds();
}
