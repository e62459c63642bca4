// Undo benchmarks: undoing a move of 1,000 or 10,000 boxes through the patcher controller against
// the move itself, and what the undo stack holds per entry after 10,000 edits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_heap.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

constexpr int kEdits = 10000;
constexpr int kEditedBoxes = 100;

// A patcher of n boxes in rows, and the boxes as object atoms.
struct Boxes {
    t_jpatcher *patcher = nullptr;
    std::vector<t_jbox *> boxes;

    explicit Boxes(int n) : patcher(new_patcher()) {
        for (int i = 0; patcher && i < n; ++i)
            boxes.push_back(
                new_box(patcher, "{\"vekclass\": \"ptest_color\", \"patching_rect\": [" +
                                     std::to_string(i % 40 * 70) + ", " +
                                     std::to_string(i / 40 * 30) + ", 60, 22]}"));
    }
    ~Boxes() {
        if (patcher) object_free(patcher);
    }
    Boxes(const Boxes &) = delete;
    Boxes &operator=(const Boxes &) = delete;

    bool made() const {
        return patcher && patcher->p_controller &&
               std::find(boxes.begin(), boxes.end(), nullptr) == boxes.end();
    }
    t_object *controller() const { return patcher->p_controller; }

    // The controller's answer to the list message.
    t_atom_long send(const char *selector, std::vector<t_atom> atoms) const {
        t_atom rv;
        atom_setlong(&rv, -1);
        object_method_typed(controller(), gensym(selector), static_cast<t_atom_long>(atoms.size()),
                            atoms.data(), &rv);
        return atom_getlong(&rv);
    }
    t_atom_long undo() const {
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(controller(), gensym("undo"))));
    }
    // Undoes the newest entry and drops the redo entry the undo made, so that the next move has
    // no redo stack to free.
    void undo_untimed() const {
        undo();
        linklist_clear(jpatchercontroller_getundo(controller())->u_redostack->g_items);
    }
    t_atom_long undoentries() const {
        return jundo_commandgroup_size(jpatchercontroller_getundo(controller())->u_undostack);
    }
};

t_atom number(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

// "moveboxes" of the boxes by (1, 1).
std::vector<t_atom> move_atoms(const std::vector<t_jbox *> &boxes) {
    std::vector<t_atom> atoms(1);
    atom_setsym(&atoms[0], gensym("patching_rect"));
    atoms.push_back(number(1));
    atoms.push_back(number(1));
    for (t_jbox *b : boxes) {
        atoms.emplace_back();
        atom_setobj(&atoms.back(), b);
    }
    return atoms;
}

// "setattr" of the box's "level" to v.
std::vector<t_atom> level_atoms(t_jbox *b, t_atom_long v) {
    std::vector<t_atom> atoms(4);
    atom_setsym(&atoms[0], gensym("level"));
    atom_setlong(&atoms[1], 1);
    atom_setlong(&atoms[2], v);
    atom_setobj(&atoms[3], b);
    return atoms;
}

// The peer: one "moveboxes" of the boxes, undone outside the timed part so that the boxes
// stay in place and the undo stack stays one entry deep; the undo and the move below each start
// from empty redo stacks.
void BM_MoveBoxes(benchmark::State &state) {
    patcher_test_initclasses();
    Boxes p(static_cast<int>(state.range(0)));
    if (!p.made()) return state.SkipWithError("the boxes were not made");
    const std::vector<t_atom> move = move_atoms(p.boxes);
    for (auto _ : state) {
        if (p.send("moveboxes", move) != 0) return state.SkipWithError("the move failed");
        state.PauseTiming();
        p.undo_untimed();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveBoxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The undo of that move, the move made outside the timed part.
void BM_UndoMoveBoxes(benchmark::State &state) {
    patcher_test_initclasses();
    Boxes p(static_cast<int>(state.range(0)));
    if (!p.made()) return state.SkipWithError("the boxes were not made");
    const std::vector<t_atom> move = move_atoms(p.boxes);
    t_rect before{};
    jbox_get_patching_rect(&p.boxes.back()->b_ob, &before);
    for (auto _ : state) {
        state.PauseTiming();
        p.send("moveboxes", move);
        state.ResumeTiming();
        if (p.undo() != 0) return state.SkipWithError("the undo failed");
    }
    t_rect after{};
    jbox_get_patching_rect(&p.boxes.back()->b_ob, &after);
    if (after.x != before.x || after.y != before.y)
        state.SkipWithError("the undo did not put the boxes back");
}
BENCHMARK(BM_UndoMoveBoxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// n edits through the controller, each its own undo entry, on the boxes in turn: moves of one
// box, or changes of one box's "level".
bool edit(const Boxes &p, t_symbol *kind, int n) {
    for (int i = 0; i < n; ++i) {
        t_jbox *b = p.boxes[static_cast<size_t>(i % kEditedBoxes)];
        std::vector<t_atom> atoms =
            kind == gensym("setattr") ? level_atoms(b, i + 1) : move_atoms({b});
        if (p.send(kind->s_name, atoms) != 0) return false;
    }
    return true;
}

double held() {
    return static_cast<double>(bench_held_bytes());
}

// The allocator bytes the undo stack adds per entry over 10,000 edits on a patcher of 100
// boxes, in a fresh process after a smaller run has made what the process makes once:
// "move_bytes_per_entry" over 5,000 moves, "setattr_bytes_per_entry" over 5,000 changes of an
// attribute after them, "bytes_per_entry" over both.
void BM_UndoStackMemory(benchmark::State &state) {
    patcher_test_initclasses();
    t_symbol *kinds[2] = {gensym("moveboxes"), gensym("setattr")};
    double bytes[3] = {};
    for (auto _ : state) {
        state.PauseTiming();
        bool warmed = false;
        {
            Boxes warm(kEditedBoxes);
            warmed = warm.made() && edit(warm, kinds[0], kEditedBoxes) &&
                     edit(warm, kinds[1], kEditedBoxes);
        }
        Boxes p(kEditedBoxes);
        if (!warmed || !p.made()) return state.SkipWithError("the boxes were not made");
        double at[3] = {held(), 0, 0};
        for (int k = 0; k < 2; ++k) {
            state.ResumeTiming();
            bool edited = edit(p, kinds[k], kEdits / 2);
            state.PauseTiming();
            at[k + 1] = held();
            if (!edited) return state.SkipWithError("an edit failed");
        }
        if (p.undoentries() != kEdits) return state.SkipWithError("the edits were not recorded");
        bytes[0] = (at[1] - at[0]) / (kEdits / 2);
        bytes[1] = (at[2] - at[1]) / (kEdits / 2);
        bytes[2] = (at[2] - at[0]) / kEdits;
        state.ResumeTiming();
    }
    state.counters["move_bytes_per_entry"] = bytes[0];
    state.counters["setattr_bytes_per_entry"] = bytes[1];
    state.counters["bytes_per_entry"] = bytes[2];
}
BENCHMARK(BM_UndoStackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
