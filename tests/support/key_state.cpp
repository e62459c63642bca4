// key state for tests: what the keyboard queries read instead of the toolkit.
#include "tests/support/key_state.h"

#include <atomic>

#include "app/keys_internal.h"

namespace {

std::atomic<bool> g_ctrlperiod{false};
std::atomic<bool> g_capslock{false};

KeyState test_keys() {
    KeyState k{};
    k.ctrl = g_ctrlperiod.load();
    k.period = g_ctrlperiod.load();
    k.capslock = g_capslock.load();
    return k;
}

void test_install() {
    keys_setstatefn(test_keys);
}

} // namespace

void app_setctrlperiodkey(bool down) {
    test_install();
    g_ctrlperiod.store(down);
}

void app_setcapslock(bool on) {
    test_install();
    g_capslock.store(on);
}
