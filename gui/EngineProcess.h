// How the engine process is named and started on each platform.
#pragma once

#include "CommandLine.h"

#include <QString>

class QProcess;

// The engine's file name as it is delivered beside SarvoGUI ("Sarvo.exe" on
// Windows, "Sarvo" elsewhere).
QString engineFileName();

// Full path, with native separators, of the engine in the folder that holds
// the running GUI executable. The file need not exist.
QString engineBesideGui();

// The program to start for `name`: a bare name is looked for in the GUI's own
// folder first, then in the system's search path; a name with a folder part
// is taken as it is. Returns the path beside the GUI when nothing is found
// (or the file there may not be run), so the start fails naming that path.
QString resolveEngineProgram(const QString& name);

// How a command line pasted into the platform's console is split: the
// preview is quoted by these rules.
Quoting commandLineQuoting();

// Keeps the engine's console window hidden (Windows); no effect elsewhere.
void hideConsoleWindow(QProcess& process);
