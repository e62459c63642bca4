// ui component animator: bounds and opacity moved along a curve of the time passed on the ui
// clock; each start and end told to listeners synchronously.
#include "ui/animation/uicomponentanimator.h"

#include <algorithm>

#include "ui/lookandfeel/uiclock.h"

namespace {

constexpr int kTickMs = 20; // 50 steps a second

UiComponentAnimator *g_instance = nullptr;

// The share of the distance covered at a share of the time: a curve that starts at the start
// speed, passes the middle at the speed that makes the whole distance 1, and ends at the end
// speed.
double distance_at(double time, double startSpeed, double endSpeed) {
    const double total = 4.0 / (startSpeed + endSpeed + 2.0);
    const double start = std::max(0.0, startSpeed * total);
    const double mid = total;
    const double end = std::max(0.0, endSpeed * total);
    if (time < 0.5) return time * (start + time * (mid - start));
    const double t = time - 0.5;
    return 0.5 * (start + 0.5 * (mid - start)) + t * (mid + t * (end - mid));
}

double between(double from, double to, double share) {
    return from + (to - from) * share;
}

int edge(int from, int to, double share) {
    return juce::roundToInt(between(from, to, share));
}

// Whether a pop-up menu is open in front of the component's window. The toolkit closes such a
// menu whenever the display reports its window moved or resized (as when the window is dragged
// by its title bar), so a window animated then would close the menu the user has just opened.
bool uicomponentanimator_undermenu(const juce::Component &component) {
    if (!component.isOnDesktop() || !component.isCurrentlyBlockedByAnotherModalComponent())
        return false;
    const juce::Component *modal = juce::Component::getCurrentlyModalComponent();
    const juce::ComponentPeer *peer = modal ? modal->getPeer() : nullptr;
    return peer && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
}

} // namespace

struct UiComponentAnimator::Task {
    juce::Component::SafePointer<juce::Component> component;
    juce::Rectangle<int> from;
    juce::Rectangle<int> to;
    float fromAlpha;
    float toAlpha;
    juce::uint32 start;
    int durationMs;
    double startSpeed;
    double endSpeed;
    juce::uint32 lastTick = 0;

    // True while a menu is open over the component's window: the animation's time stands still
    // from its last tick, and it goes on from where it was once the menu has closed.
    bool hold(juce::uint32 now) {
        const juce::Component *c = component.getComponent();
        const bool still = c && uicomponentanimator_undermenu(*c);
        if (still) start += now - lastTick;
        lastTick = now;
        return still;
    }

    // Places the component for the time; true once it has arrived.
    bool step(juce::uint32 now) {
        juce::Component *c = component.getComponent();
        if (!c) return true;
        const double time = durationMs > 0 ? (now - start) / static_cast<double>(durationMs) : 1;
        if (time >= 1.0) {
            finish();
            return true;
        }
        const double d = distance_at(std::max(0.0, time), startSpeed, endSpeed);
        // Edges, not sizes: an edge that does not move stays exactly where it is.
        c->setBounds(juce::Rectangle<int>::leftTopRightBottom(
            edge(from.getX(), to.getX(), d), edge(from.getY(), to.getY(), d),
            edge(from.getRight(), to.getRight(), d), edge(from.getBottom(), to.getBottom(), d)));
        c->setAlpha(static_cast<float>(between(fromAlpha, toAlpha, d)));
        return false;
    }

    void finish() {
        if (juce::Component *c = component.getComponent()) {
            c->setBounds(to);
            c->setAlpha(toAlpha);
        }
    }
};

UiComponentAnimator &UiComponentAnimator::instance() {
    if (!g_instance) g_instance = new UiComponentAnimator();
    return *g_instance;
}

UiComponentAnimator::~UiComponentAnimator() {
    stopTimer();
    if (g_instance == this) g_instance = nullptr;
}

UiComponentAnimator::Task *UiComponentAnimator::find(const juce::Component &component) const {
    for (const auto &task : tasks)
        if (task->component.getComponent() == &component) return task.get();
    return nullptr;
}

void UiComponentAnimator::animateComponent(juce::Component &component,
                                           juce::Rectangle<int> finalBounds, float finalAlpha,
                                           int durationMs, double startSpeed, double endSpeed) {
    Task *task = find(component);
    if (!task) {
        tasks.push_back(std::make_unique<Task>());
        task = tasks.back().get();
        task->component = &component;
    }
    *task = Task{&component, component.getBounds(), finalBounds, component.getAlpha(),
                 finalAlpha, uiclock_now(),         durationMs,  startSpeed,
                 endSpeed};
    task->lastTick = task->start;
    if (!isTimerRunning()) startTimer(kTickMs);
    sendSynchronousChangeMessage();
}

void UiComponentAnimator::cancelAnimation(juce::Component &component, bool moveToFinalPosition) {
    Task *task = find(component);
    if (!task) return;
    if (moveToFinalPosition) task->finish();
    std::erase_if(tasks, [task](const auto &t) { return t.get() == task; });
    sendSynchronousChangeMessage();
}

bool UiComponentAnimator::isAnimating(const juce::Component &component) const {
    return find(component) != nullptr;
}

juce::Rectangle<int>
UiComponentAnimator::getComponentDestination(juce::Component &component) const {
    const Task *task = find(component);
    return task ? task->to : component.getBounds();
}

void UiComponentAnimator::timerCallback() {
    const juce::uint32 now = uiclock_now();
    // Steps first, listeners after: a listener may start the next animation.
    std::vector<std::unique_ptr<Task>> running;
    running.swap(tasks);
    bool ended = false;
    for (auto &task : running) {
        if (task->hold(now)) {
            if (!find(*task->component)) tasks.push_back(std::move(task));
        } else if (task->step(now))
            ended = true;
        else if (!find(*task->component))
            tasks.push_back(std::move(task));
    }
    if (tasks.empty()) stopTimer();
    if (ended) sendSynchronousChangeMessage();
}
