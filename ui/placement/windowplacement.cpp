// window placement: saved rectangles fitted into the displays' user areas when a window opens,
// and the rectangle a window has on screen read back for saving.
#include "ui/placement/windowplacement.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int whole(double value, int low) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(
        std::clamp(std::trunc(value), double(low), double(kWindowPlacementLimit)));
}

// How far the rectangle's centre lies from the area; 0 inside it.
double distance(juce::Rectangle<int> r, juce::Rectangle<int> area) {
    const juce::Point<int> centre = r.getCentre();
    return centre.getDistanceFrom(area.getConstrainedPoint(centre));
}

juce::Rectangle<int> chosen_area(juce::Rectangle<int> outer,
                                 const std::vector<juce::Rectangle<int>> &areas) {
    auto overlap = [&outer](juce::Rectangle<int> a) {
        const juce::Rectangle<int> common = a.getIntersection(outer);
        return static_cast<long long>(common.getWidth()) * common.getHeight();
    };
    auto best = std::max_element(areas.begin(), areas.end(),
                                 [&](auto a, auto b) { return overlap(a) < overlap(b); });
    if (overlap(*best) > 0) return *best;
    return *std::min_element(areas.begin(), areas.end(), [&](auto a, auto b) {
        return distance(outer, a) < distance(outer, b);
    });
}

int fitted_start(int start, int size, int areastart, int areasize) {
    return std::clamp(start, areastart, areastart + areasize - size);
}

std::optional<juce::BorderSize<int>> frame_of(const juce::ComponentPeer *peer) {
    if (!peer) return std::nullopt;
    const auto frame = peer->getFrameSizeIfPresent();
    return frame ? std::optional<juce::BorderSize<int>>(*frame) : std::nullopt;
}

juce::Point<int> frame_corner(const juce::BorderSize<int> &frame) {
    return {frame.getLeft(), frame.getTop()};
}

// How often, and how many times, a shown window's frame is looked for.
constexpr int kFramePollMs = 50;
constexpr int kFramePolls = 40;

// Hears a window's moves until it lies where it was opened to lie.
class Settler : public juce::ComponentListener, private juce::Timer {
  public:
    Settler(juce::Component &window, const WindowPlacing &placing)
        : window_(&window), placing_(placing) {
        window.addComponentListener(this);
    }
    ~Settler() override { finish(); }
    bool finished() const { return window_ == nullptr; }
    bool settles(const juce::Component &window) const { return window_ == &window; }

    void componentMovedOrResized(juce::Component &, bool, bool) override { check(); }
    void componentBeingDeleted(juce::Component &) override { finish(); }

  private:
    // A shown window moved before the window system told its frame waits for the frame, which
    // the window system may tell after the move.
    void check() {
        juce::Component &window = *window_;
        const auto frame = frame_of(window.getPeer());
        if (!frame && window.isVisible() && window.getBounds() != placing_.requested) {
            if (!isTimerRunning()) startTimer(kFramePollMs);
            return;
        }
        stopTimer();
        const auto next = windowplacement_settle(placing_, window.getBounds(), frame,
                                                 windowplacement_userareas());
        if (placing_.done) finish();
        if (next) window.setBounds(*next);
    }
    void timerCallback() override {
        if (++polls_ > kFramePolls) finish();
        if (window_) check();
    }
    void finish() {
        stopTimer();
        if (window_) window_->removeComponentListener(this);
        window_ = nullptr;
    }

    juce::Component *window_;
    WindowPlacing placing_;
    int polls_ = 0;
};

// The windows being put in place; finished ones go when the next window opens.
std::vector<std::unique_ptr<Settler>> &settlers() {
    static std::vector<std::unique_ptr<Settler>> list;
    return list;
}

void settle(juce::Component &window, const WindowPlacing &placing) {
    auto &list = settlers();
    for (auto &s : list)
        if (s->settles(window)) s.reset();
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const auto &s) { return !s || s->finished(); }),
        list.end());
    list.push_back(std::make_unique<Settler>(window, placing));
}

} // namespace

juce::Rectangle<int> windowplacement_fromdoubles(const double rect[4]) {
    return {whole(rect[0], -kWindowPlacementLimit), whole(rect[1], -kWindowPlacementLimit),
            whole(rect[2], 0), whole(rect[3], 0)};
}

juce::Rectangle<int> windowplacement_fit(juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                         const std::vector<juce::Rectangle<int>> &areas) {
    if (areas.empty()) return bounds;
    const juce::Rectangle<int> outer = frame.addedTo(bounds);
    const juce::Rectangle<int> area = chosen_area(outer, areas);
    const int width = std::min(outer.getWidth(), area.getWidth());
    const int height = std::min(outer.getHeight(), area.getHeight());
    const juce::Rectangle<int> fitted(
        fitted_start(outer.getX(), width, area.getX(), area.getWidth()),
        fitted_start(outer.getY(), height, area.getY(), area.getHeight()), width, height);
    return frame.subtractedFrom(fitted);
}

std::vector<juce::Rectangle<int>> windowplacement_userareas() {
    std::vector<juce::Rectangle<int>> areas;
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    if (const juce::Displays::Display *main = displays.getPrimaryDisplay())
        areas.push_back(main->userArea);
    for (const juce::Displays::Display &d : displays.displays)
        if (areas.empty() || d.userArea != areas.front()) areas.push_back(d.userArea);
    return areas;
}

juce::BorderSize<int> windowplacement_frame(const juce::Component &window) {
    return frame_of(window.getPeer()).value_or(juce::BorderSize<int>());
}

std::optional<juce::Rectangle<int>>
windowplacement_settle(WindowPlacing &placing, juce::Rectangle<int> actual,
                       const std::optional<juce::BorderSize<int>> &frame,
                       const std::vector<juce::Rectangle<int>> &areas) {
    if (!frame && actual != placing.requested) placing.done = true; // moved by the program
    if (placing.done || !frame) return std::nullopt;
    const juce::Rectangle<int> desired = windowplacement_fit(placing.wanted, *frame, areas);
    if (actual == desired) placing.done = true;
    if (placing.done || actual == placing.requested) return std::nullopt;
    const juce::Point<int> shift = actual.getPosition() - placing.requested.getPosition();
    const bool byframe = shift != juce::Point<int>() && shift == frame_corner(*frame);
    // The first answer is where the window system showed the window: a shown window's content
    // goes where it is asked to under some window systems, its frame under others, so the one is
    // tried, then the other. Any other move is the user's.
    if (placing.corrections == 0 || (placing.corrections == 1 && byframe)) {
        placing.requested = placing.corrections++ == 0 ? desired : desired - frame_corner(*frame);
        return placing.requested;
    }
    placing.done = true;
    return std::nullopt;
}

void windowplacement_open(juce::Component &window, juce::Rectangle<int> bounds) {
    WindowPlacing placing{bounds, {}, 0, false};
    placing.requested =
        windowplacement_fit(bounds, windowplacement_frame(window), windowplacement_userareas());
    window.setBounds(placing.requested);
    if (window.getPeer()) settle(window, placing);
}

juce::Rectangle<int> windowplacement_onscreen(const juce::Component &window) {
    const juce::ComponentPeer *peer = window.getPeer();
    return peer && !peer->isMinimised() ? peer->getBounds() : window.getBounds();
}

void windowplacement_getrect(const juce::Component &window, double rect[4]) {
    const juce::Rectangle<int> r = windowplacement_onscreen(window);
    const double values[4] = {double(r.getX()), double(r.getY()), double(r.getWidth()),
                              double(r.getHeight())};
    std::copy(values, values + 4, rect);
}
