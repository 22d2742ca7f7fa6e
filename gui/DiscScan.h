// What the window lists of a source folder or disc image, read through the
// engine's source tree, structure check and disc model: whether it holds a
// Blu-ray structure (and if not, why), whether it was prepared for a
// restore, the playlist and clip names, and, read in the background, each
// playlist's length, chapters, items, angle, SubPath and dependent-view
// clips, video (3D, UHD, HDR) and the titles that play it, and each clip's
// size and users. No widget is involved: tests call it directly.
#pragma once

#include <optional>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>

#include "disc/DiscModel.h"
#include "rules/ClipChoice.h"

class QThread;


// A path as the engine takes it: UTF-8 on Windows, the file system's bytes elsewhere.
std::string toEnginePath(const QString& path);
QString fromEnginePath(const std::string& path);

// The bytes a restore of the prepared folder `folder` writes, as its
// restore.disc gives them; nothing when it has no such list.
std::optional<qint64> restoreListTotal(const QString& folder);

struct DiscListing {
    bool isImage = false;          // the source is a disc image file
    bool bdmvFound = false;        // the source holds a BDMV folder
    bool structureFound = false;
    int checkCode = 0;             // the engine's exit code for the structure check; 0 when it passed
    QString problem;               // the engine's reason when it did not pass
    bool restoreMode = false;      // BDMV/STREAM/restore.disc is there
    qint64 restoreTotal = -1;      // the total restore.disc gives, when it has lines
    QStringList playlistNames;     // shown names: each entry's first five characters
    QStringList playlistEntries;   // the entries themselves, item for item
    QStringList clipNames;
    QStringList clipEntries;
    // The opened source and its path, for the engine's rules on the window's thread.
    std::shared_ptr<const sv::SourceTree> tree;
    std::string root;
    sv::StreamListing stream;      // BDMV/STREAM as the clip choice reads it
    sv::StreamListing ssif;        // BDMV/STREAM/SSIF likewise: listed and empty on a 2D disc
};

struct PlayItemDetails {
    QString clip;
    quint64 duration = 0;          // 45 kHz ticks
    QStringList angleClips;        // angles 2..n
};

struct PlaylistDetails {
    bool readable = false;         // a playlist file the reader could read whole
    bool pastTheCut = false;       // not read: the disc has more playlists than the disc model reads
    quint64 duration = 0;          // 45 kHz ticks, the sum of the PlayItems'
    int chapters = 0;
    int angles = 1;
    bool main = false;             // the engine's choice of main title
    QString mainReason;            // why it is the main title
    QString passedOver;            // why another is; empty for the main title
    QList<PlayItemDetails> items;
    QStringList subPathClips;      // the clips its SubPaths play, in their order
    QStringList dependentClips;    // the clips of its 3D (stereoscopic) dependent view, in their order
    // Its video as the first video stream gives it: "HEVC 2160p 23.976 HDR10 BT.2020".
    QString video;
    bool uhd = false;              // that video is 2160p
    QString dynamicRange;          // "HDR10", "HDR10+", "Dolby Vision"; empty for SDR or when not given
    bool dolbyVisionLayer = false; // it has a Dolby Vision enhancement layer
    QList<unsigned> titles;        // the disc's titles that play it, Title 1 first
    bool firstPlay = false;        // First Play plays it
    bool topMenu = false;          // the Top Menu plays it
    QStringList audio;             // the audio streams: "jpn (AC-3)", in stream order
    QStringList subtitles;         // the subtitle streams' languages, in stream order
};

// How a playlist uses a clip: in a PlayItem, as one of its angles, or in a
// SubPath (the disc model's ClipUseIn).
struct ClipUse {
    using Kind = sv::ClipUse;
    QString playlist;
    Kind kind = Kind::PlayItem;
};

struct ClipDetails {
    bool isFile = false;
    qint64 size = 0;
    QStringList playlists;         // the playlists that use the clip, in list order
    QList<ClipUse> uses;           // each playlist once, in list order, with its first kind of use
    QStringList dependentOf;       // the playlists whose 3D dependent view it is, in list order
};

struct DiscDetails {
    QList<PlaylistDetails> playlists;  // item for item with the listing
    QList<ClipDetails> clips;
    QString title;                     // the disc's own title, when it has one
    std::string root;                  // the source as the engine takes it, which the report names
    // The disc report for scripts, written when asked for; empty before the
    // details are read.
    QByteArray reportJson() const;
    // The disc model they come from, for the clip choice; none until read.
    std::shared_ptr<const sv::DiscModel> model;
};

class DiscScan {
public:
    // Checks the structure and lists the names; cheap enough for the GUI thread.
    static DiscListing list(const QString& sourcePath);
    // Reads the disc model (every playlist, the size of every clip); the
    // reading stops, and the result is dropped, when `cancelled` is set meanwhile.
    static DiscDetails readDetails(const QString& sourcePath, const DiscListing& listing,
                                   const std::atomic<bool>* cancelled = nullptr);
    // "h:mm:ss", rounded to the nearest second: the engine's Clock.
    static QString formatDuration(quint64 ticks);
};

// Reads a disc's details on a thread of its own and hands them over on the
// thread that asked. A new request abandons the read still running at once:
// that read stops after its current playlist and its result is dropped,
// while the new one starts beside it.
class DiscDetailsReader : public QObject {
    Q_OBJECT
public:
    explicit DiscDetailsReader(QObject* parent = nullptr);
    // Abandons every read and waits for their threads.
    ~DiscDetailsReader() override;

    void read(const QString& sourcePath, const DiscListing& listing);
    void cancel();
    bool isReading() const { return m_current != nullptr; }

signals:
    void detailsRead(const DiscDetails& details);

private:
    struct Read {
        QThread* thread = nullptr;
        std::shared_ptr<std::atomic<bool>> abandoned;
        std::shared_ptr<DiscDetails> result;
    };
    void onThreadFinished(QThread* thread);

    QList<Read> m_reads;          // the current read and abandoned ones still ending
    QThread* m_current = nullptr;  // the read whose result is wanted
};
