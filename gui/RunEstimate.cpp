#include "RunEstimate.h"

#include "rules/ClipBytes.h"
#include "rules/ClipChoice.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const sv::DiscModel* model)
{
    RunEstimate estimate;
    if (choice.run.restore) {
        estimate.known = listing.restoreTotal >= 0;
        estimate.bytes = std::max<qint64>(listing.restoreTotal, 0);
        return estimate;
    }
    if (!listing.tree)
        return estimate;
    // The playlists from the disc model once it is read, else from their
    // files; the stream folder as the listing read it.
    static const sv::DiscModel unread;
    const sv::DiscModelClips disc(model ? *model : unread, listing.stream, *listing.tree, listing.root);
    const sv::ClipSelection selection = sv::ChooseClips(disc, choice.run);
    if (!selection.error.empty())
        return estimate;
    estimate.known = true;
    for (const std::string& clip : selection.clips)
        estimate.clips.append(fromEnginePath(clip));
    estimate.bytes = qint64(sv::BytesWritten(*listing.tree, listing.root, selection.clips, selection.ssif,
                                                       choice.run.prepareRestore));
    return estimate;
}
