#include "DiscScan.h"

#include "disc/DiscModel.h"
#include "disc/DiscReport.h"
#include "rules/ClipChoice.h"
#include "rules/RestoreList.h"
#include "rules/StructureCheck.h"
#include "disc/SourceTree.h"
#include "platform/UserLanguage.h"

#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

std::string toEnginePath(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString fromEnginePath(const std::string& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

namespace {

// Letters A to Z in lower case, as the disc model compares clip names.
std::string asciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

QString fromBytes(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The entries (files or folders) among `listed` whose names end in
// `suffix`, in any case, sorted by their first five characters without
// regard to case.
void listEntries(const std::vector<sv::FolderEntry>& listed, const QString& suffix, QStringList& names,
                 QStringList& entries)
{
    QStringList found;
    for (const sv::FolderEntry& entry : listed) {
        const QString name = fromEnginePath(entry.name);
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            found.append(name);
    }
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return QString::compare(a.left(5), b.left(5), Qt::CaseInsensitive) < 0;
    });
    entries = found;
    names.clear();
    for (const QString& entry : found)
        names.append(entry.left(5));
}

// What restore.disc gives as the bytes a restore writes.
qint64 restoreTotal(const sv::SourceTree& tree, const std::string& path)
{
    std::string contents;
    if (!tree.ReadWholeFile(path, contents))
        return -1;
    const sv::RestoreList list = sv::ReadRestoreList(contents, path);
    return list.hasLines ? std::max<std::int64_t>(list.total, 0) : -1;
}

PlaylistDetails playlistDetails(const sv::DiscPlaylist& playlist)
{
    PlaylistDetails details;
    details.readable = playlist.readable;
    details.main = playlist.main;
    details.mainReason = QString::fromStdString(playlist.mainReason);
    details.passedOver = QString::fromStdString(playlist.passedOver);
    if (!playlist.readable)
        return details;
    details.duration = playlist.ticks;
    details.chapters = int(playlist.chapters);
    details.angles = int(playlist.angles);
    details.items.reserve(qsizetype(playlist.items.size()));
    for (const sv::PlayItem& item : playlist.items) {
        PlayItemDetails shown{fromBytes(item.clip), item.Duration(), {}};
        shown.angleClips.reserve(qsizetype(item.angleClips.size()));
        for (const std::string& angle : item.angleClips)
            shown.angleClips.append(fromBytes(angle));
        details.items.append(shown);
    }
    for (const std::string& clip : playlist.subPathClips)
        details.subPathClips.append(fromBytes(clip));
    for (const std::string& clip : playlist.dependentClips)
        details.dependentClips.append(fromBytes(clip));
    if (!playlist.video.empty()) {
        const sv::VideoStream& video = playlist.video.front();
        QStringList parts;
        for (const std::string* part : {&video.coding, &video.format, &video.rate, &video.dynamicRange, &video.colourSpace}) {
            if (!part->empty())
                parts << fromBytes(*part);
        }
        details.video = parts.join(QLatin1Char(' '));
        details.uhd = video.format == "2160p";
        if (!video.dynamicRange.empty() && video.dynamicRange != "SDR")
            details.dynamicRange = fromBytes(video.dynamicRange);
    }
    details.dolbyVisionLayer = !playlist.enhancementLayers.empty();
    for (const unsigned title : playlist.titles)
        details.titles.append(title);
    details.firstPlay = playlist.firstPlay;
    details.topMenu = playlist.topMenu;
    for (const sv::AudioStream& audio : playlist.audio) {
        const QString language = audio.language.empty() ? QStringLiteral("?") : fromBytes(audio.language);
        details.audio << (audio.coding.empty() ? language
                                               : QStringLiteral("%1 (%2)").arg(language, fromBytes(audio.coding)));
    }
    for (const sv::SubtitleStream& subtitle : playlist.subtitles)
        details.subtitles << (subtitle.language.empty() ? QStringLiteral("?") : fromBytes(subtitle.language));
    return details;
}

}  // namespace

std::optional<qint64> restoreListTotal(const QString& folder)
{
    sv::SourceTree tree;
    const std::string root = toEnginePath(folder);
    if (tree.Open(root) != sv::SourceTree::Kind::Folder)
        return std::nullopt;
    const std::string list = sv::JoinPath(sv::JoinPath(sv::JoinPath(root, "BDMV"), "STREAM"),
                                          std::string(sv::RestoreListName));
    const qint64 total = restoreTotal(tree, list);
    return total < 0 ? std::nullopt : std::optional<qint64>(total);
}

DiscListing DiscScan::list(const QString& sourcePath)
{
    // The engine's structure check decides; whether the source was prepared
    // for a restore is noted whenever BDMV is there, also when the rest is
    // missing. The engine restores no image, so it is never taken as prepared.
    DiscListing listing;
    if (sourcePath.isEmpty())
        return listing;
    auto tree = std::make_shared<sv::SourceTree>();
    const std::string root = toEnginePath(sourcePath);
    const sv::StructureCheck check = sv::CheckDiscStructure(*tree, root, false);
    listing.isImage = tree->IsImage();
    listing.checkCode = check.code;
    listing.problem = fromEnginePath(check.reason);
    const std::string bdmv = sv::JoinPath(root, "BDMV");
    const std::string stream = sv::JoinPath(bdmv, "STREAM");
    listing.bdmvFound = tree->FolderExists(bdmv);
    if (listing.bdmvFound && !listing.isImage) {
        const std::string restoreDisc = sv::JoinPath(stream, std::string(sv::RestoreListName));
        listing.restoreMode = tree->FileExists(restoreDisc);
        if (listing.restoreMode)
            listing.restoreTotal = restoreTotal(*tree, restoreDisc);
        // A 3D copy's SSIF files have a list of their own, which the restore
        // rebuilds too.
        const std::string ssifList =
            sv::JoinPath(sv::JoinPath(stream, "SSIF"), std::string(sv::RestoreListName));
        if (listing.restoreTotal >= 0 && tree->FileExists(ssifList))
            listing.restoreTotal += std::max<qint64>(restoreTotal(*tree, ssifList), 0);
    }
    listing.structureFound = check.code == 0;
    if (!listing.structureFound)
        return listing;
    std::vector<sv::FolderEntry> playlists;
    tree->ListFolder(sv::JoinPath(bdmv, "PLAYLIST"), playlists);
    listEntries(playlists, QStringLiteral(".mpls"), listing.playlistNames, listing.playlistEntries);
    // Listed once: the clip list and the clip choice take the same entries.
    listing.stream = sv::ListStreamFolder(*tree, root);
    listing.ssif = sv::ListSsifFolder(*tree, root);
    listEntries(listing.stream.entries, QStringLiteral(".m2ts"), listing.clipNames, listing.clipEntries);
    listing.tree = std::move(tree);
    listing.root = root;
    return listing;
}

// The engine's disc model, item for item with the window's lists (names
// compared without regard to case).
DiscDetails DiscScan::readDetails(const QString& sourcePath, const DiscListing& listing,
                                  const std::atomic<bool>* cancelled)
{
    DiscDetails details;
    sv::SourceTree tree;
    const std::string root = toEnginePath(sourcePath);
    tree.Open(root);
    auto read = std::make_shared<sv::DiscModel>(sv::ReadDiscModel(tree, root, sv::UserLanguage(), cancelled));
    if (cancelled && cancelled->load())
        return details;
    const sv::DiscModel& model = *read;
    details.model = read;
    if (model.title)
        details.title = QString::fromStdString(*model.title);
    details.root = root;

    QHash<QString, const sv::DiscPlaylist*> playlists;
    for (const sv::DiscPlaylist& playlist : model.playlists)
        playlists.insert(fromBytes(playlist.number).toLower(), &playlist);
    QHash<QString, const sv::DiscClip*> clips;
    for (const sv::DiscClip& clip : model.clips)
        clips.insert(fromBytes(clip.number).toLower(), &clip);

    QHash<QString, qsizetype> playlistRows;  // each name's first row in the list
    for (qsizetype row = listing.playlistNames.size() - 1; row >= 0; --row)
        playlistRows.insert(listing.playlistNames.at(row), row);
    std::vector<const sv::DiscPlaylist*> modelOfRow;  // each row's playlist in the model, or none
    modelOfRow.reserve(std::size_t(listing.playlistNames.size()));
    details.playlists.reserve(listing.playlistNames.size());
    for (const QString& name : listing.playlistNames) {
        const sv::DiscPlaylist* playlist = playlists.value(name.toLower());
        modelOfRow.push_back(playlist);
        PlaylistDetails shown = playlist ? playlistDetails(*playlist) : PlaylistDetails();
        // The model reads the first MaxDiscPlaylists playlists by name; the
        // rest of a longer list are not read, which is no fault of theirs.
        shown.pastTheCut = !playlist && model.playlists.size() >= sv::MaxDiscPlaylists;
        details.playlists.append(std::move(shown));
    }
    // How each playlist plays its clips, by the clip's name in lower case:
    // ClipUseIn's answer, looked up instead of searched for every clip.
    struct Plays {
        std::unordered_set<std::string> items, angles, subPaths;
    };
    std::unordered_map<const sv::DiscPlaylist*, Plays> plays;
    const auto playsOf = [&](const sv::DiscPlaylist& playlist) -> const Plays& {
        auto [at, added] = plays.try_emplace(&playlist);
        if (added) {
            for (const sv::PlayItem& item : playlist.items)
                at->second.items.insert(asciiLower(item.clip));
            for (const std::string& clip : playlist.angleClips)
                at->second.angles.insert(asciiLower(clip));
            for (const std::string& clip : playlist.subPathClips)
                at->second.subPaths.insert(asciiLower(clip));
        }
        return at->second;
    };
    std::unordered_map<std::string, qsizetype> rowOfNumber;  // a model number's first row in the list, or -1
    const auto rowOf = [&](const std::string& number) {
        auto [at, added] = rowOfNumber.try_emplace(number, -1);
        if (added)
            at->second = playlistRows.value(QString::fromStdString(number), -1);
        return at->second;
    };
    for (qsizetype i = 0; i < listing.clipNames.size(); ++i) {
        const QString& name = listing.clipNames.at(i);
        ClipDetails shown;
        const sv::DiscClip* clip = clips.value(name.toLower());
        if (clip && clip->bytes) {
            shown.isFile = true;
            shown.size = qint64(*clip->bytes);
        }
        if (clip) {
            // Each playlist that plays the clip, in the lists' order, with
            // the disc model's word for how: in a PlayItem, as an angle, or
            // in a SubPath.
            QList<qsizetype> users;
            for (const auto* numbers : {&clip->playlists, &clip->subPathPlaylists}) {
                for (const std::string& number : *numbers) {
                    if (const qsizetype at = rowOf(number); at >= 0)
                        users.append(at);
                }
            }
            std::sort(users.begin(), users.end());
            users.erase(std::unique(users.begin(), users.end()), users.end());
            const std::string lowerClip = asciiLower(clip->number);
            for (const qsizetype at : users) {
                const QString& user = listing.playlistNames.at(at);
                const sv::DiscPlaylist* playlist = modelOfRow[std::size_t(at)];
                if (!playlist)
                    continue;
                const Plays& played = playsOf(*playlist);
                std::optional<ClipUse::Kind> use;
                if (played.items.count(lowerClip))
                    use = ClipUse::Kind::PlayItem;
                else if (played.angles.count(lowerClip))
                    use = ClipUse::Kind::Angle;
                else if (played.subPaths.count(lowerClip))
                    use = ClipUse::Kind::SubPath;
                if (use) {
                    shown.playlists.append(user);
                    shown.uses.append({user, *use});
                }
            }
            // The playlists whose 3D dependent view it is.
            QList<qsizetype> dependent;
            for (const std::string& number : clip->dependentPlaylists) {
                if (const qsizetype at = rowOf(number); at >= 0)
                    dependent.append(at);
            }
            std::sort(dependent.begin(), dependent.end());
            dependent.erase(std::unique(dependent.begin(), dependent.end()), dependent.end());
            for (const qsizetype at : dependent)
                shown.dependentOf.append(listing.playlistNames.at(at));
        }
        details.clips.append(shown);
    }
    return details;
}

QByteArray DiscDetails::reportJson() const
{
    return model ? QByteArray::fromStdString(sv::DiscReportJson(*model, root)) : QByteArray();
}

QString DiscScan::formatDuration(quint64 ticks)
{
    return QString::fromStdString(sv::Clock(ticks));
}

// ---- Reading in the background ---------------------------------------------

DiscDetailsReader::DiscDetailsReader(QObject* parent) : QObject(parent) {}

DiscDetailsReader::~DiscDetailsReader()
{
    for (const Read& read : std::as_const(m_reads))
        read.abandoned->store(true);
    for (const Read& read : std::as_const(m_reads)) {
        read.thread->disconnect(this);
        read.thread->wait();
        delete read.thread;
    }
}

void DiscDetailsReader::read(const QString& sourcePath, const DiscListing& listing)
{
    cancel();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<DiscDetails>();
    QThread* thread = QThread::create([sourcePath, listing, abandoned, result] {
        *result = DiscScan::readDetails(sourcePath, listing, abandoned.get());
    });
    thread->setObjectName(QStringLiteral("discDetailsReader"));
    m_reads.append({thread, abandoned, result});
    m_current = thread;
    connect(thread, &QThread::finished, this, [this, thread] { onThreadFinished(thread); });
    thread->start(QThread::LowPriority);
}

void DiscDetailsReader::cancel()
{
    for (const Read& read : std::as_const(m_reads))
        read.abandoned->store(true);
    m_current = nullptr;
}

void DiscDetailsReader::onThreadFinished(QThread* thread)
{
    const auto at = std::find_if(m_reads.begin(), m_reads.end(), [&](const Read& read) { return read.thread == thread; });
    if (at == m_reads.end())
        return;
    const Read read = *at;
    m_reads.erase(at);
    read.thread->wait();
    delete read.thread;
    if (thread != m_current)
        return;
    m_current = nullptr;
    if (!read.abandoned->load())
        emit detailsRead(*read.result);
}
