#include "RunEstimate.h"

#include "rules/ClipBytes.h"
#include "rules/ClipChoice.h"

#include <optional>
#include <string>
#include <vector>

namespace {


}  // namespace

RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing)
{
    RunEstimate estimate;
    if (choice.restoreMode) {
        estimate.known = listing.restoreTotal >= 0;
        estimate.bytes = std::max<qint64>(listing.restoreTotal, 0);
        return estimate;
    }
    if (!listing.tree)
        return estimate;
    sv::RunChoice clipChoice;
    clipChoice.allClips = choice.fullWithHeads;
    clipChoice.playlists = choice.playlistNumbers.toStdString();
    clipChoice.clips = choice.clipNumbers.toStdString();
    const sv::ClipSelection selection = sv::ChooseClips(*listing.tree, listing.root, clipChoice);
    if (!selection.error.empty())
        return estimate;
    estimate.known = true;
    for (const std::string& clip : selection.clips)
        estimate.clips.append(fromEnginePath(clip));
    estimate.bytes = qint64(sv::BytesWritten(*listing.tree, listing.root, selection.clips, choice.prepareRestore));
    return estimate;
}
