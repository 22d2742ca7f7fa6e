#include "MainWindow.h"

#include "AnchorLayout.h"
#include "DiscLists.h"
#include "DiscScan.h"
#include "EngineProcess.h"
#include "EngineRunner.h"
#include "ProgramFiles.h"
#include "QueuePanel.h"
#include "RunEnding.h"
#include "RunEstimate.h"
#include "RunView.h"
#include "SourcePanel.h"
#include "StatusLine.h"
#include "TargetCheck.h"

#include <algorithm>
#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QResizeEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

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
const QSize DefaultSize(720, 540);
const QString WindowTitle = QStringLiteral("SarvoGUI");

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      m_desktop(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>()),
      m_engineProgram(engineFileName()),
      m_driveSpace(driveSpaceOf)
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

    setUpControls();
    setUpTabOrder();

    setMinimumSize(ClientSize);
    // Room for the lists' details and the output, as far as the screen has it.
    QSize size = DefaultSize;
    if (const QScreen* shownOn = screen())
        size = size.boundedTo(shownOn->availableGeometry().size() * 9 / 10).expandedTo(ClientSize);
    resize(size);
    updateStatusLine();
    if (const QScreen* shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
}

// An engine started from this window is ended before the window goes, so
// none goes on writing once nobody shows its output: the run view's runner
// ends it when the window's children go.
MainWindow::~MainWindow() = default;

void MainWindow::setUpControls()
{
    auto* layout = new AnchorLayout(ClientSize, this);
    m_source = new SourcePanel(this, *m_desktop);
    m_source->setUp(*layout);
    m_lists = new DiscLists(this, *m_desktop);
    m_lists->setUp(*layout);
    m_status = new StatusLine(this);
    m_status->setUp(*layout, {0, StatusBarTop, ClientSize.width(), ClientSize.height() - StatusBarTop});
    m_run = new RunView(this, *m_desktop);
    m_run->setUp(*layout, m_status->bar());  // the progress bar goes into the status bar
    // The queue stands beside the rest once it has discs.
    m_queue = new QueuePanel(this, *m_desktop, *m_run);
    m_queue->setEngineProgram(m_engineProgram);
    m_queue->setDriveSpaceSource(m_driveSpace);
    connect(m_source->addDiscsAction(), &QAction::triggered, m_queue, &QueuePanel::chooseFolder);
    m_estimator = new RunEstimator(this);
    connect(m_estimator, &RunEstimator::estimated, this, &MainWindow::updateStatusLine);

    m_commandLineEdit = new QLineEdit(this);
    m_commandLineEdit->setObjectName(QStringLiteral("commandLineEdit"));
    m_commandLineEdit->setAcceptDrops(false);
    m_commandLineEdit->setReadOnly(true);
    m_commandLineLabel = new QLabel(QStringLiteral("Command-line"), this);
    m_commandLineLabel->setObjectName(QStringLiteral("commandLineEditLabel"));
    m_commandLineLabel->setBuddy(m_commandLineEdit);
    layout->addAnchored(m_commandLineEdit, {8, 376, 554, 23}, AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);
    layout->addAbove(m_commandLineLabel, m_commandLineEdit);

    // The disc at a glance, between the options and the lists; a screen
    // reader reads it as the label's name.
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("discSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    layout->addAnchored(m_summary, {8, 160, 554, 19}, AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right);

    // Help, About and the output's file in a menu at the status line's end.
    m_helpButton = new QToolButton(m_status->bar());
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_helpButton->setText(QStringLiteral("Help"));
    m_helpButton->setToolTip(QStringLiteral("Help, About, and saving or copying the output"));
    m_helpButton->setPopupMode(QToolButton::InstantPopup);
    auto* helpMenu = new QMenu(m_helpButton);
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    QAction* help = helpMenu->addAction(QStringLiteral("Help"), this,
                                        [this] { m_desktop->showInfo(this, QStringLiteral("SarvoGUI Help"), helpText()); });
    help->setObjectName(QStringLiteral("helpAction"));
    help->setShortcut(QKeySequence::HelpContents);
    QAction* save = helpMenu->addAction(QStringLiteral("Save output…"), this,
                                        [this] { m_run->saveOutput(m_source->folderNearSource()); });
    save->setObjectName(QStringLiteral("saveOutputAction"));
    save->setShortcut(QKeySequence::Save);
    QAction* copy = helpMenu->addAction(QStringLiteral("Copy output"), this, [this] { m_run->copyOutput(); });
    copy->setObjectName(QStringLiteral("copyOutputAction"));
    helpMenu->addSeparator();
    QAction* about = helpMenu->addAction(QStringLiteral("About SarvoGUI"), this,
                                         [this] { m_desktop->showInfo(this, QStringLiteral("About SarvoGUI"), aboutText()); });
    about->setObjectName(QStringLiteral("aboutAction"));
    for (QAction* action : {help, save})
        addAction(action);  // the shortcuts work anywhere in the window
    m_helpButton->setMenu(helpMenu);
    m_status->bar()->addPermanentWidget(m_helpButton);

    connect(m_source, &SourcePanel::sourceTaken, this, &MainWindow::onSourceTaken);
    connect(m_source, &SourcePanel::choiceChanged, this, &MainWindow::onChoiceChanged);
    connect(m_lists, &DiscLists::selectionChanged, this, &MainWindow::onChoiceChanged);
    connect(m_lists, &DiscLists::detailsShown, this, [this] {
        m_source->showDiscTitle(m_lists->details().title);
        m_source->reportAction()->setEnabled(m_lists->details().model != nullptr);
        showSummary();
        updateStatusLine();
        emit detailsShown();
    });
    connect(m_source->reportAction(), &QAction::triggered, m_lists, &DiscLists::saveReport);
    connect(m_run, &RunView::startClicked, this, &MainWindow::onStartClicked);
    connect(m_run, &RunView::runEnded, this, &MainWindow::onRunEnded);

    connect(m_queue, &QueuePanel::addRequested, this, &MainWindow::addToQueue);
    connect(m_queue, &QueuePanel::rowsChanged, this, [this](int rows) { showQueue(rows > 0); });
    connect(m_queue, &QueuePanel::started, this, [this] {
        m_status->forgetEnding();
        setChoiceLocked(true);
    });
    // The command line is the running disc's, as it is for a single run.
    connect(m_queue, &QueuePanel::runStarting, this, [this](const EngineChoice& running) {
        m_commandLineEdit->setText(commandLinePreview(engineBesideGui(), running, commandLineQuoting()));
        m_commandLineEdit->setCursorPosition(0);
    });
    connect(m_queue, &QueuePanel::statusChanged, m_status, &StatusLine::showEnding);
    // The queue's summary stays in the status line until the choice changes;
    // a close question still open is withdrawn: the queue it asked about is over.
    connect(m_queue, &QueuePanel::ended, this, [this] {
        setChoiceLocked(false);
        if (m_asking)
            m_desktop->withdrawQuestion();
        updateCommandLine();  // the window's own choice again
    });
}

// ---- The disc's summary, Help and About ----------------------------------------

QString MainWindow::discSummary() const
{
    const DiscDetails& details = m_lists->details();
    const QStringList names = m_lists->names(DiscLists::Kind::Playlists);
    if (!m_source->hasDisc() || details.playlists.size() != names.size() || details.playlists.isEmpty())
        return {};
    QStringList parts;
    if (!details.title.isEmpty())
        parts << QStringLiteral("\u201c%1\u201d").arg(details.title);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const PlaylistDetails& playlist = details.playlists.at(i);
        if (!playlist.main)
            continue;
        parts << QStringLiteral("main title %1, %2").arg(names.at(i), DiscScan::formatDuration(playlist.duration));
        if (!playlist.audio.isEmpty())
            parts << QStringLiteral("audio %1").arg(playlist.audio.join(QStringLiteral(", ")));
        if (!playlist.subtitles.isEmpty())
            parts << QStringLiteral("subtitles %1").arg(playlist.subtitles.join(QStringLiteral(", ")));
        break;
    }
    parts << QStringLiteral("%1 playlists, %2 clips").arg(names.size()).arg(m_lists->names(DiscLists::Kind::Clips).size());
    return parts.join(QStringLiteral("; "));
}

void MainWindow::showSummary()
{
    const QString summary = discSummary();
    m_summary->setText(summary);
    m_summary->setToolTip(summary);
    m_summary->setAccessibleName(summary.isEmpty() ? QStringLiteral("Disc summary") : summary);
}

QString MainWindow::helpText()
{
    return QStringLiteral(
               "Choose a source: a Blu-ray folder (one that holds BDMV) or a disc image, typed, browsed to or dropped "
               "onto the window. Choose a target folder, or leave it empty for a folder inside the source.\n\n"
               "-F copies every folder of the disc and the head of every clip; -f the optional folders too; -r cuts "
               "the clips for a later restore. Select playlists or clips in the lists to copy only theirs; by "
               "default the largest clip is taken.\n\n"
               "The status line tells what Start will write, and what the engine will refuse. Start runs the "
               "engine with the command line shown at the bottom; Stop ends it at once. A folder prepared with -r "
               "as the source makes Start a restore.\n\n"
               "Drop several discs at once, or use \u201cAdd discs to a queue\u2026\u201d in the source button\u2019s menu, for a queue "
               "beside the disc: Start queue runs each disc in turn as Start would, into <target>/<disc name> or "
               "its default target, and \u201cSave queue report\u2026\u201d writes how each went.\n\n"
               "The whole guide is the README: %1")
        .arg(readmeAddress());
}

QString MainWindow::aboutText()
{
    return QStringLiteral("SarvoGUI %1\nThe desktop front-end of the Sarvo engine.\n\n"
                          "Licensed under the GNU General Public License, version 3. It uses Qt %2 under the "
                          "GNU Lesser General Public License, version 3, and libudfread under the GNU Lesser General "
                          "Public License, version 2.1; the licences come with the program.\n\nREADME: %3")
        .arg(QStringLiteral(SARVO_VERSION), QString::fromLatin1(qVersion()), readmeAddress());
}

void MainWindow::setUpTabOrder()
{
    QList<QWidget*> order = m_source->tabOrder() + m_lists->tabOrder() + m_run->tabOrder();
    order << m_commandLineEdit;
    order += m_queue->tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// ---- Settings ---------------------------------------------------------------------

void MainWindow::rememberIn(std::unique_ptr<QSettings> settings)
{
    m_settings = std::move(settings);
    if (!m_settings)
        return;
    const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);  // kept on the screens there are
    m_source->restoreSettings(*m_settings);
}

// ---- The choice -----------------------------------------------------------------

QString MainWindow::sourcePath() const { return m_source->sourcePath(); }
QString MainWindow::targetPath() const { return m_source->targetPath(); }
bool MainWindow::fullWithHeads() const { return m_source->fullWithHeads(); }
bool MainWindow::fullStructure() const { return m_source->fullStructure(); }
bool MainWindow::prepareRestore() const { return m_source->prepareRestore(); }
bool MainWindow::restoreMode() const { return m_source->restoreMode(); }
QStringList MainWindow::playlistNames() const { return m_lists->names(DiscLists::Kind::Playlists); }
QStringList MainWindow::clipNames() const { return m_lists->names(DiscLists::Kind::Clips); }

QString MainWindow::selectedNumbers(ListKind kind) const
{
    return m_lists->selectedNumbers(kind == ListKind::Playlists ? DiscLists::Kind::Playlists : DiscLists::Kind::Clips);
}

EngineChoice MainWindow::choice() const
{
    EngineChoice choice;
    choice.run.source = toEnginePath(m_source->sourcePath());
    choice.sourceIsImage = m_source->listing().isImage;
    choice.run.target = toEnginePath(m_source->targetPath());
    choice.run.allClips = m_source->fullWithHeads();
    choice.run.fullStructure = m_source->fullStructure();
    choice.run.prepareRestore = m_source->prepareRestore();
    choice.run.restore = m_source->restoreMode();
    choice.run.playlists = selectedNumbers(ListKind::Playlists).toStdString();
    choice.run.clips = selectedNumbers(ListKind::Clips).toStdString();
    return choice;
}

// A new source, or the same read again after a run changed it: the lists
// follow. Only a new source makes the last run's ending give way.
void MainWindow::onSourceTaken(bool reread)
{
    if (m_source->hasDisc())
        m_lists->show(m_source->sourcePath(), m_source->listing());
    else
        m_lists->clear();
    m_run->setRestoreCaption(m_source->restoreMode());
    m_source->showDiscTitle({});
    m_source->reportAction()->setEnabled(false);
    showSummary();
    if (!reread)
        m_status->forgetEnding();
    updateCommandLine();
}

void MainWindow::onChoiceChanged()
{
    m_status->forgetEnding();
    updateCommandLine();
}

void MainWindow::updateCommandLine()
{
    m_queue->setTargetFolder(m_source->targetPath());
    m_commandLineEdit->setText(commandLinePreview(engineBesideGui(), choice(), commandLineQuoting()));
    m_commandLineEdit->setCursorPosition(0);  // show the line from its start
    updateStatusLine();
}

// ---- What Start will write ------------------------------------------------------

// The last estimate asked for; not known while it is worked out.
RunEstimate MainWindow::estimate() const
{
    return m_estimator->current();
}

void MainWindow::requestEstimate()
{
    m_estimator->request(choice(), m_source->listing(), m_lists->details().model);
}

// The drive a run writes to: the target's (the default target's when none is
// given), or for a restore the source's.
DriveSpace MainWindow::runDriveSpace() const
{
    const EngineChoice current = choice();
    return m_driveSpace(current.run.restore ? current.sourcePath() : copyFolder(current));
}

QString MainWindow::statusText() const
{
    if (!m_source->hasDisc())
        return {};
    const DriveSpace drive = runDriveSpace();
    if (const QString problem = runFolderProblem(choice(), drive); !problem.isEmpty())
        return QStringLiteral("Start will fail: %1").arg(problem);
    const QString text =
        StatusLine::estimateText(estimate(), choice(), m_lists->isReading() || m_estimator->isPending(), drive);
    if (m_source->restoreMode() && isRestored(m_source->sourcePath()))
        return QStringLiteral("Already restored: the clips have their full sizes. %1").arg(text);
    return text;
}

// The folder a run would write to is marked in its field as well as told in
// the status line; nothing changes while an engine runs.
void MainWindow::updateStatusLine()
{
    if (m_run->runner() || m_queue->isRunning())
        return;
    requestEstimate();
    m_status->showEstimate(statusText());
    m_source->markTarget(m_source->hasDisc() ? runFolderProblem(choice(), runDriveSpace()) : QString());
}

void MainWindow::setDriveSpaceSource(std::function<DriveSpace(const QString&)> source)
{
    m_driveSpace = std::move(source);
    m_queue->setDriveSpaceSource(m_driveSpace);
    updateStatusLine();
}

// ---- Runs -------------------------------------------------------------------------

EngineRunner* MainWindow::runner() const
{
    return m_run->runner();
}

// One engine per window: while it runs Start is disabled, since a second
// engine on the same target would write and empty the same folder. A run
// that will not fit asks first.
void MainWindow::onStartClicked()
{
    if (m_run->runner())
        return;
    const EngineChoice current = choice();
    requestEstimate();  // an estimate still worked out asks nothing
    if (current.run.restore && isRestored(current.sourcePath())
        && !m_desktop->ask(this, QStringLiteral("The clips of \"%1\" already have their full sizes.\n"
                                                "Restore them again?").arg(current.sourcePath())))
        return;
    if (const std::optional<QString> question = StatusLine::spaceQuestion(estimate(), current.run.restore, runDriveSpace());
        question && !m_desktop->ask(this, *question))
        return;
    // The last ending gives way: what shows now is the run that starts.
    m_status->forgetEnding();
    updateStatusLine();
    m_run->start(m_engineProgram, current, engineArgumentList(current));
    if (m_run->runner()) {
        setChoiceLocked(true);
        m_queue->setSingleRunGoing(true);
    }
}

void MainWindow::setEngineProgram(const QString& program)
{
    m_engineProgram = program;
    m_queue->setEngineProgram(program);
}

// The engine runs what the window showed at Start: nothing of it changes
// under the run. Stop and the output stay usable.
void MainWindow::setChoiceLocked(bool locked)
{
    m_source->setLocked(locked);
    m_lists->setLocked(locked);
}

// The ending's words stay in the status line until the choice changes. A
// close question still open is withdrawn: what it asked about is over. A
// restore changed the source: the lists show it as it is now.
void MainWindow::onRunEnded(const RunEnding& ending)
{
    if (m_queue->isRunning()) {
        m_queue->runEnded(ending);  // the queue's next disc, or its end
        return;
    }
    m_queue->setSingleRunGoing(false);
    setChoiceLocked(false);
    m_status->showEnding(ending.text());
    if (m_asking)
        m_desktop->withdrawQuestion();
    const EngineChoice& ran = m_run->runChoice();
    if (ran.run.restore && ran.sourcePath() == m_source->sourcePath())
        m_source->reread();
    else
        updateStatusLine();
}

// Closing ends a running engine as Stop does, once the user agrees.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_run->runner()) {
        const QString question = m_queue->isRunning() ? tr("A queue is running. Stop it and close?")
                                 : m_run->runChoice().run.restore ? tr("A restore is running. Stop it and close?")
                                                                  : tr("A copy is running. Stop it and close?");
        m_asking = true;
        // The engine is stopped as Yes is pressed, not once the box has gone;
        // the rest of a queue does not start.
        const bool yes = m_desktop->ask(this, question, [this] {
            m_queue->stop();
            m_run->stop();
        });
        m_asking = false;
        if (!yes) {
            event->ignore();
            return;
        }
    }
    m_run->stopAndWait();  // nothing left to stop when the engine ended while the question was open
    if (m_settings) {
        m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
        m_source->saveSettings(*m_settings);
        m_settings->sync();
    }
    QWidget::closeEvent(event);
}

// ---- Dropping ---------------------------------------------------------------------

// Nothing is taken while an engine runs.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_run->runner() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (m_run->runner())
        return;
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
    if (fileNames.isEmpty() || m_run->runner())
        return;
    if (fileNames.size() > 1)
        addToQueue(fileNames);
    else
        m_source->drop(fileNames.constFirst(), childAt(position));
}

// ---- The queue --------------------------------------------------------------------

// Each disc added takes the options as they are now; its row can change them.
void MainWindow::addToQueue(const QStringList& names)
{
    if (m_run->runner())
        return;
    m_queue->add(names, m_source->fullWithHeads(), m_source->fullStructure(), m_source->prepareRestore());
}

// The window widens by the queue's width as the queue appears (as far as the
// screen has room) and goes back to its width when the queue is emptied.
void MainWindow::showQueue(bool shown)
{
    if (shown == m_queue->widget()->isVisible())
        return;
    const int width = QueuePanel::DesignWidth;
    QSize size(shown ? this->width() + width : m_widthWithoutQueue, height());
    if (shown)
        m_widthWithoutQueue = this->width();
    setContentsMargins(0, 0, shown ? width : 0, 0);
    setMinimumSize(ClientSize + QSize(shown ? width : 0, 0));
    m_queue->widget()->setVisible(shown);
    if (const QScreen* shownOn = screen(); shown && shownOn)
        size = size.boundedTo(shownOn->availableGeometry().size());
    resize(size.expandedTo(minimumSize()));
    placeQueue();
}

// The queue takes what the window grows by beyond the width it had
// before the queue came; the rest keeps that width, and when the window
// is made narrower the rest gives way only once the queue is at its least.
void MainWindow::placeQueue()
{
    if (!m_queue->widget()->isVisible())
        return;
    const int rest = std::max(ClientSize.width(), m_widthWithoutQueue);
    const int width = std::max(QueuePanel::DesignWidth, this->width() - rest);
    setContentsMargins(0, 0, width, 0);
    m_queue->widget()->setGeometry(this->width() - width, 0, width, height());
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeQueue();
}
