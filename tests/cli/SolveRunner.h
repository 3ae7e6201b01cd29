#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// One run of trasa-solve: its exit status and what it printed.
struct SolveRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArrayList traceLines() const
    {
        QByteArrayList lines = out.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

inline SolveRun RunSolve(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TRASA_SOLVE), arguments);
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
