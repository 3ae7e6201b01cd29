#include "RecordingHost.h"

#include "EventPacer.h"
#include "Failure.h"
#include "FailureText.h"
#include "LoadMap.h"
#include "RouteSearch.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace trasa;

namespace {

// Events that answer the search's asks from a script and note at which expansion each ask and each
// processing came.
class ScriptedHost : public RecordingHost {
public:
    ScriptedHost(QString fileName, const RouteSearch& search, std::vector<Due> answers)
        : RecordingHost(std::move(fileName)), m_search(search), m_answers(std::move(answers))
    {
    }
    Due eventsDue(bool first) override
    {
        asks.push_back(m_search.expansions());
        firsts.push_back(first);
        const Due answer = m_answers[std::min(asks.size(), m_answers.size()) - 1];
        return answer;
    }
    bool processEvents() override
    {
        processedAt.push_back(m_search.expansions());
        return RecordingHost::processEvents();
    }

    std::vector<qint64> asks;
    std::vector<bool> firsts;
    std::vector<qint64> processedAt;

private:
    const RouteSearch& m_search;
    std::vector<Due> m_answers;
};

// Border walls, the start in the middle, no goal: 1429 expansions, then the queue is full.
const QByteArrayList roomWithoutGoal = {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"};

TEST(EventsDue, AreAskedAtTheFirstExpansionAndThenAfterAsManyAsTheyAnswered)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, roomWithoutGoal);
    RouteSearch search;
    // The last answer holds from then on.
    ScriptedHost host(files.path("solution.txt"), search,
                      {{false, 3}, {true, 2}, {false, 1}, {true, 5}, {false, 600}});
    EXPECT_EQ(FailureText([&] { search.RunSearch(loaded.map, loaded.start, host.options()); }),
              "Search queue is full (10000 states)");
    EXPECT_EQ(host.asks, (std::vector<qint64>{1, 4, 6, 7, 12, 612, 1212}));
    EXPECT_EQ(host.firsts, (std::vector<bool>{true, false, false, false, false, false, false}));
    EXPECT_EQ(host.processedAt, (std::vector<qint64>{4, 7}));
    // Every expanded state is still traced, in order.
    EXPECT_EQ(qint64(host.trace().size()), search.expansions());
}

TEST(EventsDue, AStopIsSeenAtTheProcessingThatTheyAnsweredFor)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, roomWithoutGoal);
    RouteSearch search;
    ScriptedHost host(files.path("solution.txt"), search, {{false, 10}, {true, 10}});
    host.onEvents = [](int processing) { return processing < 3; };
    EXPECT_EQ(search.RunSearch(loaded.map, loaded.start, host.options()).end, SearchEnd::Stopped);
    EXPECT_EQ(host.processedAt, (std::vector<qint64>{11, 21, 31}));
    EXPECT_EQ(search.expansions(), 31);
}

TEST(EventsDue, ASearchGivenNoEventsAsksNone)
{
    TestFiles files;
    const LoadedMap loaded = LoadRows(files, roomWithoutGoal);
    RouteSearch search;
    ScriptedHost host(files.path("solution.txt"), search, {{true, 1}});
    host.answersEvents = false;
    EXPECT_EQ(FailureText([&] { search.RunSearch(loaded.map, loaded.start, host.options()); }),
              "Search queue is full (10000 states)");
    EXPECT_TRUE(host.asks.empty());
    EXPECT_EQ(host.events, 0);
}

// The checks follow the pace of the last interval, also where an expansion takes a fraction of a nanosecond
// (the repeating states of a run), and fall back at the first check after the expansions slow down.
TEST(EventPacer, SpacesItsChecksByThePaceOfTheLastInterval)
{
    struct Pace {
        qint64 picoseconds; // an expansion's time
        qint32 interval;    // the expansions to the next check, once the pace is measured
    };
    const std::vector<Pace> paces = {{100, EventPacer::MaxCheckInterval},
                                     {20'000, 400},
                                     {100, EventPacer::MaxCheckInterval},
                                     {3'000'000, 2},
                                     {2'000, 4000},
                                     {0, EventPacer::MaxCheckInterval},
                                     {9'000'000, 1}};
    qint64 picoseconds = 0;
    EventPacer pacer([&] { return picoseconds / 1000; });
    pacer.processed();
    qint32 interval = pacer.check(true).askAgainIn;
    EXPECT_EQ(interval, 1);
    for (const Pace& pace : paces) {
        // Two intervals at the pace: the first measures it, the second shows that it holds.
        for (int i = 0; i < 2; ++i) {
            picoseconds += pace.picoseconds * interval;
            interval = pacer.check(false).askAgainIn;
            EXPECT_EQ(interval, pace.interval) << pace.picoseconds << " ps an expansion, check " << i;
        }
    }
}

// The window's rule on a clock of the test's: time moves on by `step` with each expanded state and by a
// fixed time with each processing of events (read as the search's expansions and the processings so far).
struct PacingCase {
    const char* name;
    qint64 step; // nanoseconds per expansion
};

void PrintTo(const PacingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacedHost : public RecordingHost {
public:
    static constexpr qint64 ProcessingTime = 250'000;
    static constexpr int Processings = 120;

    PacedHost(QString fileName, const RouteSearch& search, qint64 step)
        : RecordingHost(std::move(fileName)), m_search(search), m_step(step), m_pacer([this] {
              ++clockReads;
              return now();
          })
    {
    }
    qint64 now() const
    {
        return Start + m_step * m_search.expansions() + ProcessingTime * qint64(ends.size());
    }
    Due eventsDue(bool first) override
    {
        ++asks;
        if (first)
            firstAsks.push_back(asks);
        return m_pacer.check(first);
    }
    bool processEvents() override
    {
        starts.push_back(now());
        ends.push_back(starts.back() + ProcessingTime);
        m_pacer.processed();
        // Enough processings to see the rule at work, also where the map would run on for hours.
        return int(starts.size()) < Processings;
    }

    static constexpr qint64 Start = 1'000'000'000;
    int clockReads = 0;
    int asks = 0;
    std::vector<int> firstAsks;
    std::vector<qint64> starts;
    std::vector<qint64> ends;

private:
    const RouteSearch& m_search;
    qint64 m_step;
    EventPacer m_pacer;
};

class EventPacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(EventPacing, EventsAreHandledOnceAMillisecondHasPassedAndNoLater)
{
    const qint64 step = GetParam().step;
    TestFiles files;
    LoadedMap loaded;
    loaded.start = LoadMap(loaded.map, QStringLiteral(TRASA_SOURCE_DIR "/bench/pocket.txt"), nullptr);
    RouteSearch search;
    PacedHost host(files.path("solution.txt"), search, step);
    try {
        search.RunSearch(loaded.map, loaded.start, host.options());
    } catch (const Failure&) {
        // Where time runs slowly, the map ends with a route too long before enough processings.
    }
    ASSERT_GE(host.starts.size(), 3u);
    EXPECT_EQ(host.firstAsks, std::vector<int>{1});
    // At the first expansion, before the second.
    EXPECT_EQ(host.starts.front(), PacedHost::Start + step);
    const qint64 checkSpacing = std::max(EventPacer::CheckSpacing, step);
    for (size_t i = 1; i < host.starts.size(); ++i) {
        const qint64 waited = host.starts[i] - host.ends[i - 1];
        EXPECT_GE(waited, EventPacer::EventInterval) << "processing " << i;
        EXPECT_LE(waited, EventPacer::EventInterval + checkSpacing) << "processing " << i;
    }
    // The clock is read at the asks alone (and once after each processing), and asked about only as often as
    // the expansions take to fill the spacing of the checks.
    const qint64 interval =
        std::clamp<qint64>(EventPacer::CheckSpacing / step, 1, EventPacer::MaxCheckInterval);
    EXPECT_EQ(host.clockReads, host.asks + int(host.starts.size()));
    EXPECT_LE(host.asks, 2 + search.expansions() / interval);
}

INSTANTIATE_TEST_SUITE_P(Steps, EventPacing,
                         ::testing::Values(PacingCase{"faster_than_the_clock", 1},
                                           PacingCase{"engine_speed", 20}, PacingCase{"microseconds", 3'000},
                                           PacingCase{"slower_than_the_checks", 40'000},
                                           PacingCase{"slower_than_the_interval", 2'500'000}),
                         [](const ::testing::TestParamInfo<PacingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
