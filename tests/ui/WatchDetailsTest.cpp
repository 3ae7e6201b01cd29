/*
 * Hands outcomes built by hand to a WatchDetails and checks the ending it derives from each; no
 * search is run. Each row of the table gives the outcome's fields and the ending expected of them.
 * After that check the same object is told to forget the search, which must take the ending back
 * to None.
 */
#include "WatchDetails.h"
#include "SearchOutcome.h"
#include "TImage.h"

#include <QFont>

#include <gtest/gtest.h>

#include <optional>

using namespace trasa;

namespace {

// How the details tell a search's end from its outcome, whether the search returned it or a failure ended
// it; the counts come from the search as it goes, the ending from the outcome alone.
struct EndingCase {
    // Serves as the test's name too, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    SearchEnd end;
    std::optional<SearchLimit> limit;
    // Goes with the failure cases as well: a failure with 5 moves is expected as NotCreated, the
    // ones with 0 as Failed.
    qint32 routeMoves;
    const char* failure;
    SearchEnding ending;
    qint32 linesWritten;     // with Written
    const char* failureText; // with Failed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndingCase; without it a failing case is printed as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class WatchEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WatchEndings, AreTheOutcomesEnds)
{
    const EndingCase& c = GetParam();
    TImage image;
    // The details are given the image's address, so the image is declared first and destroyed
    // last.
    WatchDetails details(&image, QFont());
    SearchOutcome outcome;
    outcome.end = c.end;
    outcome.expansions = 12;
    outcome.limit = c.limit;
    outcome.routeMoves = c.routeMoves;
    outcome.failure = QString::fromUtf8(c.failure);
    details.ended(outcome);
    EXPECT_EQ(details.details().ending, c.ending);
    // The line count is compared for a written solution alone, where 4 route moves must give 4
    // lines; the 0 in the other rows is a filler.
    if (c.ending == SearchEnding::Written) {
        EXPECT_EQ(details.details().linesWritten, c.linesWritten);
    }
    if (c.ending == SearchEnding::Failed) {
        EXPECT_EQ(details.details().failureText, QString::fromUtf8(c.failureText));
    }
    details.forgetSearch();
    EXPECT_EQ(details.details().ending, SearchEnding::None);
    EXPECT_TRUE(details.details().path.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WatchEndings,
    ::testing::Values(
        EndingCase{"solved", SearchEnd::Solved, std::nullopt, 4, "", SearchEnding::Written, 4, ""},
        EndingCase{"queue_empty", SearchEnd::QueueEmpty, std::nullopt, 0, "", SearchEnding::QueueEmpty, 0,
                   ""},
        EndingCase{"stopped", SearchEnd::Stopped, std::nullopt, 0, "", SearchEnding::Stopped, 0, ""},
        EndingCase{"queue_full", SearchEnd::LimitReached, SearchLimit::QueueFull, 0,
                   "Search queue is full (10000 states)", SearchEnding::QueueFull, 0, ""},
        EndingCase{"route_too_long", SearchEnd::LimitReached, SearchLimit::RouteTooLong, 0,
                   "Route is too long (2551 positions)", SearchEnding::RouteTooLong, 0, ""},
        EndingCase{"too_many_states", SearchEnd::LimitReached, SearchLimit::TooManyStates, 0,
                   "Search is too large (50000000 states)", SearchEnding::TooManyStates, 0, ""},
        EndingCase{"file_not_created", SearchEnd::Failed, std::nullopt, 5, "Cannot create file ",
                   SearchEnding::NotCreated, 0, ""},
        EndingCase{"painting_failed", SearchEnd::Failed, std::nullopt, 0, "Division by zero",
                   SearchEnding::Failed, 0, "Division by zero"},
        EndingCase{"out_of_memory", SearchEnd::Failed, std::nullopt, 0, "Out of memory", SearchEnding::Failed,
                   0, "Out of memory"}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

} // namespace
