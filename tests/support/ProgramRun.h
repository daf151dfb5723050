// A program of ours run to its end, for the tests of its command line.
#pragma once

#include <QString>
#include <QStringList>

struct ProgramRun {
    int ExitCode = -1; // -1 when it did not start, was killed or crashed
    bool Finished = false;
    QString Out;
    QString Err;
};

// `program` run with `arguments` (at most `timeoutMs`, then killed).
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs);
