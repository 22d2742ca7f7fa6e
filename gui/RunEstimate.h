// What a run will write before it starts: the clips the engine will take and
// the bytes it will write for them, by the engine's own rules.
#pragma once

#include "CommandLine.h"
#include "DiscScan.h"

#include <QStringList>

// The engine's sizes (Worker.h): a share copy takes the head of each clip, a
// prepared clip above the threshold keeps a head, a middle and an end chunk.
inline constexpr qint64 ClipChunkSize = 20'951'040;
inline constexpr qint64 ClipBlockSize = 2'095'104;
inline constexpr qint64 ClipCutThreshold = 83'804'160;

struct RunEstimate {
    bool known = false;   // false while the disc's details are not read, or a chosen playlist cannot be read
    QStringList clips;    // the clip files, in the engine's order
    qint64 bytes = 0;     // what the run writes for the clips
};

// The clips the engine takes: every clip with -F; otherwise the selected
// playlists' clips, then the selected clips, each once; the largest clip
// when neither gives any. A restore rebuilds the cut clips: restore.disc's
// total.
RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const DiscDetails& details);

// The bytes written for one clip of `size`: its head, or with -r the clip
// itself up to the threshold and its three chunks above it.
qint64 clipBytesWritten(qint64 size, bool prepareRestore);
