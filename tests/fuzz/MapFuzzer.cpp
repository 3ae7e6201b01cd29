#include "MapInputCheck.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points: every input is a map file. An input that ends in anything but a solution, an
// empty queue or one of the failure texts the program names stops the fuzzer with the reason.

namespace {

// TRASA_FUZZ_EXPANSIONS: how many expansions a search may make before the fuzzer stops it; 0 for none.
qint64 expansionBudget = 50000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const QByteArray budget = qgetenv("TRASA_FUZZ_EXPANSIONS"); !budget.isEmpty())
        expansionBudget = budget.toLongLong();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own arguments out of the list it is given: give it one of its own, not libFuzzer's.
    static int argc = 1;
    static char name[] = "trasa-fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const trasa::fuzz::InputOutcome outcome = trasa::fuzz::CheckMapInput(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), expansionBudget);
    if (!outcome.violation.isEmpty()) {
        std::fprintf(stderr, "trasa-fuzz: %s\n", outcome.violation.toUtf8().constData());
        std::abort();
    }
    return 0;
}
