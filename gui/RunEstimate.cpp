#include "RunEstimate.h"

#include "Playlist.h"

#include <algorithm>

namespace {

const QString ClipExtension = QStringLiteral(".m2ts");

// The clip entries the engine considers: files of the pattern "?????.m2ts".
bool isEngineClip(const QString& entry, const ClipDetails& clip)
{
    return clip.isFile && sv::MatchesClipPattern(entry.toStdString());
}

void addUnique(QStringList& clips, const QString& clip)
{
    if (!clips.contains(clip, Qt::CaseInsensitive))
        clips.append(clip);
}

}  // namespace

qint64 clipBytesWritten(qint64 size, bool prepareRestore)
{
    if (!prepareRestore)
        return std::min(size, ClipChunkSize);
    if (size <= ClipCutThreshold)
        return size;
    qint64 chunks = size / ClipChunkSize;
    const qint64 rest = size - chunks * ClipChunkSize;
    if (rest + ClipBlockSize < ClipChunkSize)
        --chunks;  // a short rest goes into the end chunk with the last whole chunk
    return 2 * ClipChunkSize + (size - chunks * ClipChunkSize);
}

RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const DiscDetails& details)
{
    RunEstimate estimate;
    if (choice.restoreMode) {
        estimate.known = listing.restoreTotal >= 0;
        estimate.bytes = std::max<qint64>(listing.restoreTotal, 0);
        return estimate;
    }
    if (details.clips.size() != listing.clipEntries.size()
        || details.playlists.size() != listing.playlistEntries.size())
        return estimate;  // not read yet

    estimate.known = true;
    if (choice.fullWithHeads) {
        for (qsizetype i = 0; i < listing.clipEntries.size(); ++i) {
            if (isEngineClip(listing.clipEntries.at(i), details.clips.at(i)))
                estimate.clips.append(listing.clipEntries.at(i));
        }
    } else {
        const QStringList playlists = choice.playlistNumbers.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& name : playlists) {
            const qsizetype at = listing.playlistNames.indexOf(name);
            if (at < 0 || !details.playlists.at(at).readable) {
                estimate.known = false;
                continue;
            }
            for (const PlayItemDetails& item : details.playlists.at(at).items)
                addUnique(estimate.clips, item.clip + ClipExtension);
        }
        for (const QString& name : choice.clipNumbers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            addUnique(estimate.clips, name + ClipExtension);
        if (estimate.clips.isEmpty()) {
            qint64 largest = 0;
            qsizetype chosen = -1;
            for (qsizetype i = 0; i < listing.clipEntries.size(); ++i) {
                const ClipDetails& clip = details.clips.at(i);
                if (isEngineClip(listing.clipEntries.at(i), clip) && clip.size > largest) {
                    largest = clip.size;
                    chosen = i;
                }
            }
            if (chosen >= 0)
                estimate.clips.append(listing.clipEntries.at(chosen));
        }
    }
    for (const QString& clip : estimate.clips) {
        for (qsizetype i = 0; i < listing.clipEntries.size(); ++i) {
            if (listing.clipEntries.at(i).compare(clip, Qt::CaseInsensitive) == 0 && details.clips.at(i).isFile) {
                estimate.bytes += clipBytesWritten(details.clips.at(i).size, choice.prepareRestore);
                break;
            }
        }
    }
    return estimate;
}
