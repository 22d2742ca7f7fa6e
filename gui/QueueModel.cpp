/*
 * Keeps the queued discs as table rows and works out most cell text from the entry whenever a view
 * asks. An entry is appended first, setRead fills in what was found on the disc, and setState and
 * setEnding record its run; each change is signalled so that views read the row again. Options and
 * target folder both come from QueueEntry::choice, so the table, the spoken description and the
 * CSV report agree. Rows shift when entries are removed, but an id stays, and rowOf turns it back
 * into a row.
 */
#include "QueueModel.h"
#include "disc/DiscReport.h"

#include "RunEnding.h"
#include "SizeText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Details and names are matched by position, and the search stops at the shorter list, so an index
// stored in `at` is valid for both. The pointer leads into the entry itself and lasts only while
// its playlists are unchanged. When nothing is found, `at` keeps its old value.
const PlaylistDetails* mainTitle(const QueueEntry& entry, qsizetype* at = nullptr)
{
    const QList<PlaylistDetails>& playlists = entry.details.playlists;
    for (qsizetype i = 0; i < playlists.size() && i < entry.listing.playlistNames.size(); ++i) {
        if (playlists.at(i).main) {
            if (at)
                *at = i;
            return &playlists.at(i);
        }
    }
    return nullptr;
}

QString checkText(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

}  // namespace

// ---- One disc ---------------------------------------------------------------------

QString QueueEntry::name() const
{
    const QFileInfo info(QDir::fromNativeSeparators(source));
    QString name = info.fileName();
    // Only an image loses its ending, in any case: "Film.ISO" gives "Film", while a folder named
    // "Film.iso" keeps its whole name.
    if (isImage && name.endsWith(QStringLiteral(".iso"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString QueueEntry::mainPlaylist() const
{
    qsizetype at = 0;
    // The condition runs first and sets `at`, so the name is looked up only with an index that
    // mainTitle has found.
    return mainTitle(*this, &at) ? listing.playlistNames.at(at) : QString();
}

QString QueueEntry::length() const
{
    const PlaylistDetails* main = mainTitle(*this);
    return main && main->readable ? DiscScan::formatDuration(main->duration) : QString();
}

QString QueueEntry::languages() const
{
    const PlaylistDetails* main = mainTitle(*this);
    if (!main)
        return {};
    // A part without languages is left out along with its label, so the text can be "audio eng,
    // deu; subtitles eng", one half of that, or empty.
    QStringList parts;
    if (!main->audio.isEmpty())
        parts << QStringLiteral("audio %1").arg(main->audio.join(QStringLiteral(", ")));
    if (!main->subtitles.isEmpty())
        parts << QStringLiteral("subtitles %1").arg(main->subtitles.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

std::optional<qint64> QueueEntry::size() const
{
    // No value means the size is not known yet, which the table and the report show as an empty
    // field instead of zero bytes.
    if (!read || details.clips.isEmpty())
        return std::nullopt;
    qint64 bytes = 0;
    for (const ClipDetails& clip : details.clips)
        bytes += clip.size;
    return bytes;
}

EngineChoice QueueEntry::choice(const QString& targetFolder) const
{
    EngineChoice choice;
    choice.run.source = toEnginePath(source);
    choice.sourceIsImage = isImage;
    choice.run.restore = listing.restoreMode;
    choice.run.allClips = allClips;
    choice.run.fullStructure = fullStructure;
    choice.run.prepareRestore = prepareRestore;
    // Without a target folder the run's target stays unset, which optionsText relies on. QDir
    // works with forward slashes, so the folder is converted before the name is added and
    // converted back afterwards. Folder "D:\Out" and target name "Film (2)" give "D:\Out\Film (2)"
    // on Windows.
    if (!targetFolder.isEmpty())
        choice.run.target = toEnginePath(QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(targetFolder)).filePath(targetName.isEmpty() ? name() : targetName)));
    return choice;
}

QString QueueEntry::target(const QString& targetFolder) const
{
    return copyFolder(choice(targetFolder));
}

QString QueueEntry::optionsText() const
{
    // The options are read off the engine's own argument list, so this text cannot drift from the
    // command line. Whatever stands before "-t" is kept; if nothing does, the run takes its
    // default and the text says so in words.
    const QStringList arguments = engineArgumentList(choice(QString()));
    QStringList options;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-t"))
            break;  // the folders follow
        options << argument;
    }
    if (listing.restoreMode)
        return QStringLiteral("-R");
    return options.isEmpty() ? QStringLiteral("the largest clip") : options.join(QLatin1Char(' '));
}

QString QueueEntry::stateText() const
{
    switch (state) {
    case State::Reading:
        return QStringLiteral("Reading…");
    case State::Waiting:
        // A disc that was read but holds no usable structure stays in the Waiting state; only the
        // text tells it apart, with the listing's problem as the reason where there is one.
        if (read && !listing.structureFound)
            return QStringLiteral("Waiting: %1").arg(listing.problem.isEmpty() ? QStringLiteral("no Blu-ray structure")
                                                                               : listing.problem);
        return QStringLiteral("Waiting");
    case State::Running:
        // Progress is a fraction from 0 to 1 and is cut, not rounded: 0.999 shows as 99%, so 100%
        // does not appear early.
        return QStringLiteral("Running: %1%").arg(int(progress * 100));
    case State::NotStarted:
        return ending.isEmpty() ? QStringLiteral("Not started") : ending;
    case State::Finished:
    case State::Failed:
    case State::Stopped:
        return ending;
    }
    return {};
}

QString QueueSummary::text() const
{
    QString words = QStringLiteral("Queue ended: %1 done, %2 failed, %3 stopped").arg(finished).arg(failed).arg(stopped);
    // The first three counts are shown even at zero; this one appears only when some disc was left
    // out.
    if (notStarted > 0)
        words += QStringLiteral(", %1 not started").arg(notStarted);
    return words + QStringLiteral("; %1 written").arg(sizeText(written));
}

// ---- The model --------------------------------------------------------------------

QueueModel::QueueModel(QObject* parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children. columnCount follows
    // the same rule.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // Both arrays are indexed by column number, so their order must match the column enum. A new
    // column needs an entry at the same place in each; a forgotten one still compiles and leaves a
    // null text.
    static const char* const names[ColumnCount] = {"Disc", "State", "Title", "Main title", "Length", "Languages",
                                                   "Size", "-F", "-f", "-r", "Target"};
    static const char* const tips[ColumnCount] = {
        "The disc's folder or image", "How the disc's run goes", "The disc's own title",
        "The playlist the engine takes as the main title", "The main title's length",
        "The main title's audio and subtitle languages", "The bytes of the disc's clips",
        "-F  full disc structure and a chunk from each m2ts file", "-f  full disc structure without m2ts chunks",
        "-r  prepare m2ts files for later restoring", "The folder the run writes"};
    return QString::fromUtf8(role == Qt::DisplayRole ? names[section] : tips[section]);
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const int column = index.column();
    if (column == AllClips || column == FullStructure || column == Prepare) {
        const QueueEntry& entry = m_entries.at(index.row());
        // setData asks for these same flags, so what is greyed out here is also refused there. The
        // boxes stay open while a disc is still being read, so options can be chosen before its
        // details arrive.
        flags |= Qt::ItemIsUserCheckable;
        // A restore takes none of them; a run that went cannot change.
        if (m_locked || entry.listing.restoreMode
            || (entry.state != QueueEntry::State::Waiting && entry.state != QueueEntry::State::Reading))
            flags &= ~Qt::ItemIsEnabled;
    }
    return flags;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QueueEntry& entry = m_entries.at(index.row());
    const int column = index.column();
    const auto checked = [&](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
    if (role == Qt::CheckStateRole) {
        // Returning no check state leaves the cell without a box. For a restore, the first option
        // column shows the text "-R" instead.
        if (entry.listing.restoreMode)
            return {};
        switch (column) {
        case AllClips: return checked(entry.allClips);
        // -F includes the full structure, so this box shows as ticked along with it. The entry's
        // own fullStructure is not touched, and clearing -F brings the earlier choice back into
        // view.
        case FullStructure: return checked(entry.fullStructure || entry.allClips);
        case Prepare: return checked(entry.prepareRestore);
        default: return {};
        }
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case Disc: return entry.name();
        case Title: return entry.details.title;
        case MainTitle: return entry.mainPlaylist();
        case Length: return entry.length();
        case Languages: return entry.languages();
        case Size: {
            const std::optional<qint64> bytes = entry.size();
            return bytes ? sizeText(*bytes) : QString();
        }
        case AllClips: return entry.listing.restoreMode ? QStringLiteral("-R") : QVariant();
        case Target: return entry.target(m_targetFolder);
        case State: return entry.stateText();
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (column) {
        case Disc: return entry.source;
        case Size: {
            const std::optional<qint64> bytes = entry.size();
            return bytes ? exactBytesText(*bytes) : QVariant();
        }
        case AllClips:
        case FullStructure:
        case Prepare: return headerData(column, Qt::Horizontal, Qt::ToolTipRole);
        case Target: return entry.target(m_targetFolder);
        case State: return entry.stateText();
        // The remaining columns repeat their cell text, so a text cut off by a narrow column can
        // still be read whole.
        default: return data(index, Qt::DisplayRole);
        }
    }
    // A screen reader hears the row's disc, what runs, where and how it goes,
    // on whichever cell it stands.
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList parts{entry.name()};
        if (!entry.details.title.isEmpty())
            parts << QStringLiteral("title %1").arg(entry.details.title);
        if (const QString length = entry.length(); !length.isEmpty())
            parts << QStringLiteral("main title %1, %2").arg(entry.mainPlaylist(), length);
        if (const QString languages = entry.languages(); !languages.isEmpty())
            parts << languages;
        parts << QStringLiteral("runs %1").arg(entry.optionsText());
        parts << QStringLiteral("into \"%1\"").arg(entry.target(m_targetFolder));
        parts << entry.stateText();
        // On an option cell its own name and value come first, for example "-F yes", before the
        // description shared by the row. A restore row has no check state, which does not equal
        // Checked, so "no" is spoken.
        if (column == AllClips || column == FullStructure || column == Prepare)
            parts.prepend(QStringLiteral("%1 %2").arg(headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                                                      checkText(data(index, Qt::CheckStateRole) == Qt::Checked)));
        return parts.join(QStringLiteral("; "));
    }
    return {};
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !(flags(index) & Qt::ItemIsEnabled)
        || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    QueueEntry& entry = m_entries[index.row()];
    // Only a full tick counts as on; a partial one would switch the option off.
    const bool on = value.toInt() == Qt::Checked;
    switch (index.column()) {
    case AllClips: entry.allClips = on; break;
    case FullStructure: entry.fullStructure = on; break;
    case Prepare: entry.prepareRestore = on; break;
    default: return false;
    }
    // The whole row is signalled because one option shows in several cells: -F also changes the -f
    // box and the spoken description.
    rowChanged(index.row());
    return true;
}

int QueueModel::rowOf(quint64 id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return int(i);
    }
    return -1;
}

bool QueueModel::contains(const QString& source) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const QueueEntry& e) { return e.source == source; });
}

quint64 QueueModel::append(const QString& source, bool isImage, bool allClips, bool fullStructure, bool prepareRestore)
{
    QueueEntry entry;
    // Neither removal nor clear sets the counter back, so an old id does not come to mean a later
    // entry.
    entry.id = m_nextId++;
    entry.source = source;
    entry.isImage = isImage;
    entry.allClips = allClips;
    entry.fullStructure = fullStructure;
    entry.prepareRestore = prepareRestore;
    // Case is ignored because some file systems treat "Film" and "FILM" as one folder, and two
    // runs would then write into the same place.
    const auto taken = [this](const QString& name) {
        return std::any_of(m_entries.begin(), m_entries.end(), [&name](const QueueEntry& other) {
            return other.targetName.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    entry.targetName = entry.name();
    // Each try starts from the plain name: after "Film", a disc "FILM" becomes "FILM (2)" and the
    // next "Film" becomes "Film (3)". The new entry is not in the list yet, so it cannot clash
    // with itself.
    for (int n = 2; taken(entry.targetName); ++n)
        entry.targetName = QStringLiteral("%1 (%2)").arg(entry.name()).arg(n);
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    return entry.id;
}

void QueueModel::setRead(quint64 id, const DiscListing& listing, const DiscDetails& details)
{
    const int row = rowOf(id);
    // The entry may have been removed before its result arrived; the result is then dropped.
    if (row < 0)
        return;
    QueueEntry& entry = m_entries[row];
    entry.listing = listing;
    entry.details = details;
    entry.read = true;
    // Only an entry still being read moves on to waiting, so details that come late do not reset a
    // run that has started or ended.
    if (entry.state == QueueEntry::State::Reading)
        entry.state = QueueEntry::State::Waiting;
    rowChanged(row);
}

void QueueModel::setState(int row, QueueEntry::State state, double progress)
{
    // The row must exist: unlike setRead, this and setEnding do not check it.
    QueueEntry& entry = m_entries[row];
    entry.state = state;
    entry.progress = progress;
    rowChanged(row);
}

void QueueModel::setEnding(int row, QueueEntry::State state, const QString& ending, std::optional<qint64> written)
{
    QueueEntry& entry = m_entries[row];
    entry.state = state;
    entry.ending = ending;
    // No value means the amount is unknown; the summary counts it as zero, while the report leaves
    // its field empty.
    entry.written = written;
    rowChanged(row);
}

void QueueModel::removeRows(QList<int> rows)
{
    // Rows go from the highest down, so a removal does not shift those still to come. {1, 3, 3}
    // becomes 3, 1: taking row 1 first would move the old row 3 to 2, and a repeated 3 would
    // remove its neighbour too.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= m_entries.size())
            continue;
        beginRemoveRows({}, row, row);
        m_entries.removeAt(row);
        endRemoveRows();
    }
}

void QueueModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void QueueModel::setTargetFolder(const QString& folder)
{
    if (folder == m_targetFolder)
        return;
    m_targetFolder = folder;
    // An empty table has no valid corner indexes to signal. Otherwise all cells are announced,
    // since the target is also part of each cell's spoken description.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void QueueModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QueueSummary QueueModel::summary() const
{
    QueueSummary summary;
    for (const QueueEntry& entry : m_entries) {
        switch (entry.state) {
        case QueueEntry::State::Finished: ++summary.finished; break;
        case QueueEntry::State::Failed: ++summary.failed; break;
        case QueueEntry::State::Stopped: ++summary.stopped; break;
        case QueueEntry::State::NotStarted: ++summary.notStarted; break;
        default: break;
        }
        // Bytes are added whatever the state, so what a failed or stopped run wrote counts towards
        // the total as well.
        summary.written += entry.written.value_or(0);
    }
    return summary;
}

// ---- The report -------------------------------------------------------------------

QString csvField(const QString& text)
{
    return QString::fromStdString(sv::CsvField(text.toStdString()));
}

QByteArray QueueModel::reportCsv() const
{
    // The header names must stay in the same order as the fields built for each entry below.
    const QStringList header{"source", "name", "title", "main playlist", "length", "languages", "clip bytes",
                             "options", "target", "state", "ending", "bytes written"};
    QStringList lines{header.join(QLatin1Char(','))};
    for (const QueueEntry& entry : m_entries) {
        // The report uses fixed words for the states, apart from the table's text, which mixes in
        // percentages and reasons; the ending has its own field.
        const char* state = "waiting";
        switch (entry.state) {
        case QueueEntry::State::Reading: state = "reading"; break;
        case QueueEntry::State::Waiting: state = "waiting"; break;
        case QueueEntry::State::Running: state = "running"; break;
        case QueueEntry::State::Finished: state = "finished"; break;
        case QueueEntry::State::Failed: state = "failed"; break;
        case QueueEntry::State::Stopped: state = "stopped"; break;
        case QueueEntry::State::NotStarted: state = "not started"; break;
        }
        const std::optional<qint64> size = entry.size();
        // Sizes are written as plain digits, not as rounded text, so that a spreadsheet can
        // calculate with them.
        const QStringList fields{entry.source,
                                 entry.name(),
                                 entry.details.title,
                                 entry.mainPlaylist(),
                                 entry.length(),
                                 entry.languages(),
                                 size ? QString::number(*size) : QString(),
                                 entry.optionsText(),
                                 entry.target(m_targetFolder),
                                 QString::fromLatin1(state),
                                 entry.ending,
                                 entry.written ? QString::number(*entry.written) : QString()};
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        lines << quoted.join(QLatin1Char(','));
    }
    // The last line ends in CR LF too, and an empty queue still gives the header line.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
