// patcher_compare stand-in: the patcher-tab comparison until the patcher document model exists.
#include "standins/patcher_compare.h"

#include <atomic>

namespace {
std::atomic<t_atom_long (*)(void *, void *)> test_answer{nullptr};
} // namespace

t_atom_long patchertab_compare(void *first, void *second) {
    t_atom_long (*answer)(void *, void *) = test_answer.load();
    return answer != nullptr ? answer(first, second) : 1;
}

void patchertab_compare_settest(t_atom_long (*answer)(void *first, void *second)) {
    test_answer.store(answer);
}
