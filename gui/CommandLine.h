// The engine command line that the window's state amounts to: the preview
// shown to the user and the argument list handed to the engine.
#pragma once

#include <QString>
#include <QStringList>

struct EngineChoice {
    QString sourcePath;
    QString targetPath;
    bool fullWithHeads = false;   // -F
    bool fullStructure = false;   // -f
    bool prepareRestore = false;  // -r
    bool restoreMode = false;     // -R, the source is a prepared folder
    QString playlistNumbers;      // selected playlists, "" when none
    QString clipNumbers;          // selected clips, "" when none
};

// The preview line: the quoted engine path, the options and the quoted
// folders; empty while there is nothing to run (no source, or no target
// outside restore mode).
QString commandLinePreview(const QString& enginePath, const EngineChoice& choice);

// One item per engine argument, unquoted, in the preview's order; empty
// target and source stay as empty items.
QStringList engineArgumentList(const EngineChoice& choice);
