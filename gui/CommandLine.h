// The engine command line that the window's state amounts to: the preview
// shown to the user and the argument list handed to the engine.
#pragma once

#include <QString>
#include <QStringList>

#include "rules/RunChoice.h"

// A run's choice as the window holds it: the engine's own RunChoice (paths
// as the engine takes them, see toEnginePath), and what only the window knows.
struct EngineChoice {
    sv::RunChoice run;
    bool sourceIsImage = false;  // the source is a disc image file

    // The source and target paths as the window shows them.
    QString sourcePath() const;
    QString targetPath() const;
};

// The rules a pasted command line is split by.
enum class Quoting {
    Windows,  // CommandLineToArgvW: double quotes; backslashes count only before a quote
    Posix,    // a POSIX shell: single quotes
};

// `argument` as it must stand on a command line for the splitter to give it
// back whole. Windows: in double quotes when `isPath` or when it holds a blank,
// a tab or a quote, or is empty; backslashes before a quote, and before the
// closing quote, doubled. POSIX: bare when it holds only characters that no
// shell treats specially, else in single quotes ("'" as '\'').
QString quotedArgument(const QString& argument, Quoting quoting, bool isPath);

// The preview line: the engine path, the options and the folders, each
// quoted by `quoting`; empty while there is nothing to run (no source, or no
// target outside restore mode). Pasted into the platform's console it runs
// what engineArgumentList() hands over.
QString commandLinePreview(const QString& enginePath, const EngineChoice& choice, Quoting quoting);

// One item per engine argument, unquoted, in the preview's order; empty
// target and source stay as empty items.
QStringList engineArgumentList(const EngineChoice& choice);
