// What the window knows before Start against the folder a run writes to: a
// target that is the source, a file, a name the system would change, or a
// drive or folder that cannot be written. The engine refuses such a run; the
// window says so where the choice is made, and Start still runs it.
#pragma once

#include "CommandLine.h"
#include "DriveSpace.h"

#include <QString>

// The problem in the engine's words where it has them; empty when none is
// known. `drive` is the drive of the folder written to (the target's, or
// for a restore the source's).
QString runFolderProblem(const EngineChoice& choice, const DriveSpace& drive);

// The prepared folder `folder` was restored already: restore.disc names its
// clips, and each clip file has the size recorded for it. A restore would
// write them all again.
bool isRestored(const QString& folder);
