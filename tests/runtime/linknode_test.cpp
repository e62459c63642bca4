// list node tests: freed nodes reused, chunks not grown by a reuse, nodes made and freed from two
// threads at once, and nodes that change between carved and heap blocks while they live.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "runtime/containers/linknode_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Nodes are cut from chunks while one lives, whatever the build's default.
class LinknodeCarving {
  public:
    explicit LinknodeCarving(bool carve = true) : previous_(sysmem_pool_setcarving(carve)) {}
    ~LinknodeCarving() { sysmem_pool_setcarving(previous_); }
    LinknodeCarving(const LinknodeCarving &) = delete;
    LinknodeCarving &operator=(const LinknodeCarving &) = delete;

  private:
    bool previous_;
};

// More than one chunk's worth, so that a run crosses from one chunk to the next.
constexpr t_ptr_int kLinknodeMany = 10000;

std::vector<t_linklist_node *> linknode_make(t_ptr_int n) {
    std::vector<t_linklist_node *> nodes;
    for (t_ptr_int i = 0; i < n; i++) {
        nodes.push_back(linknode_new());
        EXPECT_NE(nodes.back(), nullptr);
    }
    return nodes;
}

void linknode_freeall(const std::vector<t_linklist_node *> &nodes) {
    for (t_linklist_node *node : nodes)
        linknode_free(node);
}

// A list of plain markers, never freed.
t_linklist *linknode_markerlist() {
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_REF);
    return x;
}

void *linknode_tag(int thread, int i) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(thread) << 32 | (uintptr_t)i);
}

// One thread's share of the race: lists of its own built and emptied, nodes made and freed
// directly, and items added to and taken from the list both threads share. Each node carries
// the thread's tag, which the other thread would overwrite if it were handed the same node.
void linknode_churn(int thread, t_linklist *shared, int rounds, int *mismatches) {
    for (int r = 0; r < rounds; r++) {
        t_linklist *own = linknode_markerlist();
        std::vector<t_linklist_node *> direct;
        for (int i = 0; i < 64; i++) {
            linklist_append(own, linknode_tag(thread, i));
            direct.push_back(linknode_new());
            direct.back()->n_item = linknode_tag(thread, i);
            linklist_append(shared, linknode_tag(thread, r * 64 + i));
        }
        for (int i = 0; i < 64; i++) {
            *mismatches += direct[i]->n_item != linknode_tag(thread, i);
            *mismatches += linklist_getindex(own, i) != linknode_tag(thread, i);
            *mismatches += linklist_chuckobject(shared, linknode_tag(thread, r * 64 + i)) != 0;
        }
        linknode_freeall(direct);
        linklist_deleteindex(own, 0);
        linklist_chuck(own);
    }
}

TEST(LinknodeTest, FreedNodesAreHandedOutAgainWithoutANewChunk) {
    LinknodeCarving carving;
    std::vector<t_linklist_node *> first = linknode_make(kLinknodeMany);
    std::set<t_linklist_node *> firstset(first.begin(), first.end());
    EXPECT_EQ(firstset.size(), first.size()) << "a node was handed out twice";
    for (t_linklist_node *node : first)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % sizeof(t_linklist_node), 0u);
    linknode_freeall(first);
    LinknodeCounts freed = linknode_counts();
    EXPECT_GE(freed.spare, kLinknodeMany);

    std::vector<t_linklist_node *> second = linknode_make(kLinknodeMany);
    LinknodeCounts again = linknode_counts();
    EXPECT_EQ(again.chunks, freed.chunks);
    EXPECT_EQ(again.spare, freed.spare - kLinknodeMany);
    for (t_linklist_node *node : second)
        EXPECT_EQ(firstset.count(node), 1u) << "a fresh node while freed ones waited";
    linknode_freeall(second);
}

TEST(LinknodeTest, FreshNodesAreCutThirtyTwoBytesApart) {
    LinknodeCarving carving;
    LinknodeCounts before = linknode_counts();
    std::vector<t_linklist_node *> nodes = linknode_make(before.spare + kLinknodeMany);
    LinknodeCounts after = linknode_counts();
    EXPECT_EQ(after.inuse, before.inuse + before.spare + kLinknodeMany);
    // Past the reused ones, each node follows the last one in its chunk with no header between.
    t_ptr_int adjacent = 0;
    for (size_t i = (size_t)before.spare + 1; i < nodes.size(); i++)
        adjacent +=
            reinterpret_cast<uintptr_t>(nodes[i]) - reinterpret_cast<uintptr_t>(nodes[i - 1]) ==
            sizeof(t_linklist_node);
    EXPECT_GE(adjacent, kLinknodeMany - 1 - (after.chunks - before.chunks));
    linknode_freeall(nodes);
}

TEST(LinknodeTest, ListsKeepTheirNodesInTheChunks) {
    LinknodeCarving carving;
    LinknodeCounts before = linknode_counts();
    t_linklist *x = linknode_markerlist();
    for (int i = 0; i < 100; i++)
        linklist_append(x, linknode_tag(0, i));
    EXPECT_EQ(linknode_counts().inuse, before.inuse + 100);
    linklist_deleteindex(x, 5);
    linklist_chuckindex(x, 5);
    EXPECT_EQ(linknode_counts().inuse, before.inuse + 98);
    linklist_clear(x);
    EXPECT_EQ(linknode_counts().inuse, before.inuse);
    linklist_append(x, linknode_tag(0, 1));
    linklist_chuck(x);
    EXPECT_EQ(linknode_counts().inuse, before.inuse);
}

TEST(LinknodeTest, NodesOutliveAChangeOfCarving) {
    t_linklist_node *heap = nullptr;
    t_linklist_node *carved = nullptr;
    {
        LinknodeCarving off(false);
        heap = linknode_new();
    }
    LinknodeCounts before;
    {
        LinknodeCarving on;
        carved = linknode_new();
        before = linknode_counts();
        linknode_free(heap); // a heap block goes back to the heap, not onto the free list
        EXPECT_EQ(linknode_counts().spare, before.spare);
    }
    {
        LinknodeCarving off(false);
        linknode_free(carved); // a carved node goes onto the free list whatever the setting
        EXPECT_EQ(linknode_counts().spare, before.spare + 1);
        EXPECT_EQ(linknode_counts().inuse, before.inuse - 1);
    }
    linknode_free(nullptr);
}

TEST(LinknodeTest, ASecondFreeIsRefusedAndTheNodeHandedOutOnce) {
    LinknodeCarving carving;
    t_linklist_node *node = linknode_new();
    ASSERT_NE(node, nullptr);
    linknode_free(node);
    LinknodeCounts freed = linknode_counts();
    {
        ConsoleCapture capture;
        linknode_free(node);
        char expected[64];
        std::snprintf(expected, sizeof expected, "linknode_free: trying to free bad ptr %lx\n",
                      (unsigned long)(uintptr_t)node);
        EXPECT_EQ(capture.debugOutput(), expected);
        EXPECT_TRUE(capture.lines().empty());
    }
    EXPECT_EQ(linknode_counts().spare, freed.spare);
    EXPECT_EQ(linknode_counts().inuse, freed.inuse);
    t_linklist_node *again = linknode_new();
    t_linklist_node *other = linknode_new();
    EXPECT_EQ(again, node);
    EXPECT_NE(other, node);
    // Reused, the node is freed as any other.
    linknode_free(again);
    linknode_free(other);
    EXPECT_EQ(linknode_counts().inuse, freed.inuse);
}

TEST(LinknodeTest, TwoThreadsMakeAndFreeNodesAtOnce) {
    LinknodeCarving carving;
    LinknodeCounts before = linknode_counts();
    t_linklist *shared = linknode_markerlist();
    int mismatches[2] = {0, 0};
    constexpr int kRounds = 400;
    std::thread a(linknode_churn, 1, shared, kRounds, &mismatches[0]);
    std::thread b(linknode_churn, 2, shared, kRounds, &mismatches[1]);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0] + mismatches[1], 0);
    EXPECT_EQ(linklist_getsize(shared), 0);
    linklist_chuck(shared);
    EXPECT_EQ(linknode_counts().inuse, before.inuse);
}

} // namespace
