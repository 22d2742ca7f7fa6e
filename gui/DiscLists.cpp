#include "DiscLists.h"

#include "disc/DiscModel.h"

#include "AnchorLayout.h"
#include "Dialogs.h"
#include "SizeText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {

// Room for a five-character name in the list's font, in bold (the main
// title), with the margins of the view's items.
int nameColumnWidth(const QTreeWidget* list)
{
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return std::max(metrics.horizontalAdvance(QStringLiteral("00000")), metrics.horizontalAdvance(QStringLiteral("mpls")))
           + 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
}

// A list of names with a second column of figures (lengths or sizes). The
// name column is as wide as the widest name needs; the figures take the rest.
QTreeWidget* makeList(const QString& name, const QString& accessibleName, const QStringList& columns, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    list->setHeaderLabels(columns);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(0);
    list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->setColumnWidth(0, nameColumnWidth(list));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);  // thousands of rows lay out at once
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTextElideMode(Qt::ElideLeft);  // a mark before a length or size gives way first
    // The selection stays visible when the list loses the focus.
    QPalette palette = list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    return list;
}

}  // namespace

// A row whose tooltip and accessible description are written when they are
// asked for, from the details the lists hold: thousands of rows then cost
// nothing until the pointer rests on one.
class DiscLists::Row : public QTreeWidgetItem {
public:
    Row(const QString& name, const DiscLists& lists, Kind kind, int row)
        : QTreeWidgetItem(QStringList{name, QString()}), m_lists(lists), m_kind(kind), m_row(row)
    {
        setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
            if (const std::optional<QString> text = m_lists.rowText(m_kind, m_row, role))
                return *text;
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    const DiscLists& m_lists;
    Kind m_kind;
    int m_row;
};

std::optional<QString> DiscLists::rowText(Kind kind, int row, int role) const
{
    if (row >= m_detailsRow)
        return std::nullopt;  // not shown yet
    if (kind == Kind::Playlists) {
        if (row >= m_details.playlists.size())
            return std::nullopt;
        const PlaylistDetails& playlist = m_details.playlists.at(row);
        return role == Qt::ToolTipRole ? playlistToolTip(m_playlistNames.at(row), playlist)
                                       : playlistDescription(playlist);
    }
    if (row >= m_details.clips.size())
        return std::nullopt;
    const ClipDetails& clip = m_details.clips.at(row);
    if (role == Qt::AccessibleDescriptionRole)
        return clipDescription(clip);
    return clip.isFile ? clipToolTip(m_clipNames.at(row), clip) : QString();
}

void DiscLists::fillList(QTreeWidget* list, Kind kind, const QStringList& names)
{
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        items.append(new Row(names.at(i), *this, kind, int(i)));
    list->addTopLevelItems(items);
}

namespace {

// Each name once, with the number of times it came: long playlists repeat clips.
QList<QPair<QString, int>> countOnce(const QStringList& names)
{
    QList<QPair<QString, int>> counted;
    QHash<QString, qsizetype> at;  // each name's place in `counted`
    for (const QString& name : names) {
        const auto found = at.constFind(name);
        if (found == at.constEnd()) {
            at.insert(name, counted.size());
            counted.append({name, 1});
        } else {
            ++counted[*found].second;
        }
    }
    return counted;
}

QStringList clipLines(const QStringList& clips, const QString& indent)
{
    constexpr qsizetype shownClips = 12;
    const QList<QPair<QString, int>> counted = countOnce(clips);
    QStringList lines;
    for (qsizetype i = 0; i < counted.size() && i < shownClips; ++i) {
        const auto& [clip, count] = counted.at(i);
        lines << (count == 1 ? QStringLiteral("%1%2.m2ts").arg(indent, clip)
                             : QStringLiteral("%1%2.m2ts (%3 items)").arg(indent, clip).arg(count));
    }
    if (counted.size() > shownClips)
        lines << QStringLiteral("%1… and %2 more clips").arg(indent).arg(counted.size() - shownClips);
    return lines;
}

}  // namespace

DiscLists::DiscLists(QWidget* window, Dialogs& desktop) : QObject(window), m_desktop(desktop) {}

// The rows ask the lists for their texts: they go first.
DiscLists::~DiscLists()
{
    for (QTreeWidget* list : {m_playlistList, m_clipList}) {
        if (!list)
            continue;
        list->disconnect(this);
        list->clear();
    }
}

QWidget* DiscLists::window() const
{
    return static_cast<QWidget*>(parent());
}

void DiscLists::setUp(AnchorLayout& layout)
{
    QWidget* window = this->window();
    // Each list takes a quarter of the width the window grows by.
    m_playlistList = makeList(QStringLiteral("playlistList"), QStringLiteral("Playlists"),
                              {QStringLiteral("mpls"), QStringLiteral("length")}, window);
    layout.addSharing(m_playlistList, {8, 184, 134, 165}, 0, 0.25, AnchorLayout::Top | AnchorLayout::Bottom);
    m_clipList = makeList(QStringLiteral("clipList"), QStringLiteral("Clips"),
                          {QStringLiteral("m2ts"), QStringLiteral("size")}, window);
    layout.addSharing(m_clipList, {146, 184, 134, 165}, 0.25, 0.25, AnchorLayout::Top | AnchorLayout::Bottom);

    m_reportDialog = new QFileDialog(window);
    m_reportDialog->setObjectName(QStringLiteral("reportDialog"));
    m_reportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_reportDialog->setFileMode(QFileDialog::AnyFile);
    m_reportDialog->setNameFilters({QStringLiteral("Disc reports (*.json)"), QStringLiteral("All files (*)")});
    m_reportDialog->setDefaultSuffix(QStringLiteral("json"));
    m_reportDialog->setWindowTitle(QStringLiteral("Save the disc report"));

    m_reader = new DiscDetailsReader(this);
    m_sliceTimer = new QTimer(this);
    m_sliceTimer->setInterval(0);  // a slice whenever the window has nothing else to do

    for (QTreeWidget* list : {m_playlistList, m_clipList}) {
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!m_filling)
                emit selectionChanged();
        });
        list->viewport()->installEventFilter(this);
    }
    connect(m_reader, &DiscDetailsReader::detailsRead, this, &DiscLists::onDetailsRead);
    connect(m_sliceTimer, &QTimer::timeout, this, &DiscLists::showDetailsSlice);
}

QList<QWidget*> DiscLists::tabOrder() const
{
    return {m_playlistList, m_clipList};
}

void DiscLists::show(const QString& sourcePath, const DiscListing& listing)
{
    m_filling = true;
    // The old items go before their names: clearing a selection asks for them.
    m_playlistList->clear();
    m_clipList->clear();
    m_sourcePath = sourcePath;
    m_playlistNames = listing.playlistNames;
    fillList(m_playlistList, Kind::Playlists, m_playlistNames);
    m_clipNames = listing.clipNames;
    fillList(m_clipList, Kind::Clips, m_clipNames);
    m_filling = false;
    m_details = DiscDetails();
    m_detailsRow = 0;
    m_sliceTimer->stop();
    m_reader->read(sourcePath, listing);
}

void DiscLists::clear()
{
    m_filling = true;
    m_playlistList->clear();
    m_clipList->clear();
    m_filling = false;
    m_sourcePath.clear();
    m_playlistNames.clear();
    m_clipNames.clear();
    m_details = DiscDetails();
    m_detailsRow = 0;
    m_sliceTimer->stop();
    m_reader->cancel();
}

void DiscLists::setLocked(bool locked)
{
    m_playlistList->setEnabled(!locked);
    m_clipList->setEnabled(!locked);
}

bool DiscLists::isReading() const
{
    return m_reader->isReading() || m_sliceTimer->isActive();
}

QString DiscLists::selectedNumbers(Kind kind) const
{
    const QTreeWidget* list = kind == Kind::Playlists ? m_playlistList : m_clipList;
    const QStringList& names = kind == Kind::Playlists ? m_playlistNames : m_clipNames;
    QStringList selected;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            selected.append(names.at(i));
    }
    return selected.join(QLatin1Char(','));
}

// ---- Details -----------------------------------------------------------------

QString DiscLists::lengthText(const PlaylistDetails& playlist)
{
    if (!playlist.readable)
        return {};
    const QString length = DiscScan::formatDuration(playlist.duration);
    QStringList marks = playlistMarks(playlist);
    if (!playlist.dynamicRange.isEmpty())
        marks.last() = QStringLiteral("HDR");  // short in the list; the tooltip names it
    return marks.isEmpty() ? length : QStringLiteral("%1 %2").arg(marks.join(QLatin1Char(' ')), length);
}

QString DiscLists::playlistToolTip(const QString& name, const PlaylistDetails& playlist)
{
    if (playlist.pastTheCut)
        return QStringLiteral("%1: not read: the disc has more than %2 playlists, and only the first %2 are read")
            .arg(name, QString::fromStdString(sv::GroupedNumber(sv::MaxDiscPlaylists)));
    if (!playlist.readable)
        return QStringLiteral("%1: the playlist cannot be read").arg(name);
    QStringList lines{QStringLiteral("%1: %2%3")
                          .arg(name, DiscScan::formatDuration(playlist.duration),
                               playlist.main ? QStringLiteral(", main title") : QString())};
    if (const QStringList marks = playlistMarks(playlist); !marks.isEmpty())
        lines[0] += QStringLiteral(" (%1)").arg(marks.join(QStringLiteral(", ")));
    if (playlist.main && !playlist.mainReason.isEmpty())
        lines << QStringLiteral("Main title: %1").arg(playlist.mainReason);
    if (const QString played = playedBy(playlist); !played.isEmpty())
        lines << played;
    if (!playlist.video.isEmpty())
        lines << QStringLiteral("Video: %1").arg(playlist.video);
    if (playlist.dolbyVisionLayer)
        lines << QStringLiteral("Dolby Vision enhancement layer");
    if (!playlist.passedOver.isEmpty())
        lines << QStringLiteral("Passed over: %1").arg(playlist.passedOver);
    if (!playlist.audio.isEmpty())
        lines << QStringLiteral("Audio: %1").arg(playlist.audio.join(QStringLiteral(", ")));
    if (!playlist.subtitles.isEmpty())
        lines << QStringLiteral("Subtitles: %1").arg(playlist.subtitles.join(QStringLiteral(", ")));
    lines << QStringLiteral("Chapters: %1").arg(playlist.chapters);
    if (playlist.angles > 1)
        lines << QStringLiteral("Angles: %1").arg(playlist.angles);
    lines << QStringLiteral("PlayItems: %1").arg(playlist.items.size());
    QStringList clips;
    QStringList angleClips;
    for (const PlayItemDetails& item : playlist.items) {
        clips << item.clip;
        angleClips << item.angleClips;
    }
    lines << clipLines(clips, QStringLiteral("  "));
    if (!angleClips.isEmpty()) {
        lines << QStringLiteral("Angle clips:");
        lines << clipLines(angleClips, QStringLiteral("  "));
    }
    if (!playlist.subPathClips.isEmpty()) {
        lines << QStringLiteral("SubPath clips:");
        lines << clipLines(playlist.subPathClips, QStringLiteral("  "));
    }
    if (!playlist.dependentClips.isEmpty()) {
        lines << QStringLiteral("Dependent-view clips (3D):");
        lines << clipLines(playlist.dependentClips, QStringLiteral("  "));
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList DiscLists::playlistMarks(const PlaylistDetails& playlist)
{
    QStringList marks;
    if (!playlist.dependentClips.isEmpty())
        marks << QStringLiteral("3D");
    if (playlist.uhd)
        marks << QStringLiteral("UHD");
    if (!playlist.dynamicRange.isEmpty())
        marks << playlist.dynamicRange;
    return marks;
}

QString DiscLists::playedBy(const PlaylistDetails& playlist)
{
    QStringList by;
    if (playlist.firstPlay)
        by << QStringLiteral("First Play");
    if (playlist.topMenu)
        by << QStringLiteral("the Top Menu");
    for (const unsigned title : playlist.titles)
        by << QStringLiteral("title %1").arg(title);
    return by.isEmpty() ? QString() : QStringLiteral("Played by %1").arg(by.join(QStringLiteral(", ")));
}

QString DiscLists::playlistDescription(const PlaylistDetails& playlist)
{
    if (!playlist.readable)
        return QStringLiteral("The playlist cannot be read");
    const QString length = DiscScan::formatDuration(playlist.duration);
    QString spoken;
    if (playlist.main)
        spoken = playlist.mainReason.isEmpty() ? QStringLiteral("Main title, %1").arg(length)
                                               : QStringLiteral("Main title, %1: %2").arg(length, playlist.mainReason);
    else if (!playlist.passedOver.isEmpty())
        spoken = QStringLiteral("Passed over, %1: %2").arg(length, playlist.passedOver);
    else
        spoken = length;
    QStringList more = playlistMarks(playlist);
    if (const QString played = playedBy(playlist); !played.isEmpty())
        more << played;
    return more.isEmpty() ? spoken : QStringLiteral("%1; %2").arg(spoken, more.join(QStringLiteral("; ")));
}

QString DiscLists::clipDescription(const ClipDetails& clip)
{
    return clip.dependentOf.isEmpty()
               ? QString()
               : QStringLiteral("Dependent view (3D) of %1").arg(clip.dependentOf.join(QStringLiteral(", ")));
}

QString DiscLists::clipToolTip(const QString& name, const ClipDetails& clip)
{
    QStringList lines{QStringLiteral("%1: %2").arg(name, exactBytesText(clip.size))};
    QStringList uses;
    for (const ClipUse& use : clip.uses) {
        switch (use.kind) {
        case ClipUse::Kind::PlayItem:
            uses << use.playlist;
            break;
        case ClipUse::Kind::Angle:
            uses << QStringLiteral("%1 (an angle)").arg(use.playlist);
            break;
        case ClipUse::Kind::SubPath:
            uses << QStringLiteral("%1 (a SubPath)").arg(use.playlist);
            break;
        }
    }
    if (!uses.isEmpty())
        lines << QStringLiteral("In playlists: %1").arg(uses.join(QStringLiteral(", ")));
    if (!clip.dependentOf.isEmpty())
        lines << clipDescription(clip);
    if (uses.isEmpty() && clip.dependentOf.isEmpty())
        lines << QStringLiteral("In no playlist");
    return lines.join(QLatin1Char('\n'));
}

// Lengths, sizes, tooltips and the main title in bold, once they are
// read: a slice of rows at a time, so that thousands of rows never hold up
// the window's input.
void DiscLists::onDetailsRead(const DiscDetails& details)
{
    if (details.playlists.size() != m_playlistList->topLevelItemCount()
        || details.clips.size() != m_clipList->topLevelItemCount())
        return;  // the lists changed since
    m_details = details;
    m_detailsRow = 0;
    m_sliceTimer->start();
}

void DiscLists::showDetailsSlice()
{
    constexpr int sliceRows = 250;
    QFont bold = m_playlistList->font();
    bold.setBold(true);
    const int end = m_detailsRow + sliceRows;
    for (int i = m_detailsRow; i < end && i < m_playlistList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_playlistList->topLevelItem(i);
        const PlaylistDetails& playlist = m_details.playlists.at(i);
        item->setText(1, lengthText(playlist));
        // The main title stands out; the playlists passed over for it step back.
        if (playlist.main) {
            item->setFont(0, bold);
            item->setFont(1, bold);
        } else if (!playlist.passedOver.isEmpty()) {
            const QBrush grey = m_playlistList->palette().brush(QPalette::Disabled, QPalette::Text);
            item->setForeground(0, grey);
            item->setForeground(1, grey);
        }
    }
    for (int i = m_detailsRow; i < end && i < m_clipList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_clipList->topLevelItem(i);
        const ClipDetails& clip = m_details.clips.at(i);
        item->setText(1, !clip.isFile                 ? QString()
                         : clip.dependentOf.isEmpty() ? sizeText(clip.size)
                                                      : QStringLiteral("3D %1").arg(sizeText(clip.size)));
    }
    m_detailsRow = end;
    if (m_detailsRow < std::max(m_playlistList->topLevelItemCount(), m_clipList->topLevelItemCount()))
        return;
    m_sliceTimer->stop();
    emit detailsShown();
}

void DiscLists::saveReport()
{
    const QByteArray report = m_details.reportJson();
    if (report.isEmpty())
        return;
    const QString source = QFileInfo(QDir::fromNativeSeparators(m_sourcePath)).completeBaseName();
    m_reportDialog->selectFile(source.isEmpty() ? QStringLiteral("disc.json") : source + QStringLiteral(".json"));
    const std::optional<QString> path = m_desktop.chooseFolder(*m_reportDialog);
    if (!path)
        return;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size()
        || !file.commit())
        m_desktop.showError(window(), QStringLiteral("The disc report could not be written to \"%1\":\n%2")
                                          .arg(*path, file.errorString()));
}

// ---- Opening a listed file -------------------------------------------------

bool DiscLists::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_playlistList->viewport())
            openFocusedItem(m_playlistList, QStringLiteral("PLAYLIST"), QStringLiteral(".mpls"),
                            QStringLiteral("mpls file could not be opened"));
        else if (watched == m_clipList->viewport())
            openFocusedItem(m_clipList, QStringLiteral("STREAM"), QStringLiteral(".m2ts"),
                            QStringLiteral("m2ts file could not be opened"));
    }
    return QObject::eventFilter(watched, event);
}

// The focused item is the one under the pointer in the usual case; the
// selection and the command line stay as they are. Some desktops accept a
// request for a missing file and fail later, out of sight; a file that is
// not there is refused here already.
void DiscLists::openFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                                const QString& failure)
{
    const QTreeWidgetItem* focused = list->currentItem();
    if (!focused)
        return;
    const QString separator(QDir::separator());
    const QString path = m_sourcePath + separator + QStringLiteral("BDMV") + separator + folder + separator
                         + focused->text(0) + extension;
    if (!QFileInfo::exists(path) || !m_desktop.openFile(path))
        m_desktop.showError(window(), failure);
}
