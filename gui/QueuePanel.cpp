/*
 * Builds the queue's panel, finds and reads discs on a small thread pool, and runs the queued
 * discs in turn through the run view. Adding goes from add() on the pool to onFound() on the
 * window's thread, which appends rows and has read() fill each one. Running goes from start(),
 * which asks its questions and fixes order and weights, to startNext(); the owner must then call
 * runEnded() after each run, which leads to the next disc or to finish(). Pool tasks touch neither
 * model nor counters: they hand results over by queued calls, so that state needs no lock.
 */
#include "QueuePanel.h"

#include "Dialogs.h"
#include "EngineProgress.h"
#include "EngineRunner.h"
#include "RunEnding.h"
#include "RunEstimate.h"
#include "RunView.h"
#include "StatusLine.h"
#include "TargetCheck.h"
#include "rules/DiscLibrary.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Discs are read two at a time: enough to hide a slow share's latency, few
// enough not to flood it.
constexpr int ParallelReads = 2;

}  // namespace

// Handed from add() to the pool task and on to onFound(). The task alone writes the lists while it
// runs, and onFound() reads them only after the task has posted it. The options travel along so
// that the rows get those given to add(), whatever is chosen in the window meanwhile.
struct QueuePanel::Found {
    QStringList discs;
    QStringList skipped;  // "folder: reason"
    QStringList given;
    bool allClips = false;
    bool fullStructure = false;
    bool prepareRestore = false;
};

QueuePanel::QueuePanel(QWidget* window, Dialogs& desktop, RunView& run)
    : QObject(window),
      m_window(window),
      m_desktop(desktop),
      m_run(run),
      m_pool(std::make_unique<QThreadPool>()),
      m_abandoned(std::make_shared<std::atomic<bool>>(false))
{
    // Searches for discs and reads of discs share this pool, so a long library search takes one of
    // the two threads.
    m_pool->setMaxThreadCount(ParallelReads);

    m_panel = new QWidget(window);
    m_panel->setObjectName(QStringLiteral("queuePanel"));
    m_panel->hide();
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 8, 8, 4);
    auto* caption = new QLabel(QStringLiteral("&Queue"), m_panel);
    caption->setObjectName(QStringLiteral("queueLabel"));
    layout->addWidget(caption);

    m_view = new QTableView(m_panel);
    m_view->setObjectName(QStringLiteral("queueView"));
    m_view->setAccessibleName(QStringLiteral("Queue"));
    // The model must be set before the column widths and the selection connection below: the
    // header has no columns without it, and setModel() gives the view a new selection model.
    m_view->setModel(&m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    const QList<QPair<int, int>> widths{{QueueModel::Disc, 110}, {QueueModel::State, 150}, {QueueModel::Title, 110},
                                        {QueueModel::MainTitle, 64}, {QueueModel::Length, 56},
                                        {QueueModel::Languages, 140}, {QueueModel::Size, 64},
                                        {QueueModel::AllClips, 30}, {QueueModel::FullStructure, 30},
                                        {QueueModel::Prepare, 30}, {QueueModel::Target, 200}};
    for (const auto& [column, width] : widths)
        m_view->setColumnWidth(column, width);
    // The caption's "&Queue" makes Alt+Q move the focus to the table, as a label's mnemonic works
    // only through its buddy.
    caption->setBuddy(m_view);
    layout->addWidget(m_view, 1);

    auto* buttons = new QHBoxLayout;
    // Captures `buttons` by reference: once the variable points to the second row's layout further
    // down, the same helper puts its buttons there.
    const auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, m_panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        // Lets Enter press the focused button as Space does, also in a window that is not a
        // dialog.
        b->setAutoDefault(true);
        buttons->addWidget(b);
        return b;
    };
    m_addButton = button("queueAddButton", QStringLiteral("Add discs…"),
                         QStringLiteral("Adds disc folders, disc images, or every disc in a library folder"));
    auto* addMenu = new QMenu(m_addButton);
    addMenu->setObjectName(QStringLiteral("queueAddMenu"));
    QAction* addFolder = addMenu->addAction(QStringLiteral("Disc or library folder…"), this,
                                            [this] { chooseDiscs(m_folderDialog); });
    addFolder->setObjectName(QStringLiteral("queueAddFolderAction"));
    QAction* addImages = addMenu->addAction(QStringLiteral("Disc images…"), this, [this] { chooseDiscs(m_imageDialog); });
    addImages->setObjectName(QStringLiteral("queueAddImagesAction"));
    // With a menu set, a click opens it, so this button has no clicked connection; its two actions
    // do the work.
    m_addButton->setMenu(addMenu);
    m_removeButton = button("queueRemoveButton", QStringLiteral("Remove"), QStringLiteral("Takes the selected discs out of the queue"));
    m_clearButton = button("queueClearButton", QStringLiteral("Clear"), QStringLiteral("Empties the queue"));
    buttons->addStretch();
    layout->addLayout(buttons);
    buttons = new QHBoxLayout;
    m_startButton = button("queueStartButton", QStringLiteral("Start queue"),
                           QStringLiteral("Runs the engine on each waiting disc in turn"));
    m_reportButton = button("queueReportButton", QStringLiteral("Save queue report…"),
                            QStringLiteral("Saves each disc's details and ending as a CSV file"));
    buttons->addStretch();
    layout->addLayout(buttons);

    m_summary = new QLabel(m_panel);
    m_summary->setObjectName(QStringLiteral("queueSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    m_folderDialog = new QFileDialog(window);
    m_folderDialog->setObjectName(QStringLiteral("queueFolderDialog"));
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly);
    m_folderDialog->setWindowTitle(QStringLiteral("Add a disc folder, or a library folder of discs"));
    m_imageDialog = new QFileDialog(window);
    m_imageDialog->setObjectName(QStringLiteral("queueImageDialog"));
    m_imageDialog->setFileMode(QFileDialog::ExistingFiles);
    m_imageDialog->setNameFilters({QStringLiteral("Disc images (*.iso)"), QStringLiteral("All files (*)")});
    m_imageDialog->setWindowTitle(QStringLiteral("Add disc images"));
    m_reportDialog = new QFileDialog(window);
    m_reportDialog->setObjectName(QStringLiteral("queueReportDialog"));
    m_reportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_reportDialog->setFileMode(QFileDialog::AnyFile);
    m_reportDialog->setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    m_reportDialog->setDefaultSuffix(QStringLiteral("csv"));
    m_reportDialog->setWindowTitle(QStringLiteral("Save the queue report"));

    connect(m_removeButton, &QPushButton::clicked, this, &QueuePanel::removeSelected);
    // A widget shortcut acts only while the table itself has the focus, so Delete pressed in
    // another field of the window takes no disc out.
    auto* removeKey = new QShortcut(QKeySequence::Delete, m_view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, &QueuePanel::removeSelected);
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        // A read still going for a disc cleared here reports back all the same and lowers
        // m_reading; its result is addressed by id, not by row.
        if (m_running)
            return;
        m_model.clear();
        m_summary->clear();
        updateButtons();
        emit rowsChanged(0);
    });
    connect(m_startButton, &QPushButton::clicked, this, &QueuePanel::start);
    connect(m_reportButton, &QPushButton::clicked, this, &QueuePanel::saveReport);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueuePanel::updateButtons);
    // updateButtons() only sets the model's lock flag, which signals nothing, so this connection
    // does not call itself in a circle.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &QueuePanel::updateButtons);
    // The run view also serves single runs; onProgress() ignores their progress because m_running
    // is false then.
    connect(&m_run, &RunView::progressChanged, this, &QueuePanel::onProgress);
    // Stop ends the current disc's run, and the rest do not start.
    connect(&m_run, &RunView::stopping, this, [this] {
        // Covers a stop that did not come through stop(). A single run's stop must leave the
        // queue's flag alone.
        if (m_running)
            m_stopping = true;
    });
    updateButtons();
}

QueuePanel::~QueuePanel()
{
    // The order matters: the flag first, so that running tasks post nothing more, then the tasks
    // not yet begun are dropped, then the running ones are waited for. They hold a plain `this`,
    // so the object must outlive them. Calls already posted are discarded by Qt along with their
    // receiver.
    m_abandoned->store(true);
    m_pool->clear();
    m_pool->waitForDone();
}

QList<QWidget*> QueuePanel::tabOrder() const
{
    return {m_view, m_addButton, m_removeButton, m_clearButton, m_startButton, m_reportButton};
}

// ---- Adding -----------------------------------------------------------------------

void QueuePanel::add(const QStringList& names, bool allClips, bool fullStructure, bool prepareRestore)
{
    // Names given while the queue runs are dropped, not kept for later: the set of discs stays
    // fixed from start() to finish().
    if (names.isEmpty() || m_running)
        return;
    auto found = std::make_shared<Found>();
    found->given = names;
    found->allClips = allClips;
    found->fullStructure = fullStructure;
    found->prepareRestore = prepareRestore;
    // Counted here and not in the task, so isReading() is true at once and start() refuses until
    // the rows are in. onFound() takes it back.
    ++m_finding;
    updateButtons();
    // The task holds its own share of the flag, so it can test it without going through the panel.
    const std::shared_ptr<std::atomic<bool>> abandoned = m_abandoned;
    m_pool->start([this, found, abandoned] {
        std::vector<std::string> folders;
        for (const QString& name : found->given)
            folders.push_back(toEnginePath(name));
        const std::vector<std::string> discs = sv::FindDiscs(folders, [&](const std::string& folder, const std::string& reason) {
            found->skipped << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fromEnginePath(folder)),
                                                          QString::fromStdString(reason));
        });
        // Back from the engine's form to native separators, the form in which QueueEntry::source
        // is kept.
        for (const std::string& disc : discs)
            found->discs << QDir::toNativeSeparators(fromEnginePath(disc));
        // The queued call makes onFound() run on the panel's own thread, where the model and
        // widgets may be touched.
        if (!abandoned->load())
            QMetaObject::invokeMethod(this, [this, found] { onFound(found); }, Qt::QueuedConnection);
    });
}

void QueuePanel::onFound(const std::shared_ptr<Found>& found)
{
    // Lowered before the loop, yet isReading() shows no gap: read() raises m_reading for each new
    // disc before control returns to the event loop or a message is shown.
    --m_finding;
    for (const QString& disc : found->discs) {
        // Also catches a disc that came up earlier in this same loop, since append() has already
        // put it into the model.
        if (m_model.contains(disc))
            continue;
        // Tells an image from a disc folder by what is on the drive, not by the name's ending.
        const bool isImage = QFileInfo(QDir::fromNativeSeparators(disc)).isFile();
        const quint64 id = m_model.append(disc, isImage, found->allClips, found->fullStructure, found->prepareRestore);
        read(id, disc);
    }
    // Looks at what was found, not at what was added: if each disc found is already queued, no
    // message says that none was found.
    if (found->discs.isEmpty())
        m_desktop.showError(m_window, QStringLiteral("No disc was found in \"%1\".\nA disc is a folder that holds "
                                                     "BDMV, or a disc image (.iso).")
                                          .arg(found->given.join(QStringLiteral("\", \""))));
    else if (!found->skipped.isEmpty())
        m_desktop.showError(m_window, QStringLiteral("These folders could not be read and were left out:\n%1")
                                          .arg(found->skipped.join(QLatin1Char('\n'))));
    updateButtons();
    emit rowsChanged(m_model.rowCount());
}

// The disc's check and details, as the window reads a single source.
void QueuePanel::read(quint64 id, const QString& source)
{
    // Raised on the window's thread before the task is queued, so a disc still waiting for a free
    // thread counts as being read.
    ++m_reading;
    const std::shared_ptr<std::atomic<bool>> abandoned = m_abandoned;
    m_pool->start([this, id, source, abandoned] {
        // A task may begin only after the panel has started to go away; it then leaves before
        // touching the disc.
        if (abandoned->load())
            return;
        auto listing = std::make_shared<DiscListing>(DiscScan::list(source));
        auto details = std::make_shared<DiscDetails>();
        // Without a disc structure the details stay empty and the listing alone goes to the model.
        // The flag is passed in because this reading may take long and the destructor waits for
        // it.
        if (listing->structureFound)
            *details = DiscScan::readDetails(source, *listing, abandoned.get());
        if (!abandoned->load())
            QMetaObject::invokeMethod(this, [this, id, listing, details] {
                // Lowered whether or not the disc is still queued; otherwise removing a disc
                // during its read would keep start() blocked for good. The id is used because rows
                // may have moved since.
                --m_reading;
                m_model.setRead(id, *listing, *details);
                updateButtons();
            }, Qt::QueuedConnection);
    });
}

void QueuePanel::chooseFolder()
{
    chooseDiscs(m_folderDialog);
}

void QueuePanel::chooseDiscs(QFileDialog* dialog)
{
    const std::optional<QString> chosen = m_desktop.chooseFolder(*dialog);
    if (!chosen)
        return;
    // The images dialog may hand over several.
    QStringList names{*chosen};
    const QStringList selected = dialog->selectedFiles();
    // The dialog's selection replaces the single name only if it contains that name.
    // selectedFiles() uses forward slashes, hence the conversion: on Windows, "D:\a.iso" chosen
    // with "D:/a.iso" and "D:/b.iso" selected gives both images, again with native separators.
    if (selected.size() > 1 && selected.contains(QDir::fromNativeSeparators(*chosen))) {
        names.clear();
        for (const QString& file : selected)
            names << QDir::toNativeSeparators(file);
    }
    emit addRequested(names);
}

void QueuePanel::removeSelected()
{
    if (m_running)
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    // With nothing selected, the row holding the keyboard cursor is taken. With no such row
    // either, the list stays empty.
    if (rows.isEmpty() && m_view->currentIndex().isValid())
        rows << m_view->currentIndex().row();
    // The rows go over as one list, since taking them out one by one would shift the numbers of
    // those behind.
    m_model.removeRows(rows);
    updateButtons();
    emit rowsChanged(m_model.rowCount());
}

// ---- Running ----------------------------------------------------------------------

// What a disc's run will write, as the status line estimates a single run:
// from what was read when the disc was added, and only where that does not
// say it all (a playlist the model did not read, a linked clip) from its files.
RunEstimate QueuePanel::estimateOf(const QueueEntry& entry, const EngineChoice& choice) const
{
    if (const std::optional<RunEstimate> listed = estimateFromListing(choice, entry.listing, entry.details.model.get()))
        return *listed;
    return estimateRun(choice, entry.listing, entry.details.model.get());
}

void QueuePanel::start()
{
    // A single run occupies the same run view, and a disc still being read has no details yet to
    // estimate from.
    if (m_running || m_singleRun || isReading())
        return;
    // Runs that did not finish are run again; finished ones stay done.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QueueEntry::State state = m_model.entry(row).state;
        // Done before the questions, so a disc left out by a No last time is asked about again.
        // The empty text and missing size wipe what its earlier run left in the row.
        if (state == QueueEntry::State::Failed || state == QueueEntry::State::Stopped
            || state == QueueEntry::State::NotStarted)
            m_model.setEnding(row, QueueEntry::State::Waiting, {}, std::nullopt);
    }
    // The questions a single Start asks, for each disc before the queue runs,
    // so that it then runs unattended; No leaves that disc out.
    m_order.clear();
    // Cleared and filled together with m_order: onProgress() pairs the two lists by index.
    m_weights.clear();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QueueEntry& entry = m_model.entry(row);
        if (entry.state != QueueEntry::State::Waiting)
            continue;
        const EngineChoice choice = entry.choice(m_model.targetFolder());
        const RunEstimate estimate = estimateOf(entry, choice);
        bool yes = true;
        if (choice.run.restore && isRestored(choice.sourcePath()))
            yes = m_desktop.ask(m_window, QStringLiteral("The clips of \"%1\" already have their full sizes.\n"
                                                         "Restore them again?").arg(choice.sourcePath()));
        // The space check is left out when no source was set, as calling an empty std::function
        // throws, and also after a No to the first question. A restore writes into the disc's own
        // folder, so its drive counts there; otherwise it is the drive of the copy.
        if (yes && m_driveSpace) {
            const DriveSpace drive = m_driveSpace(choice.run.restore ? choice.sourcePath() : copyFolder(choice));
            if (const std::optional<QString> question = StatusLine::spaceQuestion(estimate, choice.run.restore, drive))
                yes = m_desktop.ask(m_window, QStringLiteral("%1:\n%2").arg(entry.name(), *question));
        }
        if (!yes) {
            m_model.setEnding(row, QueueEntry::State::NotStarted,
                              QStringLiteral("Not started: No was the answer before the queue started"), std::nullopt);
            continue;
        }
        m_order << entry.id;
        // Its weight in the queue's progress; a disc of unknown size weighs
        // as the average of the others.
        m_weights << (estimate.known && estimate.bytes > 0 ? double(estimate.bytes) : 0);
    }
    // Nothing to run, or No to each disc: m_running was never set, so neither started() nor
    // ended() is emitted.
    if (m_order.isEmpty()) {
        updateButtons();
        return;
    }
    // Discs of unknown size weigh as the average of the known ones (or all alike).
    double known = 0;
    int knownCount = 0;
    for (double weight : m_weights) {
        if (weight > 0) {
            known += weight;
            ++knownCount;
        }
    }
    // For estimates of 30, unknown and 10 the average is 40 / 2 = 20, which gives weights 30, 20,
    // 10 and a total of 60. With no size known, each disc weighs 1.
    const double average = knownCount > 0 ? known / knownCount : 1;
    m_totalWeight = 0;
    for (double& weight : m_weights) {
        if (weight <= 0)
            weight = average;
        m_totalWeight += weight;
    }
    // Set before updateButtons(), which locks the model by it, and before startNext(), whose
    // onProgress(0) would otherwise return at once.
    m_running = true;
    m_stopping = false;
    m_summary->clear();
    // Started after the questions, so the time spent answering them does not distort the time
    // left.
    m_clock.start();
    updateButtons();
    emit started();
    startNext();
}

void QueuePanel::startNext()
{
    int row = -1;
    // Searches from the front each time: discs that have run are no longer Waiting and are passed
    // over. Ids are looked up anew because m_order does not hold row numbers.
    for (quint64 id : m_order) {
        const int at = m_model.rowOf(id);
        if (at >= 0 && m_model.entry(at).state == QueueEntry::State::Waiting) {
            row = at;
            break;
        }
    }
    // Reached with no disc left or after a stop; in the second case `row` may still name a waiting
    // disc, which finish() marks.
    if (row < 0 || m_stopping) {
        finish();
        return;
    }
    const QueueEntry& entry = m_model.entry(row);
    // Must come before onProgress(0), which finds the row and the disc's place in the queue
    // through it.
    m_current = entry.id;
    m_model.setState(row, QueueEntry::State::Running);
    // Shows "disc 2 of 5" and the like at once, before the engine has reported any progress.
    onProgress(0);
    const EngineChoice choice = entry.choice(m_model.targetFolder());
    emit runStarting(choice);
    m_run.start(m_program, choice, engineArgumentList(choice));
}

void QueuePanel::stop()
{
    if (!m_running || m_stopping)
        return;
    // Set before the run view is told, so that startNext() finds it even if the run's ending
    // arrives during that call. A repeated stop() returns above and does not reach the run view
    // again.
    m_stopping = true;
    m_run.stop();
}

void QueuePanel::runEnded(const RunEnding& ending)
{
    const int row = m_model.rowOf(m_current);
    if (row >= 0) {
        // Failed unless shown otherwise: an ending that is neither a stop nor an exit with code 0
        // stays a failure.
        QueueEntry::State state = QueueEntry::State::Failed;
        if (ending.kind == RunEnding::Kind::Stopped
            || (ending.kind == RunEnding::Kind::Exited && isUserStopCode(ending.exitCode)))
            state = QueueEntry::State::Stopped;
        else if (ending.kind == RunEnding::Kind::Exited && ending.exitCode == 0)
            state = QueueEntry::State::Finished;
        // A run can also end with a user stop code without stop() having been called; this makes
        // it end the queue too. After a failure the flag stays as it was, so the next disc still
        // gets its turn.
        if (state == QueueEntry::State::Stopped)
            m_stopping = true;
        m_model.setEnding(row, state, ending.text(), state == QueueEntry::State::Finished ? ending.size : std::nullopt);
    }
    // Ids start at 1, so 0 stands for no current disc.
    m_current = 0;
    startNext();
}

void QueuePanel::finish()
{
    // Finds something only after a stop; otherwise startNext() comes here just when no disc of the
    // order is waiting. start() turns these rows back to Waiting.
    for (quint64 id : m_order) {
        const int at = m_model.rowOf(id);
        if (at >= 0 && m_model.entry(at).state == QueueEntry::State::Waiting)
            m_model.setEnding(at, QueueEntry::State::NotStarted, QStringLiteral("Not started: the queue was stopped"),
                              std::nullopt);
    }
    // The flags are reset before the buttons are updated and the signals go out, so whoever
    // handles ended() sees an idle queue and may start it again.
    m_running = false;
    m_stopping = false;
    m_current = 0;
    m_status = m_model.summary().text();
    m_summary->setText(m_status);
    m_summary->setAccessibleName(m_status);
    updateButtons();
    emit statusChanged(m_status);
    emit ended();
}

void QueuePanel::onProgress(double fraction)
{
    if (!m_running)
        return;
    // Between runs m_current is 0 and matches no disc, so late progress from the run view changes
    // nothing.
    const int row = m_model.rowOf(m_current);
    if (row < 0)
        return;
    m_model.setState(row, QueueEntry::State::Running, fraction);
    // The discs before the current one have ended: each counts whole.
    double done = 0;
    int position = 0;
    // With weights 30, 20, 10 and the second disc half done: 30 + 20 * 0.5 = 40 of 60, a share of
    // 0.667, shown as "disc 2 of 3, 66%".
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        if (m_order.at(i) == m_current) {
            position = int(i) + 1;
            done += m_weights.at(i) * fraction;
            break;
        }
        done += m_weights.at(i);
    }
    const double share = m_totalWeight > 0 ? std::min(1.0, done / m_totalWeight) : 0;
    const QString left = EngineProgress::timeLeft(share, m_clock.elapsed());
    // The percentage is cut, not rounded, so 100% appears only once the share has reached 1.
    m_status = QStringLiteral("Queue: disc %1 of %2, %3%").arg(position).arg(m_order.size()).arg(int(share * 100));
    if (!left.isEmpty())
        m_status += QStringLiteral(" - %1 left").arg(left);
    emit statusChanged(m_status);
}

QString QueuePanel::statusText() const
{
    return m_status;
}

void QueuePanel::setSingleRunGoing(bool going)
{
    m_singleRun = going;
    updateButtons();
}

void QueuePanel::updateButtons()
{
    const bool idle = !m_running && !m_singleRun;
    // The model is locked during a single run as well, so options cannot be edited in the table
    // then.
    m_model.setLocked(!idle);
    const bool hasRows = m_model.rowCount() > 0;
    m_addButton->setEnabled(idle);
    m_removeButton->setEnabled(idle && hasRows);
    m_clearButton->setEnabled(idle && hasRows);
    // Any row that is not Finished counts, including failed, stopped and not started ones, because
    // start() sets those back to Waiting.
    bool waiting = false;
    for (const QueueEntry& entry : m_model.entries())
        waiting = waiting || entry.state != QueueEntry::State::Finished;
    m_startButton->setEnabled(idle && waiting && !isReading());
    m_startButton->setText(m_running ? QStringLiteral("Queue running…") : QStringLiteral("Start queue"));
    m_reportButton->setEnabled(hasRows && !m_running);
    if (!idle && (m_removeButton->hasFocus() || m_clearButton->hasFocus() || m_startButton->hasFocus()))
        m_view->setFocus();
}

// ---- The report -------------------------------------------------------------------

void QueuePanel::saveReport()
{
    // The suggested name is set only the first time; after that the dialog, which is kept, holds
    // on to what it last had. A cancelled first time counts too.
    if (!m_reportDialog->property("used").toBool())
        m_reportDialog->selectFile(QStringLiteral("Sarvo queue.csv"));
    m_reportDialog->setProperty("used", true);
    const std::optional<QString> path = m_desktop.chooseFolder(*m_reportDialog);
    if (!path)
        return;
    QSaveFile file(*path);
    const QByteArray report = m_model.reportCsv();
    // The tests run in order, so commit() is reached only after a complete write. QSaveFile writes
    // to a temporary file and puts it in place on commit, so a failure leaves an earlier report
    // under that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() || !file.commit())
        m_desktop.showError(m_window, QStringLiteral("The queue report could not be written to \"%1\":\n%2")
                                          .arg(*path, file.errorString()));
}
