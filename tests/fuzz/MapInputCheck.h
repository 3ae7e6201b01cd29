#pragma once

#include <QByteArrayView>
#include <QString>

// Runs one map file, given as its bytes, through everything that reads a map: the text reader, LoadMap
// without and with an image area, and (where the route search is built) a headless search with its real
// limits. Used by the fuzzer and by the test that replays the kept inputs.
namespace trasa::fuzz {

struct InputOutcome {
    // How the input ended: "solved", "no route", "loaded" (no search built in), or a failure's text.
    QString end;
    // Empty when the input ended in one of the allowed ways with every check met; otherwise what went wrong.
    QString violation;
};

InputOutcome CheckMapInput(QByteArrayView bytes);

} // namespace trasa::fuzz
