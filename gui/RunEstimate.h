// What a run will write before it starts: the clips the engine will take and
// the bytes it will write for them, by the engine's own rules.
#pragma once

#include "CommandLine.h"
#include "DiscScan.h"

#include <QStringList>

struct RunEstimate {
    bool known = false;   // false when a chosen playlist cannot be read, or restore.disc gives no size
    QStringList clips;    // the clip files, in the engine's order
    qint64 bytes = 0;     // what the run writes for the clips
};

// What the engine's rules give for `choice` on the source of `listing`: its
// clip choice (through `model`, the disc model the window has read, when
// there is one) and the bytes written for it, or for a restore
// restore.disc's total.
RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const sv::DiscModel* model = nullptr);
