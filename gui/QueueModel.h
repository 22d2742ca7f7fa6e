// The queue of discs in the window: each disc's details as read, what will
// run for it and where, and how its run went. A table model for the queue's
// view, and the queue's report as CSV. No widget is involved: tests use it
// directly.
#pragma once

#include "CommandLine.h"
#include "DiscScan.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct QueueEntry {
    enum class State {
        Reading,     // the disc's details are being read
        Waiting,     // ready to run
        Running,
        Finished,    // the engine ended with exit code 0
        Failed,      // it ended with another code, abnormally, or could not be started
        Stopped,     // the user stopped its run
        NotStarted,  // the queue was stopped before its turn, or its question was answered No
    };

    quint64 id = 0;                // stays with the disc while rows come and go
    QString source;                // the folder or image, with native separators
    bool isImage = false;
    DiscListing listing;
    DiscDetails details;
    bool read = false;             // the details were read (or could not be: see listing)

    // What will run: the options as they were when the disc was added.
    bool allClips = false;         // -F
    bool fullStructure = false;    // -f
    bool prepareRestore = false;   // -r

    State state = State::Reading;
    double progress = 0;           // of the running disc, 0 to 1
    QString ending;                // the window's words for how its run ended
    std::optional<qint64> written; // the bytes of its copy, once finished

    // The disc's name: a folder's last name, an image's name without ".iso".
    QString name() const;
    // The name of its folder in the queue's target folder: its name, or for
    // a disc whose name an earlier one of the queue has (in any case: the
    // target may be on a drive that does not tell case apart), its name and
    // " (2)", " (3)"..., so that no two runs write into one folder.
    QString targetName;
    QString mainPlaylist() const;  // "00001", when the details name a main title
    QString length() const;        // the main title's, "h:mm:ss"
    QString languages() const;     // "audio eng, deu; subtitles eng"
    std::optional<qint64> size() const;  // the bytes of the disc's clips
    // The engine's options for the run, as the command line shows them.
    QString optionsText() const;
    // The run's choice: the folder, the options, and `targetFolder` as the
    // folder the queue writes into (empty: each disc's default target).
    EngineChoice choice(const QString& targetFolder) const;
    // Where the run writes: `<targetFolder>/<targetName>`, or the default target.
    QString target(const QString& targetFolder) const;
    QString stateText() const;
};

// Done, failed, stopped and not started runs, and the bytes written.
struct QueueSummary {
    int finished = 0;
    int failed = 0;
    int stopped = 0;
    int notStarted = 0;
    qint64 written = 0;

    QString text() const;
};

class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Disc, State, Title, MainTitle, Length, Languages, Size, AllClips, FullStructure, Prepare, Target,
                  ColumnCount };

    explicit QueueModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const QList<QueueEntry>& entries() const { return m_entries; }
    const QueueEntry& entry(int row) const { return m_entries.at(row); }
    int rowOf(quint64 id) const;  // -1 when gone
    bool contains(const QString& source) const;

    // Appends a disc to be read, with the options for its run; its id.
    quint64 append(const QString& source, bool isImage, bool allClips, bool fullStructure, bool prepareRestore);
    void setRead(quint64 id, const DiscListing& listing, const DiscDetails& details);
    void setState(int row, QueueEntry::State state, double progress = 0);
    void setEnding(int row, QueueEntry::State state, const QString& ending, std::optional<qint64> written);
    void removeRows(QList<int> rows);
    void clear();
    // The folder every run writes into (empty: each disc's default target).
    void setTargetFolder(const QString& folder);
    QString targetFolder() const { return m_targetFolder; }
    // While a queue runs nothing of it can be changed.
    void setLocked(bool locked) { m_locked = locked; }

    QueueSummary summary() const;
    // One line per disc after a header, RFC 4180: fields holding a comma, a
    // quote or a line break in double quotes, quotes doubled, CR LF ends.
    QByteArray reportCsv() const;

private:
    void rowChanged(int row);

    QList<QueueEntry> m_entries;
    QString m_targetFolder;
    quint64 m_nextId = 1;
    bool m_locked = false;
};

// A field as RFC 4180 writes it.
QString csvField(const QString& text);
