#include "MainWindow.h"

#include "AnchorLayout.h"
#include "EngineProcess.h"
#include "EngineRunner.h"
#include "RunEnding.h"
#include "SourceProblem.h"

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
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <utility>

static void initResources()
{
    Q_INIT_RESOURCE(SarvoGUI);
}

namespace {

const QSize ClientSize(570, 416);
const QSize PictureSize(32, 32);

const QString StartText = QStringLiteral("Start");
const QString StartRestoreText = QStringLiteral("Start restore");
const QString RunningText = QStringLiteral("Running…");

// Paths are put together by plain concatenation, as the user typed them.
QString separator()
{
    return QString(QDir::separator());
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

QTreeWidget* makeList(const QString& name, const QString& column, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({column});
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 55);
    list->setRootIsDecorated(false);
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

// Names of the entries (files or folders) matching `pattern` in `folder`,
// each cut to its first five characters, sorted without regard to case.
QStringList listNames(const QString& folder, const QString& pattern)
{
    QStringList names;
    const QStringList entries = QDir(folder).entryList(
        {pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    for (const QString& entry : entries)
        names.append(entry.left(5));
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// True when `bytes` ends in the middle of a UTF-8 character: the rest of it
// comes with a later read.
bool endsInsideCharacter(const QByteArray& bytes)
{
    for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

void fillList(QTreeWidget* list, const QStringList& names)
{
    list->clear();
    for (const QString& name : names)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      m_startCaption(StartText),
      m_engineProgram(engineFileName()),
      m_desktop(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>())
{
    initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("SarvoGUI"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sarvogui-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    setAcceptDrops(true);

    createControls();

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

    m_playlistList = makeList(QStringLiteral("playlistList"), QStringLiteral("mpls"), this);
    layout->addAnchored(m_playlistList, {8, 184, 110, 165}, A::Left | A::Top | A::Bottom);
    m_clipList = makeList(QStringLiteral("clipList"), QStringLiteral("m2ts"), this);
    layout->addAnchored(m_clipList, {120, 184, 110, 165}, A::Left | A::Top | A::Bottom);

    m_outputView = new QPlainTextEdit(this);
    m_outputView->setObjectName(QStringLiteral("outputView"));
    m_outputView->setReadOnly(true);
    m_outputView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_outputView->setAcceptDrops(false);
    m_outputView->setUndoRedoEnabled(false);  // output is never undone; keeps long runs lean
    layout->addAnchored(m_outputView, {246, 229, 316, 120}, A::Left | A::Top | A::Right | A::Bottom);

    m_startButton = pictureButton(QStringLiteral("startButton"), StartText,
                                  QStringLiteral(":/pictures/start.png"), {246, 184, 162, 42});
    m_stopButton = pictureButton(QStringLiteral("stopButton"), QStringLiteral("Stop"),
                                 QStringLiteral(":/pictures/stop.png"), {456, 184, 106, 42});
    // Return and Enter press the focused button, as Space does.
    m_startButton->setAutoDefault(true);
    m_stopButton->setAutoDefault(true);
    m_stopButton->setEnabled(false);  // nothing runs yet

    labelledEdit(m_commandLineEdit, m_commandLineLabel, QStringLiteral("commandLineEdit"),
                 QStringLiteral("Command-line"), {8, 376, 554, 23}, A::Left | A::Right | A::Bottom);
    m_commandLineEdit->setReadOnly(true);

    m_folderDialog = new QFileDialog(this);
    m_folderDialog->setObjectName(QStringLiteral("folderDialog"));
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly);
    m_folderDialog->setViewMode(QFileDialog::Detail);
    m_folderDialog->setSizeGripEnabled(true);

    const QList<QWidget*> tabOrder{m_sourceEdit,         m_targetEdit,   m_fullWithHeadsCheck,
                                   m_fullStructureCheck, m_prepareRestoreCheck, m_playlistList,
                                   m_clipList,           m_outputView,   m_startButton,
                                   m_stopButton,         m_commandLineEdit};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    // A keystroke signals textEdited before textChanged: the flag tells the
    // change handler that the user is still typing.
    connect(m_sourceEdit, &QLineEdit::textEdited, this, &MainWindow::onSourceEdited);
    connect(m_sourceEdit, &QLineEdit::textChanged, this, &MainWindow::onSourceTextChanged);
    connect(m_sourceEdit, &QLineEdit::editingFinished, this, &MainWindow::onSourceEditingFinished);
    connect(m_targetEdit, &QLineEdit::textChanged, this, &MainWindow::onTargetTextChanged);
    connect(m_sourceBrowseButton, &QToolButton::clicked, this, &MainWindow::onSourceBrowseClicked);
    connect(m_targetBrowseButton, &QToolButton::clicked, this, &MainWindow::onTargetBrowseClicked);
    for (QCheckBox* box : {m_fullWithHeadsCheck, m_fullStructureCheck, m_prepareRestoreCheck})
        connect(box, &QCheckBox::toggled, this, &MainWindow::onOptionToggled);
    connect(m_playlistList, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onListSelectionChanged);
    connect(m_clipList, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onListSelectionChanged);
    m_playlistList->viewport()->installEventFilter(this);
    m_clipList->viewport()->installEventFilter(this);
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
    else if (isFolder(name + separator() + QStringLiteral("BDMV")))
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
        m_playlistNames.clear();
        m_clipNames.clear();
        m_playlistList->clear();
        m_clipList->clear();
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

void MainWindow::onTargetTextChanged()
{
    m_targetPath = m_targetEdit->text();
    updateCommandLine();
}

void MainWindow::onSourceBrowseClicked()
{
    browse(m_sourceEdit, QStringLiteral("Select a folder with a Blu-ray sturcture"));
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
}

// ---- Source scan -----------------------------------------------------------

// A Blu-ray folder holds BDMV with CLIPINF, PLAYLIST, STREAM, index.bdmv and
// MovieObject.bdmv. It was prepared for a restore when STREAM holds restore.disc.
bool MainWindow::checkSourceFolder()
{
    m_restoreMode = false;
    QString bdmv = m_sourcePath + separator() + QStringLiteral("BDMV");
    if (!isFolder(bdmv))
        return false;
    bdmv += separator();
    const bool found = isFolder(bdmv + QStringLiteral("CLIPINF"))
                       && isFolder(bdmv + QStringLiteral("PLAYLIST"))
                       && isFolder(bdmv + QStringLiteral("STREAM"))
                       && isFile(bdmv + QStringLiteral("index.bdmv"))
                       && isFile(bdmv + QStringLiteral("MovieObject.bdmv"));
    m_restoreMode = found && isFile(bdmv + QStringLiteral("STREAM") + separator() + QStringLiteral("restore.disc"));
    return found;
}

void MainWindow::scanLists()
{
    const QString bdmv = m_sourcePath + separator() + QStringLiteral("BDMV") + separator();
    m_playlistNames = listNames(bdmv + QStringLiteral("PLAYLIST"), QStringLiteral("*.mpls"));
    fillList(m_playlistList, m_playlistNames);
    m_clipNames = listNames(bdmv + QStringLiteral("STREAM"), QStringLiteral("*.m2ts"));
    fillList(m_clipList, m_clipNames);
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
    m_outputView->clear();
    m_outputLines = OutputLines();

    auto* runner = new EngineRunner(this);
    m_runner = runner;
    m_runChoice = choice();
    connect(runner, &EngineRunner::outputRead, this, &MainWindow::onEngineOutput);
    connect(runner, &EngineRunner::failedToStart, this, &MainWindow::onEngineFailedToStart);
    connect(runner, &EngineRunner::finished, this, &MainWindow::onEngineFinished);
    updateStartButton();
    runner->start(m_engineProgram, engineArguments());
}

void MainWindow::onStopClicked()
{
    if (m_runner)
        m_runner->stop();
}

void MainWindow::onEngineOutput(const QByteArray& readBuffer, const QByteArray& outputText)
{
    const QList<QByteArray> before = m_outputLines.lines();
    // Shown as the run began, whatever the source field says now.
    m_outputLines.show(m_runChoice.restoreMode, readBuffer, outputText);
    showOutputLines(before);
}

// Brings the view from the lines it shows (`before`) to the current ones by
// editing only from the first line that changed: a growing row of ticks is
// appended to, a new progress line replaces only the old one. The newest line
// stays in view unless the user has scrolled away from it.
void MainWindow::showOutputLines(const QList<QByteArray>& before)
{
    const QList<QByteArray>& now = m_outputLines.lines();
    qsizetype first = 0;
    while (first < before.size() && first < now.size() && before.at(first) == now.at(first))
        ++first;
    if (first == before.size() && first == now.size())
        return;

    QScrollBar* scroll = m_outputView->verticalScrollBar();
    const bool followNewest = scroll->value() == scroll->maximum();
    const int keptValue = scroll->value();

    QTextCursor cursor(m_outputView->document());
    cursor.beginEditBlock();
    qsizetype from = first;
    if (first < now.size() && first == before.size() - 1 && now.at(first).startsWith(before.at(first))
        && !endsInsideCharacter(before.at(first))) {
        // The last line grew: add only its new end.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8(now.at(first).mid(before.at(first).size())));
        from = first + 1;
    } else if (first < before.size()) {
        // Drop the changed lines with the line break before them.
        const QTextBlock block = m_outputView->document()->findBlockByNumber(int(first));
        cursor.setPosition(first == 0 ? 0 : block.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    QByteArray added;
    for (qsizetype i = from; i < now.size(); ++i) {
        if (i > 0)
            added += '\n';
        added += now.at(i);
    }
    cursor.insertText(QString::fromUtf8(added));
    cursor.endEditBlock();

    scroll->setValue(followNewest ? scroll->maximum() : keptValue);
}

void MainWindow::onEngineFailedToStart(const QString& program, const QString& reason)
{
    m_desktop->showError(this, tr("The engine \"%1\" could not be started:\n%2").arg(program, reason));
}

void MainWindow::onEngineFinished()
{
    if (m_runner) {
        showEnding(runEnding(*m_runner, m_runChoice));
        m_runner->deleteLater();
    }
    m_runner = nullptr;
    updateStartButton();
}

// The window's words after the engine's own lines.
void MainWindow::showEnding(const RunEnding& ending)
{
    QScrollBar* scroll = m_outputView->verticalScrollBar();
    const bool followNewest = scroll->value() == scroll->maximum();
    m_outputView->appendPlainText(ending.text());
    if (!followNewest)
        return;
    scroll->setValue(scroll->maximum());
    // A line wider than the view brings the horizontal scroll bar once it is
    // laid out, which takes a line of the height: the words stay in view.
    connect(scroll, &QScrollBar::rangeChanged, this,
            [scroll](int, int maximum) { scroll->setValue(maximum); }, Qt::SingleShotConnection);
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
