// font list: the installed fonts, listed once by the toolkit, on a thread of its own when the
// windowed start asks, else by the first caller that needs them; the system's font matching is
// made ready with them, so that the first text measured does not load its configuration.
#include "graphics/fontlist.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "graphics/jgraphics_internal.h"
#include "vek_systhread.h"

namespace {

enum class ListState { None, Listing, Listed };

// Never destroyed: the listing thread may still run while the process exits.
struct FontList {
    std::mutex lock;
    std::condition_variable listed;
    ListState state = ListState::None;
    std::atomic<bool> ready{false};   // listed
    std::atomic<bool> settled{false}; // listed, and the thread that listed them joined
    t_systhread thread = 0;           // joined by the first waiter that finds the listing over
    juce::StringArray families;
};

FontList &fontlist() {
    static auto *list = new FontList;
    return *list;
}

// The toolkit's scan; runs once, outside the lock.
void fontlist_make(FontList &list) {
    juce::StringArray families = juce::Font::findAllTypefaceNames();
    jfont_matching_prepare();
    std::lock_guard<std::mutex> hold(list.lock);
    list.families = std::move(families);
    list.state = ListState::Listed;
    list.ready.store(true);
    list.listed.notify_all();
}

// Joins the listing thread, once the listing is over; only the first caller finds it.
void fontlist_settle(FontList &list, std::unique_lock<std::mutex> &hold) {
    t_systhread thread = list.thread;
    list.thread = 0;
    hold.unlock();
    if (thread) systhread_join(thread, nullptr);
    list.settled.store(true);
}

void *fontlist_run(void *) {
    fontlist_make(fontlist());
    return nullptr;
}

} // namespace

void fontlist_begin() {
    FontList &list = fontlist();
    {
        std::lock_guard<std::mutex> hold(list.lock);
        if (list.state != ListState::None) return;
        list.state = ListState::Listing;
        if (systhread_create(fontlist_run, nullptr, 0, 0, 0, &list.thread) == VEK_ERR_NONE) return;
        list.state = ListState::None; // no thread: the first that needs the fonts lists them
    }
}

void fontlist_wait() {
    FontList &list = fontlist();
    if (list.settled.load()) return;
    std::unique_lock<std::mutex> hold(list.lock);
    if (list.state == ListState::None) {
        list.state = ListState::Listing;
        hold.unlock();
        fontlist_make(list);
        list.settled.store(true);
        return;
    }
    list.listed.wait(hold, [&list] { return list.state == ListState::Listed; });
    fontlist_settle(list, hold);
}

bool fontlist_ready() {
    return fontlist().ready.load();
}

const juce::StringArray &fontlist_families() {
    fontlist_wait();
    return fontlist().families;
}
