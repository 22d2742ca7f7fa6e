#include "DiscScan.h"

#include "DiscSource.h"
#include "Playlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// A playlist is a few kilobytes; a larger file is no playlist worth reading.
constexpr qint64 LargestPlaylist = 4 * 1024 * 1024;

// The entries (files or folders) matching `pattern` in `folder`, sorted by
// their first five characters without regard to case.
void listEntries(const DiscSource& source, const QString& folder, const QString& suffix, QStringList& names,
                 QStringList& entries)
{
    QStringList found = source.entries(folder, suffix);
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return QString::compare(a.left(5), b.left(5), Qt::CaseInsensitive) < 0;
    });
    entries = found;
    names.clear();
    for (const QString& entry : found)
        names.append(entry.left(5));
}

QString fromBytes(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

PlaylistDetails readPlaylist(const DiscSource& source, const QString& path)
{
    PlaylistDetails details;
    const std::optional<QByteArray> read = source.readFile(path, LargestPlaylist);
    if (!read)
        return details;
    const QByteArray& bytes = *read;
    try {
        const sv::PlaylistInfo info = sv::ReadPlaylist(std::string_view(bytes.constData(), size_t(bytes.size())));
        details.readable = true;
        details.duration = info.Duration();
        details.chapters = int(info.ChapterCount());
        details.angles = int(info.AngleCount());
        for (const sv::PlayItem& item : info.items) {
            PlayItemDetails shown{fromBytes(item.clip), item.Duration(), {}};
            for (const std::string& angle : item.angleClips)
                shown.angleClips.append(fromBytes(angle));
            details.items.append(shown);
        }
    } catch (const sv::ReadOverrun&) {
        details = PlaylistDetails();
    }
    return details;
}

// Marks every playlist of the greatest length; none when nothing has a length.
void markLongest(QList<PlaylistDetails>& playlists)
{
    quint64 longest = 0;
    for (const PlaylistDetails& playlist : playlists)
        longest = std::max(longest, playlist.duration);
    for (PlaylistDetails& playlist : playlists)
        playlist.longest = longest > 0 && playlist.duration == longest;
}

// The first line of restore.disc: the bytes of all cut clips.
qint64 restoreTotal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 total = file.readLine(64).trimmed().toLongLong(&ok);
    return ok && total >= 0 ? total : -1;
}

}  // namespace

DiscListing DiscScan::list(const QString& sourcePath)
{
    // A Blu-ray folder holds BDMV with CLIPINF, PLAYLIST, STREAM, index.bdmv
    // and MovieObject.bdmv. Whether it was prepared for a restore is noted
    // whenever BDMV is there, also when the rest is missing. An image is read
    // as the folder inside it; the engine restores no image, so it is never
    // taken as prepared.
    DiscListing listing;
    const DiscSource source(sourcePath);
    listing.isImage = source.kind() == DiscSource::Kind::Image;
    if (!source.isFolder(QStringLiteral("BDMV")))
        return listing;
    listing.bdmvFound = true;
    if (!listing.isImage) {
        const QString restoreDisc = sourcePath + QDir::separator()
                                    + QDir::toNativeSeparators(QStringLiteral("BDMV/STREAM/restore.disc"));
        listing.restoreMode = QFileInfo(restoreDisc).isFile();
        if (listing.restoreMode)
            listing.restoreTotal = restoreTotal(restoreDisc);
    }
    listing.structureFound = source.isFolder(QStringLiteral("BDMV/CLIPINF"))
                             && source.isFolder(QStringLiteral("BDMV/PLAYLIST"))
                             && source.isFolder(QStringLiteral("BDMV/STREAM"))
                             && source.isFile(QStringLiteral("BDMV/index.bdmv"))
                             && source.isFile(QStringLiteral("BDMV/MovieObject.bdmv"));
    if (!listing.structureFound)
        return listing;
    listEntries(source, QStringLiteral("BDMV/PLAYLIST"), QStringLiteral(".mpls"), listing.playlistNames,
                listing.playlistEntries);
    listEntries(source, QStringLiteral("BDMV/STREAM"), QStringLiteral(".m2ts"), listing.clipNames,
                listing.clipEntries);
    return listing;
}

DiscDetails DiscScan::readDetails(const QString& sourcePath, const DiscListing& listing,
                                  const std::atomic<bool>* cancelled)
{
    const auto stop = [cancelled] { return cancelled && cancelled->load(); };
    const DiscSource source(sourcePath);
    DiscDetails details;

    const QString streamFolder = QStringLiteral("BDMV/STREAM/");
    QHash<QString, qsizetype> clipIndex;  // a clip's name in lower case -> its place in the list
    for (qsizetype i = 0; i < listing.clipEntries.size() && !stop(); ++i) {
        const qint64 size = source.fileSize(streamFolder + listing.clipEntries.at(i));
        details.clips.append({size >= 0, std::max<qint64>(size, 0), {}});
        clipIndex.insert(listing.clipNames.at(i).toLower(), i);
    }

    const QString playlistFolder = QStringLiteral("BDMV/PLAYLIST/");
    for (qsizetype i = 0; i < listing.playlistEntries.size() && !stop(); ++i) {
        const PlaylistDetails playlist = readPlaylist(source, playlistFolder + listing.playlistEntries.at(i));
        const QString& name = listing.playlistNames.at(i);
        const auto use = [&](const QString& clip, ClipUse::Kind kind) {
            const auto found = clipIndex.constFind(clip.toLower());
            if (found == clipIndex.cend() || found.value() >= details.clips.size())
                return;
            ClipDetails& used = details.clips[found.value()];
            if (used.playlists.isEmpty() || used.playlists.constLast() != name) {
                used.playlists.append(name);
                used.uses.append({name, kind});
            }
        };
        for (const PlayItemDetails& item : playlist.items)
            use(item.clip, ClipUse::Kind::PlayItem);
        for (const PlayItemDetails& item : playlist.items) {
            for (const QString& clip : item.angleClips)
                use(clip, ClipUse::Kind::Angle);
        }
        for (const QString& clip : playlist.subPathClips)
            use(clip, ClipUse::Kind::SubPath);
        details.playlists.append(playlist);
    }
    for (ClipDetails& clip : details.clips) {
        QList<ClipUse> uses;
        clip.playlists.clear();
        for (const ClipUse& use : std::as_const(clip.uses)) {
            if (!clip.playlists.contains(use.playlist)) {
                clip.playlists.append(use.playlist);
                uses.append(use);
            }
        }
        clip.uses = uses;
    }
    markLongest(details.playlists);
    return details;
}

QString DiscScan::formatDuration(quint64 ticks)
{
    const quint64 seconds = (ticks + sv::PlaylistClock / 2) / sv::PlaylistClock;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- Reading in the background ---------------------------------------------

DiscDetailsReader::DiscDetailsReader(QObject* parent) : QObject(parent) {}

DiscDetailsReader::~DiscDetailsReader()
{
    if (!m_thread)
        return;
    m_cancelled->store(true);
    m_thread->disconnect(this);
    m_thread->wait();
    delete m_thread;
}

void DiscDetailsReader::read(const QString& sourcePath, const DiscListing& listing)
{
    m_pendingSource = sourcePath;
    m_pendingListing = listing;
    m_pending = true;
    if (m_thread) {
        m_cancelled->store(true);  // its end starts the pending read
        return;
    }
    m_pending = false;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<DiscDetails>();
    m_cancelled = cancelled;
    m_result = result;
    QThread* thread = QThread::create([sourcePath, listing, cancelled, result] {
        *result = DiscScan::readDetails(sourcePath, listing, cancelled.get());
    });
    thread->setObjectName(QStringLiteral("discDetailsReader"));
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread] { onThreadFinished(thread); });
    thread->start(QThread::LowPriority);
}

void DiscDetailsReader::cancel()
{
    m_pending = false;
    if (m_cancelled)
        m_cancelled->store(true);
}

void DiscDetailsReader::onThreadFinished(QThread* thread)
{
    thread->wait();
    delete thread;
    m_thread = nullptr;
    if (m_pending) {
        read(m_pendingSource, m_pendingListing);
        return;
    }
    if (!m_cancelled->load())
        emit detailsRead(*m_result);
}
