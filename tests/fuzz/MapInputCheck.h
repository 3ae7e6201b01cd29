#pragma once

#include <QByteArrayView>
#include <QString>

// Runs one map file, given as its bytes, through everything that reads a map: the text reader, LoadMap
// without and with an image area (of a size taken from the bytes), and (where the route search is built) a
// headless search with its real limits. Used by the fuzzer and by the test that replays the kept inputs.
namespace trasa::fuzz {

struct InputOutcome {
    // How the input ended: "solved", "no route", "loaded" (no search built in), "stopped" (the expansion
    // budget ran out), or a failure's text.
    QString end;
    // Empty when the input ended in one of the allowed ways with every check met; otherwise what went wrong.
    QString violation;
};

// expansionBudget > 0 stops a search after that many expansions, as the window's close would: some maps make
// the search run for millions of expansions before a limit ends it, which under the sanitizers takes a
// minute and would leave the fuzzer little time for anything else. 0 runs every search to its own end.
InputOutcome CheckMapInput(QByteArrayView bytes, qint64 expansionBudget = 0);

} // namespace trasa::fuzz
