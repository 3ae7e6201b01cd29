/*
 * Starts trasa-solve as a child process, feeds it the given input and waits for its end, so that a
 * test can compare the exit status and the bytes of both output streams. RunSolve takes the
 * arguments and a SolveSetting and hands back a SolveRun. A run that doesn't end normally comes
 * back with exitCode -1 and both streams empty.
 */
#pragma once

#include "SolverEnvironment.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

// One run of trasa-solve: its exit status and what it printed.
struct SolveRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArrayList traceLines() const
    {
        // Output that ends with a newline splits into one empty piece too many: "a\nb\n" gives
        // three pieces and two lines, and empty output gives one piece and no line.
        QByteArrayList lines = out.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

// How a run is started besides its arguments.
struct SolveSetting {
    QByteArray input;         // standard input; closed at once after it
    QString workingDirectory; // empty: the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY; // bytes
};

inline SolveRun RunSolve(const QStringList& arguments, const SolveSetting& setting = {})
{
    QProcess process;
    process.setProcessEnvironment(SolverEnvironment());
    if (!setting.workingDirectory.isEmpty())
        process.setWorkingDirectory(setting.workingDirectory);
    if (setting.fileSizeLimit != RLIM_INFINITY || setting.addressSpaceLimit != RLIM_INFINITY) {
        const rlim_t fileLimit = setting.fileSizeLimit;
        const rlim_t spaceLimit = setting.addressSpaceLimit;
        // Runs in the child before the program starts, so the limits don't touch the test process.
        process.setChildProcessModifier([fileLimit, spaceLimit] {
            const rlimit fileSize{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            const rlimit space{spaceLimit, spaceLimit};
            ::setrlimit(RLIMIT_AS, &space);
        });
    }
    process.start(QStringLiteral(TRASA_SOLVE), arguments);
    process.write(setting.input);
    process.closeWriteChannel();
    SolveRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
