#include "RunEstimate.h"

#include "rules/DiscRules.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// "00001,00003" as the engine takes a -p or -m list; nothing for "".
std::optional<std::vector<std::string>> numbers(const QString& list)
{
    if (list.isEmpty())
        return std::nullopt;
    std::vector<std::string> items;
    for (const QString& number : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.push_back(number.toStdString());
    return items;
}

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
    sv::ClipChoice clipChoice;
    clipChoice.allClips = choice.fullWithHeads;
    clipChoice.playlists = numbers(choice.playlistNumbers);
    clipChoice.clips = numbers(choice.clipNumbers);
    const sv::ClipSelection selection = sv::ChooseClips(*listing.tree, listing.root, clipChoice);
    if (!selection.error.empty())
        return estimate;
    estimate.known = true;
    for (const std::string& clip : selection.clips)
        estimate.clips.append(fromEnginePath(clip));
    estimate.bytes = qint64(sv::BytesWritten(*listing.tree, listing.root, selection.clips, choice.prepareRestore));
    return estimate;
}
