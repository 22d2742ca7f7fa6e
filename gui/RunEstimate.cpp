#include "RunEstimate.h"

#include "disc/SourceTree.h"
#include "rules/ClipBytes.h"
#include "rules/ClipChoice.h"

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// A restore writes what restore.disc gives; nothing is read for it.
RunEstimate restoreEstimate(const DiscListing& listing)
{
    RunEstimate estimate;
    estimate.known = listing.restoreTotal >= 0;
    estimate.bytes = std::max<qint64>(listing.restoreTotal, 0);
    return estimate;
}

RunEstimate fromSelection(const sv::ClipSelection& selection, qint64 bytes)
{
    RunEstimate estimate;
    if (!selection.error.empty())
        return estimate;
    estimate.known = true;
    for (const std::string& clip : selection.clips)
        estimate.clips.append(fromEnginePath(clip));
    estimate.bytes = bytes;
    return estimate;
}

// The clip choice's view of a disc from what the window has read: the
// listing's folders and the model's playlists. A playlist the model did not
// read under the name a run opens is not guessed: the source notes that the
// files are needed.
class ListedClips : public sv::ClipSource {
public:
    ListedClips(const sv::DiscModel* model, const DiscListing& listing)
        : m_listing(listing), m_paths(m_noTree, listing.root)
    {
        if (model) {
            for (const sv::DiscPlaylist& playlist : model->playlists)
                m_playlists.emplace(playlist.file, &playlist);
        }
    }

    sv::PlaylistClipList PlaylistClips(const std::string& number) const override
    {
        const auto found = m_playlists.find(number + ".mpls");
        if (found != m_playlists.end() && found->second->itemClipNames)
            return sv::PlaylistClipsFromNames(found->second->itemClipNames, found->second->dependentClipNames,
                                              PlaylistPath(number));
        m_needsFiles = true;
        return {{}, "read from the source"};
    }
    const sv::StreamListing& StreamFolder() const override { return m_listing.stream; }
    const sv::StreamListing& SsifFolder() const override { return m_listing.ssif; }
    std::string PlaylistPath(const std::string& number) const override { return m_paths.PlaylistPath(number); }
    std::string StreamPath() const override { return m_paths.StreamPath(); }

    bool needsFiles() const { return m_needsFiles; }

private:
    const DiscListing& m_listing;
    const sv::SourceTree m_noTree;  // only for the paths; never read
    sv::SourceFilesClips m_paths;
    std::unordered_map<std::string, const sv::DiscPlaylist*> m_playlists;  // by file name
    mutable bool m_needsFiles = false;
};

// The size a run reads for each of `names` from `entries`, as ClipSize
// does: 0 for a name the folder does not hold. None when one of them is a
// link, whose size only opening it tells as a run tells it.
std::optional<qint64> listedBytes(const std::vector<sv::FolderEntry>& entries, const std::vector<std::string>& names,
                                  bool prepareRestore)
{
    std::unordered_map<std::string, const sv::FolderEntry*> byName;
    for (const sv::FolderEntry& entry : entries)
        byName.emplace(entry.name, &entry);
    qint64 bytes = 0;
    for (const std::string& name : names) {
        const auto found = byName.find(name);
        if (found == byName.end() || found->second->isFolder)
            continue;
        if (found->second->isLink)
            return std::nullopt;
        bytes += qint64(sv::ClipBytesWritten(found->second->size, prepareRestore));
    }
    return bytes;
}

}  // namespace

std::optional<RunEstimate> estimateFromListing(const EngineChoice& choice, const DiscListing& listing,
                                               const sv::DiscModel* model)
{
    if (choice.run.restore)
        return restoreEstimate(listing);
    if (!listing.tree)
        return RunEstimate();
    const ListedClips disc(model, listing);
    const sv::ClipSelection selection = sv::ChooseClips(disc, choice.run);
    if (disc.needsFiles())
        return std::nullopt;
    if (!selection.error.empty())
        return RunEstimate();
    const std::optional<qint64> clips = listedBytes(listing.stream.entries, selection.clips, choice.run.prepareRestore);
    const std::optional<qint64> ssif = listedBytes(listing.ssif.entries, selection.ssif, choice.run.prepareRestore);
    if (!clips || !ssif)
        return std::nullopt;
    return fromSelection(selection, *clips + *ssif);
}

RunEstimate estimateRun(const EngineChoice& choice, const DiscListing& listing, const sv::DiscModel* model)
{
    if (choice.run.restore)
        return restoreEstimate(listing);
    if (!listing.tree)
        return {};
    // A tree of its own: the listing's belongs to the thread that made it.
    sv::SourceTree tree;
    tree.Open(listing.root);
    // The playlists from the disc model once it is read, else from their
    // files; the stream folder as the listing read it.
    static const sv::DiscModel unread;
    const sv::DiscModelClips disc(model ? *model : unread, listing.stream, tree, listing.root);
    const sv::ClipSelection selection = sv::ChooseClips(disc, choice.run);
    return fromSelection(selection, qint64(sv::BytesWritten(tree, listing.root, selection.clips, selection.ssif,
                                                            choice.run.prepareRestore)));
}

// ---- Away from the window ------------------------------------------------------

// Where a thread leaves its answer: the estimator while it is there, none
// once it has gone.
struct RunEstimator::Mailbox {
    std::mutex mutex;
    RunEstimator* owner = nullptr;
    int running = 0;
};

RunEstimator::RunEstimator(QObject* parent)
    : QObject(parent),
      m_reader([](const EngineChoice& choice, const DiscListing& listing,
                  const std::shared_ptr<const sv::DiscModel>& model) { return estimateRun(choice, listing, model.get()); }),
      m_mailbox(std::make_shared<Mailbox>())
{
    setObjectName(QStringLiteral("runEstimator"));
    m_mailbox->owner = this;
}

RunEstimator::~RunEstimator()
{
    const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->owner = nullptr;
}

void RunEstimator::request(const EngineChoice& choice, const DiscListing& listing,
                           const std::shared_ptr<const sv::DiscModel>& model)
{
    // The target changes nothing of what is written: typing one in does not
    // start a read for each key pressed.
    EngineChoice asked = choice;
    asked.run.target.clear();
    QStringList key = engineArgumentList(asked);
    key << QString::number(quintptr(listing.tree.get())) << QString::number(quintptr(model.get()));
    if (key == m_lastKey && m_request > 0)
        return;
    m_lastKey = key;
    const quint64 request = ++m_request;
    if (const std::optional<RunEstimate> answer = estimateFromListing(choice, listing, model.get())) {
        m_pending = false;
        m_current = *answer;
        return;
    }
    m_pending = true;
    m_current = RunEstimate();
    {
        const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        ++m_mailbox->running;
    }
    std::thread([reader = m_reader, mailbox = m_mailbox, request, choice, listing, model] {
        const RunEstimate estimate = reader(choice, listing, model);
        const std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (RunEstimator* owner = mailbox->owner)
            QMetaObject::invokeMethod(owner, [owner, request, estimate] { owner->take(request, estimate); },
                                      Qt::QueuedConnection);
        --mailbox->running;
    }).detach();
}

int RunEstimator::threadsRunning() const
{
    const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    return m_mailbox->running;
}

void RunEstimator::take(quint64 request, const RunEstimate& estimate)
{
    if (request != m_request)
        return;  // a newer request came since
    m_pending = false;
    m_current = estimate;
    emit estimated();
}
