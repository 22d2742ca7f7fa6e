// How an engine run ended, in the window's words: shown after the engine's
// own lines, so that the last word says what happened to the files.
#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class EngineRunner;

struct RunEnding {
    enum class Kind {
        Exited,      // the engine ended by itself with `exitCode`
        Stopped,     // the user stopped it (Stop, or closing the window)
        Crashed,     // it ended abnormally, or without its report, not by the user
        NotStarted,  // it could not be started
    };
    Kind kind = Kind::Exited;
    int exitCode = 0;
    bool restore = false;          // the run was a restore (-R), in place
    QString folder;                // where the copy went: the target, or the restored folder
    std::optional<qint64> size;    // the bytes of the copy in `folder`, when known
    QString errorText;             // the engine's "Error Text", its lines joined by "; "
    QStringList notes;             // the engine's notes before its report: facts behind a failure, warnings

    // The window's words for this ending, on one line.
    QString text() const;
};

// How the finished run of `runner`, started with `choice`, ended; for an
// exit code 0 with the copy's folder and size.
RunEnding runEnding(const EngineRunner& runner, const EngineChoice& choice);

// The exit codes that mean the engine was stopped by the user (the engine's
// table: -1, which Linux reports as 255).
bool isUserStopCode(int exitCode);

// What an exit code means, in the plain words of the engine's table.
QString exitCodeMeaning(int exitCode);

// True when the output holds the engine's final report ("Exit Code: <n>"),
// which an engine that ends by itself always prints.
bool hasFinalReport(const QByteArray& output);

// The lines after "Error Text:" in the engine's final report, without empty
// lines, joined by "; "; empty when the report has none.
QString engineErrorText(const QByteArray& output);

// The engine's notes (EngineOutput.h): the lines between its last progress
// line and its final report, in their order; empty when there are none.
QStringList engineNotes(const QByteArray& output);

// The folder the engine writes a copy to for `choice`: the target, or without
// one the engine's default target; the source itself for a restore.
// Absolute, with native separators.
QString copyFolder(const EngineChoice& choice);

// The bytes in what a copy consists of inside `folder` (its BDMV and
// CERTIFICATE trees); nothing when the folder holds neither.
std::optional<qint64> copySize(const QString& folder);
