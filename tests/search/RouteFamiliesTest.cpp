#include "RouteFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

using namespace trasa;

namespace {

struct RouteRun {
    qint32 col;
    qint32 row;
    qint32 firstIndex;
    friend bool operator==(const RouteRun&, const RouteRun&) = default;
};

// A route as its runs, first to last, read from the store.
std::vector<RouteRun> RunsOf(const RouteFamilies& families, FamilyRef family)
{
    std::vector<RouteRun> runs;
    // A route is never longer than the store; a longer walk is going round in circles.
    for (RouteRef ref = families.route(family);
         ref != NoRoute && qsizetype(runs.size()) <= families.routes().liveNodes();
         ref = families.routes()[ref].parent) {
        if (ref >= RouteRef(families.routes().liveNodes()))
            return {};
        const RouteNode& node = families.routes()[ref];
        runs.insert(runs.begin(), RouteRun{node.col, node.row, node.firstIndex});
    }
    return runs;
}

struct Member {
    FamilyRef family;
    qint32 index; // the route index of the member's own position
    std::vector<RouteRun> route;
};

// Families are made and used up as the search makes and uses them, queue order, with a random number of
// children per expansion, often on the parent's cell: a store with room for one run or a few compacts
// again and again while many routes die, and every live family's route reads back as it was made, run for
// run. A fault in keeping, moving or re-pointing runs changes some route.
class FamiliesCompacting : public ::testing::TestWithParam<qsizetype> {};

TEST_P(FamiliesCompacting, KeepEveryLiveRoute)
{
    constexpr qint32 Capacity = 24;
    RouteFamilies families(Capacity, GetParam());
    std::mt19937 random{unsigned(GetParam())};
    std::deque<Member> queue;
    queue.push_back({families.start(0, 0, RouteFamilies::NoCell), 0, {{0, 0, 0}}});
    qint32 cellCounter = 0;
    qsizetype before = 0;
    int compactions = 0;
    for (int step = 0; step < 20000 && !queue.empty(); ++step) {
        const Member head = queue.front();
        // Up to three children, fewer when the queue is nearly full or the route long.
        const int most = std::min<int>(3, Capacity - int(queue.size()));
        int children = std::uniform_int_distribution<int>(0, std::max(most, 0))(random);
        if (head.route.size() > 40 || (queue.size() < 4 && children == 0))
            children = head.route.size() > 40 ? 0 : 1;
        if (children > 0) {
            const bool moved = std::bernoulli_distribution(0.6)(random);
            const RouteRun last = head.route.back();
            const qint32 col = moved ? ++cellCounter : last.col;
            const qint32 row = moved ? cellCounter % 7 : last.row;
            const qint32 index = head.index + 1;
            const FamilyRef family =
                families.add(head.family, moved, col, row, index, RouteFamilies::NoCell, 0);
            std::vector<RouteRun> route = head.route;
            if (moved)
                route.push_back({col, row, index});
            for (int i = 0; i < children; ++i)
                queue.push_back({family, index, route});
        }
        queue.pop_front();
        compactions += families.routes().liveNodes() < before;
        before = families.routes().liveNodes();
        for (const Member& member : queue)
            ASSERT_EQ(RunsOf(families, member.family), member.route) << "step " << step;
        if (queue.empty())
            queue.push_back({families.start(0, 0, RouteFamilies::NoCell), 0, {{0, 0, 0}}});
    }
    EXPECT_GT(compactions, 100);
}

INSTANTIATE_TEST_SUITE_P(FirstRoom, FamiliesCompacting, ::testing::Values(1, 3, 64));

// The marks of follow() are those of the head's route at every step, while families are made and used up in
// queue order and the store compacts under the walk again and again. Cells come back on other routes, the
// siblings' and cousins' routes share cells, and a route stands still on its cell for a while, so a walk that
// marks before it has unmarked, stops one run short, or keeps a route that a compaction moved, leaves a
// wrong mark.
class FamiliesFollowed : public ::testing::TestWithParam<qsizetype> {};

TEST_P(FamiliesFollowed, MarkTheHeadsRouteAlone)
{
    constexpr qint32 Capacity = 40;
    constexpr qint32 Cells = 16; // cells (c, 0) for c in 0 .. Cells - 1
    RouteFamilies families(Capacity, GetParam());
    std::mt19937 random{unsigned(GetParam()) + 7};
    std::deque<Member> queue;
    std::vector<int> marks(Cells, 0);
    const auto mark = [&](qint32 col, qint32 row, bool on) {
        ASSERT_EQ(row, 0);
        ASSERT_TRUE(col >= 0 && col < Cells);
        // Each cell is marked once at most, and unmarked only when marked.
        ASSERT_EQ(marks[size_t(col)], on ? 0 : 1) << "cell " << col;
        marks[size_t(col)] = on ? 1 : 0;
    };
    const auto restart = [&] {
        families.clear();
        std::fill(marks.begin(), marks.end(), 0);
        queue.push_back({families.start(0, 0, RouteFamilies::NoCell), 0, {{0, 0, 0}}});
    };
    restart();
    int compactions = 0;
    for (int step = 0; step < 30000; ++step) {
        const Member head = queue.front();
        std::vector<int> expected(Cells, 0);
        for (const RouteRun& run : head.route)
            expected[size_t(run.col)] = 1;
        // Some heads are not followed: the marks stay those of a route whose family may be gone by the next
        // one, and that route is kept until then.
        if (std::bernoulli_distribution(0.8)(random)) {
            families.follow(head.family, mark);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "step " << step;
            ASSERT_EQ(marks, expected) << "step " << step;
            ASSERT_EQ(families.followed(), families.route(head.family));
        }
        // Children on a free cell, each family on another one, or standing still.
        std::vector<qint32> free;
        for (qint32 col = 0; col < Cells; ++col) {
            if (!expected[size_t(col)])
                free.push_back(col);
        }
        std::shuffle(free.begin(), free.end(), random);
        const int most = std::min<int>(3, Capacity - int(queue.size()));
        int children = std::uniform_int_distribution<int>(0, std::max(most, 0))(random);
        if (queue.size() < 4 && children == 0)
            children = 1;
        // Routes of up to ten runs, so that the queue empties now and then.
        if (head.route.size() >= 10)
            children = 0;
        const quint64 generation = families.routes().generation();
        for (int i = 0; i < children; ++i) {
            const bool moved = !free.empty() && std::bernoulli_distribution(0.7)(random);
            const qint32 col = moved ? free.back() : head.route.back().col;
            if (moved)
                free.pop_back();
            const qint32 index = head.index + 1;
            const FamilyRef family =
                families.add(head.family, moved, col, 0, index, RouteFamilies::NoCell, 0);
            std::vector<RouteRun> route = head.route;
            if (moved)
                route.push_back({col, 0, index});
            const int members = std::uniform_int_distribution<int>(1, 2)(random);
            for (int m = 0; m < members && int(queue.size()) < Capacity; ++m)
                queue.push_back({family, index, route});
        }
        compactions += families.routes().generation() != generation;
        queue.pop_front();
        if (queue.empty())
            restart();
    }
    EXPECT_GT(compactions, 100);
}

INSTANTIATE_TEST_SUITE_P(FirstRoom, FamiliesFollowed, ::testing::Values(1, 3, 64));

// Families on their parent's cell share its route set while the set's slot cannot come round again before
// they are gone. The queue stays full, and spells in which every family stands still on its cell (and shares
// the set of its parent wherever it may) alternate with spells in which every family moves and takes a slot
// of its own, so that the members queued at the end of a still spell see as many slots taken as they can
// before they are expanded. A set shared for too long, or a slot taken while a family still reads it, shows
// as a wrong set of some queued member.
TEST(FamiliesSharingSets, EveryMemberReadsItsRoutesCells)
{
    constexpr qint32 Capacity = 24;
    constexpr quint64 Cells = 64;
    RouteFamilies families(Capacity, 3);
    const auto blocked = [](quint64 n) { return n == 0 || n == 63; };
    const auto number = [](qint32 col, qint32) { return qint64(col % 61 + 1); };
    families.rebuildSets(Cells, blocked, number, families.next());
    ASSERT_TRUE(families.setsOn());
    std::mt19937 random{11};
    std::deque<Member> queue;
    qint32 cellCounter = 0;
    for (int step = 0; step < 40000; ++step) {
        // A new search now and then, so that routes stay short.
        if (step % 2000 == 0 || queue.empty()) {
            families.clear();
            queue.assign(1, {families.start(0, 0, number(0, 0)), 0, {{0, 0, 0}}});
        }
        const Member head = queue.front();
        queue.pop_front();
        // One family per expansion, as the search makes them, of one or two members while there is room.
        const bool still = (step / 150) % 2 == 1;
        const bool moved = !still && std::bernoulli_distribution(0.9)(random);
        const qint32 col = moved ? ++cellCounter : head.route.back().col;
        const qint32 index = head.index + 1;
        const FamilyRef family = families.add(head.family, moved, col, 0, index, number(col, 0), 0);
        std::vector<RouteRun> route = head.route;
        if (moved)
            route.push_back({col, 0, index});
        const int members =
            std::min(std::uniform_int_distribution<int>(1, 2)(random), Capacity - int(queue.size()));
        for (int m = 0; m < members; ++m)
            queue.push_back({family, index, route});
        for (const Member& member : queue) {
            std::vector<bool> expected(Cells);
            for (quint64 n = 0; n < Cells; ++n)
                expected[n] = blocked(n);
            for (const RouteRun& run : member.route)
                expected[size_t(number(run.col, run.row))] = true;
            for (quint64 n = 0; n < Cells; ++n)
                ASSERT_EQ(RouteFamilies::SetHolds(families.set(member.family), n), expected[n])
                    << "step " << step << " number " << n;
        }
    }
}

// Route sets rebuilt for the live families from the oldest one on hold the blocked cells and the cells of
// each family's route, also after the store has compacted.
TEST(FamiliesCompacting, SetsRebuiltFromTheOldestFamily)
{
    RouteFamilies families(8, 1);
    // A chain of families of one member each along row 0, each made by the one before, which is then gone.
    FamilyRef oldest = families.start(0, 0, RouteFamilies::NoCell);
    for (qint32 col = 1; col <= 10; ++col)
        oldest = families.add(oldest, true, col, 0, col, RouteFamilies::NoCell, 0);
    // The last one's three members make three families on row 1, 2 and 3 of column 11.
    std::vector<FamilyRef> live = {oldest};
    for (qint32 row = 1; row <= 3; ++row)
        live.push_back(families.add(oldest, true, 11, row, 11, RouteFamilies::NoCell, 0));
    const auto number = [](qint32 col, qint32 row) { return qint64(row * 16 + col + 1); };
    families.rebuildSets(
        64, [](quint64 n) { return n == 63; }, number, oldest);
    ASSERT_TRUE(families.setsOn());
    for (size_t i = 0; i < live.size(); ++i) {
        for (quint64 n = 0; n < 64; ++n) {
            // Row 0 up to column 10, and the family's own cell.
            const bool expected =
                n == 63 || (n >= 1 && n <= 11) || (i > 0 && n == quint64(number(11, qint32(i))));
            EXPECT_EQ(RouteFamilies::SetHolds(families.set(live[i]), n), expected)
                << "family " << i << " number " << n;
        }
    }
}

} // namespace
