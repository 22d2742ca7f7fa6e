#include "MainWindow.h"

#include "AnchorLayout.h"
#include "DiscScan.h"
#include "DiscSource.h"
#include "EngineOutput.h"
#include "EngineProcess.h"
#include "EngineRunner.h"
#include "OutputView.h"
#include "RunEnding.h"
#include "RunEstimate.h"
#include "SourceProblem.h"
#include "TaskbarProgress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

static void initResources()
{
    Q_INIT_RESOURCE(SarvoGUI);
}

namespace {

// The design size; the status bar below the command line adds its height.
const QSize ClientSize(570, 438);
const int StatusBarTop = 416;
const QSize PictureSize(32, 32);

const QString StartText = QStringLiteral("Start");
const QString StartRestoreText = QStringLiteral("Start restore");
const QString RunningText = QStringLiteral("Running…");
const QString WindowTitle = QStringLiteral("SarvoGUI");

// Paths are put together by plain concatenation, as the user typed them.
QString separator()
{
    return QString(QDir::separator());
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// Room for a five-character name in the list's font, in bold (the longest
// playlist), with the margins of the view's items.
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
QTreeWidget* makeList(const QString& name, const QStringList& columns, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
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
    // The selection stays visible when the list loses the focus.
    QPalette palette = list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    return list;
}

void fillList(QTreeWidget* list, const QStringList& names)
{
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(names.size());
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(QStringList{name, QString()});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    list->addTopLevelItems(items);
}

// Sizes as a file manager shows them: "25.3 GB", "300.0 kB".
QString formatSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString playlistToolTip(const QString& name, const PlaylistDetails& playlist)
{
    if (!playlist.readable)
        return QStringLiteral("%1: the playlist cannot be read").arg(name);
    QStringList lines{QStringLiteral("%1: %2%3")
                          .arg(name, DiscScan::formatDuration(playlist.duration),
                               playlist.longest ? QStringLiteral(", longest playlist") : QString())};
    lines << QStringLiteral("Chapters: %1").arg(playlist.chapters);
    if (playlist.angles > 1)
        lines << QStringLiteral("Angles: %1").arg(playlist.angles);
    lines << QStringLiteral("PlayItems: %1").arg(playlist.items.size());
    // Long playlists repeat clips: each clip once, with its number of items.
    QStringList clips;
    QList<int> counts;
    for (const PlayItemDetails& item : playlist.items) {
        const qsizetype at = clips.indexOf(item.clip);
        if (at < 0) {
            clips << item.clip;
            counts << 1;
        } else {
            ++counts[at];
        }
    }
    constexpr qsizetype shownClips = 12;
    for (qsizetype i = 0; i < clips.size() && i < shownClips; ++i)
        lines << (counts.at(i) == 1 ? QStringLiteral("  %1.m2ts").arg(clips.at(i))
                                    : QStringLiteral("  %1.m2ts (%2 items)").arg(clips.at(i)).arg(counts.at(i)));
    if (clips.size() > shownClips)
        lines << QStringLiteral("  … and %1 more clips").arg(clips.size() - shownClips);
    return lines.join(QLatin1Char('\n'));
}

QString clipToolTip(const QString& name, const ClipDetails& clip)
{
    QStringList lines{QStringLiteral("%1: %2 bytes").arg(name, QLocale().toString(clip.size))};
    lines << (clip.playlists.isEmpty() ? QStringLiteral("In no playlist")
                                       : QStringLiteral("In playlists: %1").arg(clip.playlists.join(QStringLiteral(", "))));
    return lines.join(QLatin1Char('\n'));
}

// "00006.m2ts", "00006.m2ts, 00007.m2ts", or "5 clips".
QString describeClips(const QStringList& clips)
{
    if (clips.isEmpty())
        return QStringLiteral("No clip");
    if (clips.size() <= 3)
        return clips.join(QStringLiteral(", "));
    return QStringLiteral("%1 clips").arg(QLocale().toString(clips.size()));
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      m_startCaption(StartText),
      m_engineProgram(engineFileName()),
      m_driveSpace(driveSpaceOf),
      m_desktop(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>())
{
    initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(WindowTitle);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sarvogui-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    setAcceptDrops(true);

    createControls();
    setUpTabOrder();
    connectControls();

    setMinimumSize(ClientSize);
    resize(ClientSize);
    if (const QScreen* shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    stopEngineAndWait();
}

void MainWindow::createControls()
{
    using A = AnchorLayout;
    auto* layout = new AnchorLayout(ClientSize, this);

    const auto labelledEdit = [&](QLineEdit*& edit, QLabel*& label, const QString& name,
                                  const QString& caption, QRect place, A::Anchors anchors) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAcceptDrops(false);  // dropped files go to the window
        label = new QLabel(caption, this);
        label->setObjectName(name + QStringLiteral("Label"));
        label->setBuddy(edit);
        layout->addAnchored(edit, place, anchors);
        layout->addAbove(label, edit);
    };
    const auto folderButton = [&](const QString& name, const QString& purpose, QLineEdit* beside) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setToolTip(purpose);
        button->setAccessibleName(purpose);  // a picture alone says nothing to a screen reader
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(QIcon(QStringLiteral(":/pictures/folder.png")));
        button->setIconSize(PictureSize);
        layout->addRightOf(button, QSize(32, 32), beside);
        return button;
    };
    const auto checkBox = [&](const QString& name, const QString& caption, QRect place) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(name);
        layout->addAnchored(box, place);
        return box;
    };
    const auto pictureButton = [&](const QString& name, const QString& caption,
                                   const QString& picture, QRect place) {
        auto* button = new QPushButton(QIcon(picture), caption, this);
        button->setObjectName(name);
        button->setIconSize(PictureSize);
        layout->addAnchored(button, place);
        return button;
    };

    labelledEdit(m_sourceEdit, m_sourceLabel, QStringLiteral("sourceEdit"),
                 QStringLiteral("Source - Blu-ray folder"), {8, 20, 522, 23},
                 A::Left | A::Top | A::Right);
    m_sourceBrowseButton = folderButton(QStringLiteral("sourceBrowseButton"),
                                        QStringLiteral("Choose the source folder"), m_sourceEdit);
    // A source is a folder or a disc image: the button asks which.
    auto* sourceMenu = new QMenu(m_sourceBrowseButton);
    sourceMenu->setObjectName(QStringLiteral("sourceMenu"));
    m_sourceFolderAction = sourceMenu->addAction(QStringLiteral("Folder…"));
    m_sourceFolderAction->setObjectName(QStringLiteral("sourceFolderAction"));
    m_sourceImageAction = sourceMenu->addAction(QStringLiteral("Disc image…"));
    m_sourceImageAction->setObjectName(QStringLiteral("sourceImageAction"));
    m_sourceBrowseButton->setMenu(sourceMenu);
    m_sourceBrowseButton->setPopupMode(QToolButton::InstantPopup);
    labelledEdit(m_targetEdit, m_targetLabel, QStringLiteral("targetEdit"),
                 QStringLiteral("Target folder"), {8, 65, 522, 23}, A::Left | A::Top | A::Right);
    m_targetBrowseButton = folderButton(QStringLiteral("targetBrowseButton"),
                                        QStringLiteral("Choose the target folder"), m_targetEdit);

    m_fullWithHeadsCheck = checkBox(QStringLiteral("fullWithHeadsCheck"),
                                    QStringLiteral("-F  full disc structure and a chunk from each m2ts file"),
                                    {8, 104, 308, 19});
    m_fullStructureCheck = checkBox(QStringLiteral("fullStructureCheck"),
                                    QStringLiteral("-f  full disc structure without m2ts chunks"),
                                    {8, 136, 242, 19});
    m_prepareRestoreCheck = checkBox(QStringLiteral("prepareRestoreCheck"),
                                     QStringLiteral("-r  prepare m2ts files for later restoring"),
                                     {332, 136, 230, 19});

    m_playlistList = makeList(QStringLiteral("playlistList"), {QStringLiteral("mpls"), QStringLiteral("length")}, this);
    layout->addAnchored(m_playlistList, {8, 184, 134, 165}, A::Left | A::Top | A::Bottom);
    m_clipList = makeList(QStringLiteral("clipList"), {QStringLiteral("m2ts"), QStringLiteral("size")}, this);
    layout->addAnchored(m_clipList, {146, 184, 134, 165}, A::Left | A::Top | A::Bottom);

    m_outputView = new OutputView(this);
    m_outputView->setObjectName(QStringLiteral("outputView"));
    layout->addAnchored(m_outputView, {288, 229, 274, 120}, A::Left | A::Top | A::Right | A::Bottom);

    m_startButton = pictureButton(QStringLiteral("startButton"), StartText,
                                  QStringLiteral(":/pictures/start.png"), {288, 184, 162, 42});
    m_stopButton = pictureButton(QStringLiteral("stopButton"), QStringLiteral("Stop"),
                                 QStringLiteral(":/pictures/stop.png"), {456, 184, 106, 42});
    // Return and Enter press the focused button, as Space does.
    m_startButton->setAutoDefault(true);
    m_stopButton->setAutoDefault(true);
    m_stopButton->setEnabled(false);  // nothing runs yet

    labelledEdit(m_commandLineEdit, m_commandLineLabel, QStringLiteral("commandLineEdit"),
                 QStringLiteral("Command-line"), {8, 376, 554, 23}, A::Left | A::Right | A::Bottom);
    m_commandLineEdit->setReadOnly(true);

    // What Start will write, and how far a run is.
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(m_statusBar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusBar->addWidget(m_statusLabel, 1);
    m_progressBar = new QProgressBar(m_statusBar);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setFixedWidth(190);
    m_progressBar->hide();
    m_statusBar->addPermanentWidget(m_progressBar);
    layout->addAnchored(m_statusBar, {0, StatusBarTop, ClientSize.width(), ClientSize.height() - StatusBarTop},
                        A::Left | A::Right | A::Bottom);

    m_detailsReader = new DiscDetailsReader(this);
    m_detailsTimer = new QTimer(this);
    m_detailsTimer->setInterval(0);  // a slice whenever the window has nothing else to do
    m_taskbar = std::make_unique<TaskbarProgress>(this);

    m_folderDialog = new QFileDialog(this);
    m_folderDialog->setObjectName(QStringLiteral("folderDialog"));
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly);
    m_folderDialog->setViewMode(QFileDialog::Detail);
    m_folderDialog->setSizeGripEnabled(true);

    m_imageDialog = new QFileDialog(this);
    m_imageDialog->setObjectName(QStringLiteral("imageDialog"));
    m_imageDialog->setFileMode(QFileDialog::ExistingFile);
    m_imageDialog->setNameFilters({QStringLiteral("Disc images (*.iso)"), QStringLiteral("All files (*)")});
    m_imageDialog->setViewMode(QFileDialog::Detail);
    m_imageDialog->setSizeGripEnabled(true);
    m_imageDialog->setWindowTitle(QStringLiteral("Select a Blu-ray disc image"));
}

void MainWindow::setUpTabOrder()
{
    const QList<QWidget*> tabOrder{m_sourceEdit,         m_targetEdit,   m_fullWithHeadsCheck,
                                   m_fullStructureCheck, m_prepareRestoreCheck, m_playlistList,
                                   m_clipList,           m_outputView,   m_startButton,
                                   m_stopButton,         m_commandLineEdit};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
}

void MainWindow::connectControls()
{
    // A keystroke signals textEdited before textChanged: the flag tells the
    // change handler that the user is still typing.
    connect(m_sourceEdit, &QLineEdit::textEdited, this, &MainWindow::onSourceEdited);
    connect(m_sourceEdit, &QLineEdit::textChanged, this, &MainWindow::onSourceTextChanged);
    connect(m_sourceEdit, &QLineEdit::editingFinished, this, &MainWindow::onSourceEditingFinished);
    connect(m_targetEdit, &QLineEdit::textChanged, this, &MainWindow::onTargetTextChanged);
    connect(m_sourceFolderAction, &QAction::triggered, this, &MainWindow::onSourceBrowseClicked);
    connect(m_sourceImageAction, &QAction::triggered, this, &MainWindow::onSourceImageClicked);
    connect(m_targetBrowseButton, &QToolButton::clicked, this, &MainWindow::onTargetBrowseClicked);
    for (QCheckBox* box : {m_fullWithHeadsCheck, m_fullStructureCheck, m_prepareRestoreCheck})
        connect(box, &QCheckBox::toggled, this, &MainWindow::onOptionToggled);
    connect(m_playlistList, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onListSelectionChanged);
    connect(m_clipList, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onListSelectionChanged);
    m_playlistList->viewport()->installEventFilter(this);
    m_clipList->viewport()->installEventFilter(this);
    connect(m_detailsReader, &DiscDetailsReader::detailsRead, this, &MainWindow::onDetailsRead);
    connect(m_detailsTimer, &QTimer::timeout, this, &MainWindow::showDetailsSlice);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::onStartClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &MainWindow::onStopClicked);
}

// ---- Dropping -------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            names.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    dropFiles(names, event->position().toPoint());
}

void MainWindow::dropFiles(const QStringList& fileNames, QPoint position)
{
    if (fileNames.isEmpty())
        return;
    const QString& name = fileNames.constFirst();

    // The control under the pointer; a part of a control counts as the control.
    QWidget* under = childAt(position);
    while (under && under != m_sourceEdit && under != m_sourceBrowseButton && under != m_targetEdit
           && under != m_targetBrowseButton)
        under = under->parentWidget();

    if (under == m_sourceEdit || under == m_sourceBrowseButton)
        setFieldText(m_sourceEdit, name);
    else if (under == m_targetEdit || under == m_targetBrowseButton)
        setFieldText(m_targetEdit, name);
    else if (isFolder(name + separator() + QStringLiteral("BDMV")) || DiscSource::isDiscImage(name))
        setFieldText(m_sourceEdit, name);
    else
        setFieldText(m_targetEdit, name);
}

// Setting a field to the text it already shows is no change and runs no handler.
void MainWindow::setFieldText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// ---- Fields, browsing and options ------------------------------------------

void MainWindow::onSourceEdited()
{
    m_sourceTyped = true;
}

// Typing checks quietly: a box at every keystroke that does not yet make a
// Blu-ray folder would take the keyboard away. Any other change (a drop, the
// folder dialog, code) is checked at once, with the box.
void MainWindow::onSourceTextChanged()
{
    takeSource(std::exchange(m_sourceTyped, false));
}

// Return or leaving the field commits what was typed.
void MainWindow::onSourceEditingFinished()
{
    if (!std::exchange(m_sourceUnchecked, false))
        return;
    if (!m_sourcePath.isEmpty() && !checkSourceFolder())
        m_desktop->showError(this, sourceProblemText(m_sourcePath));
}

// The window follows the text: a text that is no Blu-ray folder shows no
// lists and no restore, and the command line shows what Start would run on.
void MainWindow::takeSource(bool quiet)
{
    m_sourcePath = m_sourceEdit->text();
    m_sourceUnchecked = false;
    const bool isDisc = !m_sourcePath.isEmpty() && checkSourceFolder();
    if (isDisc) {
        scanLists();
    } else {
        m_restoreMode = false;
        // The lists go before their names: clearing a selection asks for them.
        m_playlistList->clear();
        m_clipList->clear();
        m_playlistNames.clear();
        m_clipNames.clear();
        m_listing = DiscListing();
        m_details = DiscDetails();
        m_detailsTimer->stop();
        m_detailsReader->cancel();
    }
    m_startCaption = m_restoreMode ? StartRestoreText : StartText;
    updateStartButton();
    updateCommandLine();
    if (isDisc || m_sourcePath.isEmpty())
        return;
    if (quiet)
        m_sourceUnchecked = true;
    else
        m_desktop->showError(this, sourceProblemText(m_sourcePath));
}

void MainWindow::setDriveSpaceSource(std::function<DriveSpace(const QString&)> source)
{
    m_driveSpace = std::move(source);
    updateStatusLine();
}

void MainWindow::onTargetTextChanged()
{
    m_targetPath = m_targetEdit->text();
    updateCommandLine();
}

void MainWindow::onSourceBrowseClicked()
{
    browse(m_sourceEdit, QStringLiteral("Select a folder with a Blu-ray sturcture"));
}

void MainWindow::onSourceImageClicked()
{
    if (const std::optional<QString> image = m_desktop->chooseFolder(*m_imageDialog))
        setFieldText(m_sourceEdit, *image);
}

void MainWindow::onTargetBrowseClicked()
{
    browse(m_targetEdit, QStringLiteral("Select a target folder"));
}

// The one dialog serves both fields; only its title changes, so it opens
// where the previous use left it.
void MainWindow::browse(QLineEdit* field, const QString& title)
{
    m_folderDialog->setWindowTitle(title);
    if (const std::optional<QString> folder = m_desktop->chooseFolder(*m_folderDialog))
        setFieldText(field, *folder);
}

// The boxes never act on one another; precedence is applied only when the
// command line is built.
void MainWindow::onOptionToggled()
{
    m_fullWithHeads = m_fullWithHeadsCheck->isChecked();
    m_fullStructure = m_fullStructureCheck->isChecked();
    m_prepareRestore = m_prepareRestoreCheck->isChecked();
    updateCommandLine();
}

void MainWindow::onListSelectionChanged()
{
    updateCommandLine();
}

// ---- Command line ----------------------------------------------------------

EngineChoice MainWindow::choice() const
{
    EngineChoice choice;
    choice.sourcePath = m_sourcePath;
    choice.targetPath = m_targetPath;
    choice.fullWithHeads = m_fullWithHeads;
    choice.fullStructure = m_fullStructure;
    choice.prepareRestore = m_prepareRestore;
    choice.restoreMode = m_restoreMode;
    choice.playlistNumbers = selectedNumbers(ListKind::Playlists);
    choice.clipNumbers = selectedNumbers(ListKind::Clips);
    return choice;
}

void MainWindow::updateCommandLine()
{
    m_commandLineEdit->setText(commandLinePreview(engineBesideGui(), choice(), commandLineQuoting()));
    m_commandLineEdit->setCursorPosition(0);  // show the line from its start
    updateStatusLine();
}

// ---- What Start will write -------------------------------------------------

// The drive a run writes to: the target's, or for a restore the source's.
DriveSpace MainWindow::runDriveSpace() const
{
    return m_driveSpace(m_restoreMode ? m_sourcePath : m_targetPath);
}

QString MainWindow::statusText() const
{
    if (m_commandLineEdit->text().isEmpty())
        return {};
    const EngineChoice current = choice();
    const RunEstimate estimate = estimateRun(current, m_listing, m_details);
    if (!m_restoreMode && (m_detailsReader->isReading() || m_detailsTimer->isActive()))
        return QStringLiteral("Reading the disc…");
    if (!estimate.known)
        return m_restoreMode ? QStringLiteral("Start restore: restore.disc gives no size")
                             : QStringLiteral("%1: the size is not known").arg(describeClips(estimate.clips));
    const DriveSpace space = runDriveSpace();
    const bool shared = m_restoreMode && space.sharesExtents;
    QString text = m_restoreMode ? QStringLiteral("Restore: %1%2 to write")
                                       .arg(shared ? QStringLiteral("up to ") : QString(), formatSize(estimate.bytes))
                                 : QStringLiteral("%1: %2 to write").arg(describeClips(estimate.clips), formatSize(estimate.bytes));
    if (space.available >= 0)
        text += QStringLiteral(", %1 free on the %2 drive")
                    .arg(formatSize(space.available), m_restoreMode ? QStringLiteral("source's") : QStringLiteral("target's"));
    return text;
}

void MainWindow::updateStatusLine()
{
    if (!m_runner)
        m_statusLabel->setText(statusText());
}

// A run that will not fit asks first. A restore on a file system that shares
// extents needs almost no space, so it never asks.
bool MainWindow::confirmSpace()
{
    const RunEstimate estimate = estimateRun(choice(), m_listing, m_details);
    if (!estimate.known)
        return true;
    const DriveSpace space = runDriveSpace();
    if (space.available < 0 || space.available >= estimate.bytes || (m_restoreMode && space.sharesExtents))
        return true;
    return m_desktop->ask(this, QStringLiteral("The run will write %1, but the %2 drive has only %3 free.\n"
                                                    "Start anyway?")
                                         .arg(formatSize(estimate.bytes),
                                              m_restoreMode ? QStringLiteral("source's") : QStringLiteral("target's"),
                                              formatSize(space.available)));
}

// ---- Source scan -----------------------------------------------------------

// A Blu-ray folder holds BDMV with CLIPINF, PLAYLIST, STREAM, index.bdmv and
// MovieObject.bdmv. It was prepared for a restore when STREAM holds restore.disc;
// a disc image never is (the scan says so).
bool MainWindow::checkSourceFolder()
{
    const DiscListing listing = DiscScan::list(m_sourcePath);
    m_restoreMode = listing.structureFound && listing.restoreMode;
    if (listing.structureFound)
        m_listing = listing;
    return listing.structureFound;
}

void MainWindow::scanLists()
{
    // The old items go before their names: clearing a selection asks for them.
    m_playlistList->clear();
    m_clipList->clear();
    m_playlistNames = m_listing.playlistNames;
    fillList(m_playlistList, m_playlistNames);
    m_clipNames = m_listing.clipNames;
    fillList(m_clipList, m_clipNames);
    m_details = DiscDetails();
    m_detailsTimer->stop();
    m_detailsReader->read(m_sourcePath, m_listing);
}

// Lengths, sizes, tooltips and the longest playlist in bold, once they are
// read: a slice of rows at a time, so that thousands of rows never hold up
// the window's input.
void MainWindow::onDetailsRead(const DiscDetails& details)
{
    if (details.playlists.size() != m_playlistList->topLevelItemCount()
        || details.clips.size() != m_clipList->topLevelItemCount())
        return;  // the lists changed since
    m_details = details;
    m_detailsRow = 0;
    m_detailsTimer->start();
}

void MainWindow::showDetailsSlice()
{
    constexpr int sliceRows = 250;
    QFont bold = m_playlistList->font();
    bold.setBold(true);
    const int end = m_detailsRow + sliceRows;
    for (int i = m_detailsRow; i < end && i < m_playlistList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_playlistList->topLevelItem(i);
        const PlaylistDetails& playlist = m_details.playlists.at(i);
        item->setText(1, playlist.readable ? DiscScan::formatDuration(playlist.duration) : QString());
        const QString tip = playlistToolTip(m_playlistNames.at(i), playlist);
        item->setToolTip(0, tip);
        item->setToolTip(1, tip);
        if (playlist.longest) {
            item->setFont(0, bold);
            item->setFont(1, bold);
        }
    }
    for (int i = m_detailsRow; i < end && i < m_clipList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_clipList->topLevelItem(i);
        const ClipDetails& clip = m_details.clips.at(i);
        item->setText(1, clip.isFile ? formatSize(clip.size) : QString());
        const QString tip = clip.isFile ? clipToolTip(m_clipNames.at(i), clip) : QString();
        item->setToolTip(0, tip);
        item->setToolTip(1, tip);
    }
    m_detailsRow = end;
    if (m_detailsRow < std::max(m_playlistList->topLevelItemCount(), m_clipList->topLevelItemCount()))
        return;
    m_detailsTimer->stop();
    updateStatusLine();
    emit detailsShown();
}

QString MainWindow::selectedNumbers(ListKind kind) const
{
    const QTreeWidget* list = kind == ListKind::Playlists ? m_playlistList : m_clipList;
    const QStringList& names = kind == ListKind::Playlists ? m_playlistNames : m_clipNames;
    QStringList selected;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            selected.append(names.at(i));
    }
    return selected.join(QLatin1Char(','));
}

// ---- Opening a listed file -------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_playlistList->viewport())
            openFocusedItem(m_playlistList, QStringLiteral("PLAYLIST"), QStringLiteral(".mpls"),
                            QStringLiteral("mpls file could not be opened"));
        else if (watched == m_clipList->viewport())
            openFocusedItem(m_clipList, QStringLiteral("STREAM"), QStringLiteral(".m2ts"),
                            QStringLiteral("m2ts file could not be opened"));
    }
    return QWidget::eventFilter(watched, event);
}

// The focused item is the one under the pointer in the usual case; the
// selection and the command line stay as they are.
void MainWindow::openFocusedItem(QTreeWidget* list, const QString& folder, const QString& extension,
                                 const QString& failure)
{
    const QTreeWidgetItem* focused = list->currentItem();
    if (!focused)
        return;
    const QString path = m_sourcePath + separator() + QStringLiteral("BDMV") + separator() + folder
                         + separator() + focused->text(0) + extension;
    if (!openListedFile(path))
        m_desktop->showError(this, failure);
}

// Some desktops accept a request for a missing file and fail later, out of
// sight; a file that is not there is refused here already.
bool MainWindow::openListedFile(const QString& path)
{
    return QFileInfo::exists(path) && m_desktop->openFile(path);
}

// ---- Engine runs -----------------------------------------------------------

EngineRunner* MainWindow::runner() const
{
    return m_runner;
}

// One engine per window: while it runs Start is disabled, since a second
// engine on the same target would write and empty the same folder.
void MainWindow::onStartClicked()
{
    if (m_runner)
        return;
    if (!confirmSpace())
        return;
    m_outputView->clearOutput();
    m_progress = EngineProgress();
    m_shownOutput.clear();

    auto* runner = new EngineRunner(this);
    m_runner = runner;
    m_runChoice = choice();
    connect(runner, &EngineRunner::outputRead, this, &MainWindow::onEngineOutput);
    connect(runner, &EngineRunner::failedToStart, this, &MainWindow::onEngineFailedToStart);
    connect(runner, &EngineRunner::finished, this, &MainWindow::onEngineFinished);
    updateStartButton();
    m_runClock.start();
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->show();
    // The engine prints machine progress lines for the bar; the command line
    // shown to the user stays what a user would type.
    runner->start(m_engineProgram,
                  QStringList{QString::fromLatin1(sv::output::MachineProgressOption)} + engineArguments());
}

void MainWindow::onStopClicked()
{
    if (m_runner)
        m_runner->stop();
}

void MainWindow::onEngineOutput(const QByteArray& readBuffer, const QByteArray&)
{
    // Shown as the run began, whatever the source field says now.
    const QByteArray shown = m_progress.take(readBuffer);
    if (!shown.isEmpty()) {
        m_shownOutput += shown;
        m_outputView->showOutput(m_runChoice.restoreMode, shown, m_shownOutput);
    }
    showProgress();
}

// The bar with the time left, the title and the taskbar button.
void MainWindow::showProgress()
{
    const std::optional<double> fraction = m_progress.fraction();
    if (!fraction)
        return;
    const int permille = int(*fraction * 1000);
    m_progressBar->setValue(permille);
    const QString left = EngineProgress::timeLeft(*fraction, m_runClock.elapsed());
    m_progressBar->setFormat(left.isEmpty() ? QStringLiteral("%p%") : QStringLiteral("%p% - %1 left").arg(left));
    setWindowTitle(QStringLiteral("%1% - %2").arg(permille / 10).arg(WindowTitle));
    m_taskbar->setValue(permille);
}

void MainWindow::onEngineFailedToStart(const QString& program, const QString& reason)
{
    m_desktop->showError(this, tr("The engine \"%1\" could not be started:\n%2").arg(program, reason));
}

void MainWindow::onEngineFinished()
{
    std::optional<RunEnding> ending;
    if (m_runner) {
        ending = runEnding(*m_runner, m_runChoice);
        m_runner->deleteLater();
    }
    m_runner = nullptr;
    updateStartButton();
    m_progressBar->hide();
    setWindowTitle(WindowTitle);
    m_taskbar->clear();
    updateStatusLine();
    if (ending)
        showEnding(*ending);
}

// The window's words after the engine's own lines, and in the status line
// until the next change of the choice brings back what Start will write.
void MainWindow::showEnding(const RunEnding& ending)
{
    // The output view keeps its newest line in view, also when a wide line
    // brings the horizontal scroll bar.
    const QString text = ending.text();
    m_outputView->appendPlainText(text);
    m_statusLabel->setText(text);
}

// Stop is enabled only while an engine runs. The focus moves with the run:
// from Start to Stop when it begins, back to Start when it ends.
void MainWindow::updateStartButton()
{
    const bool running = m_runner != nullptr;
    if (running)
        m_stopButton->setEnabled(true);
    m_startButton->setEnabled(!running);
    m_startButton->setText(running ? RunningText : m_startCaption);
    if (!running) {
        if (m_stopButton->hasFocus())
            m_startButton->setFocus();
        m_stopButton->setEnabled(false);
    }
}

// Closing ends a running engine as Stop does, once the user agrees.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_runner) {
        const QString question = m_runChoice.restoreMode
                                     ? tr("A restore is running. Stop it and close?")
                                     : tr("A copy is running. Stop it and close?");
        if (!m_desktop->ask(this, question)) {
            event->ignore();
            return;
        }
    }
    stopEngineAndWait();  // nothing left to stop when the engine ended while the question was open
    QWidget::closeEvent(event);
}

// An engine started from this window is ended before the window goes, so
// none goes on writing once nobody shows its output.
void MainWindow::stopEngineAndWait()
{
    if (m_runner)
        m_runner->stopAndWait();
}
