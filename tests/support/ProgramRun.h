// A program run by a test to its end: its exit status and what it printed.
#pragma once

#include <QByteArray>
#include <QProcess>

struct ProgramResult {
    int Status = -1; // -1: did not end in time (killed); -2: ended by a signal
    QByteArray Out, Err;
};

// Waits up to 20 s for the started `process` to end, else kills it.
inline ProgramResult FinishProgram(QProcess &process) {
    ProgramResult r;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.Out = process.readAllStandardOutput();
    r.Err = process.readAllStandardError();
    return r;
}
