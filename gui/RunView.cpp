#include "RunView.h"

#include "AnchorLayout.h"
#include "Dialogs.h"
#include "rules/EngineOutput.h"
#include "EngineRunner.h"
#include "OutputView.h"
#include "RunEnding.h"
#include "TaskbarProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <optional>

namespace {

const QSize PictureSize(32, 32);
const QString StartText = QStringLiteral("Start");
const QString StartRestoreText = QStringLiteral("Start restore");
const QString RunningText = QStringLiteral("Running…");
const QString WindowTitle = QStringLiteral("SarvoGUI");

// The system's own words: Qt puts the failed call before them ("execvp: ...",
// "Process failed to start: ...").
QString systemReason(const QString& errorString)
{
    const qsizetype colon = errorString.lastIndexOf(QStringLiteral(": "));
    return colon < 0 ? errorString : errorString.mid(colon + 2);
}

}  // namespace

RunView::RunView(QWidget* window, Dialogs& desktop)
    : QObject(window), m_desktop(desktop), m_startCaption(StartText)
{
}

RunView::~RunView() = default;

QWidget* RunView::window() const
{
    return static_cast<QWidget*>(parent());
}

void RunView::setUp(AnchorLayout& layout, QStatusBar* bar)
{
    QWidget* window = this->window();
    const auto pictureButton = [&](const QString& name, const QString& caption, const QString& picture) {
        auto* button = new QPushButton(QIcon(picture), caption, window);
        button->setObjectName(name);
        button->setIconSize(PictureSize);
        button->setAutoDefault(true);  // Return and Enter press the focused button, as Space does
        return button;
    };
    // The buttons and the output share the width the lists leave.
    m_startButton = pictureButton(QStringLiteral("startButton"), StartText, QStringLiteral(":/pictures/start.png"));
    m_startButton->setToolTip(QStringLiteral("Runs the engine with the command line below"));
    layout.addSharing(m_startButton, {288, 184, 162, 42}, 0.5, 0, AnchorLayout::Top);
    m_stopButton = pictureButton(QStringLiteral("stopButton"), QStringLiteral("Stop"), QStringLiteral(":/pictures/stop.png"));
    m_stopButton->setToolTip(QStringLiteral("Ends the engine at once; the files stay as far as they got"));
    layout.addAnchored(m_stopButton, {456, 184, 106, 42}, AnchorLayout::Top | AnchorLayout::Right);
    m_stopButton->setEnabled(false);  // nothing runs yet

    m_outputView = new OutputView(window);
    m_outputView->setObjectName(QStringLiteral("outputView"));
    m_outputView->setAccessibleName(QStringLiteral("Engine output"));
    layout.addSharing(m_outputView, {288, 229, 274, 120}, 0.5, 0.5, AnchorLayout::Top | AnchorLayout::Bottom);

    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setAccessibleName(QStringLiteral("Progress"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setFixedWidth(190);
    m_progressBar->hide();
    bar->addPermanentWidget(m_progressBar);
    m_openFolderButton = new QPushButton(QStringLiteral("Open target folder"), bar);
    m_openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    m_openFolderButton->setToolTip(QStringLiteral("Shows the folder the run wrote in the desktop's file manager"));
    m_openFolderButton->setAutoDefault(true);
    m_openFolderButton->hide();
    bar->addPermanentWidget(m_openFolderButton);
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] {
        if (!m_desktop.openFile(m_writtenFolder))
            m_desktop.showError(this->window(), QStringLiteral("The folder \"%1\" could not be opened").arg(m_writtenFolder));
    });

    m_saveDialog = new QFileDialog(window);
    m_saveDialog->setObjectName(QStringLiteral("saveOutputDialog"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_saveDialog->setWindowTitle(QStringLiteral("Save the output"));

    // The output's own menu: copying it, or saving it.
    m_outputView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outputView, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QMenu* menu = m_outputView->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy all output"), this, &RunView::copyOutput);
        menu->addAction(QStringLiteral("Save output…"), this, [this] { saveOutput({}); });
        menu->popup(m_outputView->viewport()->mapToGlobal(at));
    });
    m_taskbar = std::make_unique<TaskbarProgress>(window);

    connect(m_startButton, &QPushButton::clicked, this, &RunView::startClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &RunView::stop);
}

QList<QWidget*> RunView::tabOrder() const
{
    return {m_startButton, m_stopButton, m_outputView};
}

void RunView::setRestoreCaption(bool restore)
{
    m_startCaption = restore ? StartRestoreText : StartText;
    updateButtons();
}

void RunView::start(const QString& program, const EngineChoice& choice, const QStringList& arguments)
{
    if (m_runner)
        return;
    m_outputView->clearOutput();
    m_openFolderButton->hide();
    m_progress = EngineProgress();
    m_shownOutput.clear();

    auto* runner = new EngineRunner(this);
    m_runner = runner;
    m_runChoice = choice;
    connect(runner, &EngineRunner::outputRead, this,
            [this](const QByteArray& readBuffer, const QByteArray&) { onEngineOutput(readBuffer); });
    connect(runner, &EngineRunner::failedToStart, this, &RunView::onEngineFailedToStart);
    connect(runner, &EngineRunner::finished, this, &RunView::onEngineFinished);
    updateButtons();
    m_runClock.start();
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setAccessibleDescription(m_progressBar->text());
    m_progressBar->show();
    // The engine prints machine progress lines for the bar; the command line
    // shown to the user stays what a user would type.
    runner->start(program, QStringList{QString::fromLatin1(sv::output::MachineProgressOption)} + arguments);
}

void RunView::stop()
{
    if (!m_runner)
        return;
    emit stopping();
    if (m_runner)
        m_runner->stop();
}

// Waits for the ending as the window would see it, on its own event loop
// (without the user's input): QProcess's blocking wait takes seconds under
// wine after the engine has gone, its signal comes at once. An engine that
// does not end within a few seconds is waited for as before.
void RunView::stopAndWait()
{
    if (!m_runner)
        return;
    QEventLoop ended;
    connect(this, &RunView::runEnded, &ended, &QEventLoop::quit);
    QTimer::singleShot(5000, &ended, &QEventLoop::quit);
    m_runner->stop();
    if (m_runner)
        ended.exec(QEventLoop::ExcludeUserInputEvents);
    if (m_runner)
        m_runner->stopAndWait();
}

void RunView::appendLine(const QString& text)
{
    // The output view keeps its newest line in view.
    m_outputView->appendPlainText(text);
}

QString RunView::outputText() const
{
    return m_outputView->toPlainText();
}

void RunView::copyOutput()
{
    QApplication::clipboard()->setText(outputText());
}

// Saved as shown, with the platform's line ends.
void RunView::saveOutput(const QString& folder)
{
    if (!folder.isEmpty() && !m_saveDialog->property("used").toBool())
        m_saveDialog->setDirectory(QDir::fromNativeSeparators(folder));
    m_saveDialog->setProperty("used", true);
    m_saveDialog->selectFile(QStringLiteral("Sarvo output.txt"));
    const std::optional<QString> path = m_desktop.chooseFolder(*m_saveDialog);
    if (!path)
        return;
    QSaveFile file(*path);
    const QByteArray text = outputText().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit())
        m_desktop.showError(window(), QStringLiteral("The output could not be written to \"%1\":\n%2")
                                          .arg(*path, file.errorString()));
}

void RunView::onEngineOutput(const QByteArray& readBuffer)
{
    // Shown as the run began, whatever the source field says now.
    const QByteArray shown = m_progress.take(readBuffer);
    if (!shown.isEmpty()) {
        m_shownOutput += shown;
        m_outputView->showOutput(m_runChoice.run.restore, shown, m_shownOutput);
    }
    showProgress();
}

void RunView::showProgress()
{
    const std::optional<double> fraction = m_progress.fraction();
    if (!fraction)
        return;
    const int permille = int(*fraction * 1000);
    m_progressBar->setValue(permille);
    const QString left = EngineProgress::timeLeft(*fraction, m_runClock.elapsed());
    m_progressBar->setFormat(left.isEmpty() ? QStringLiteral("%p%") : QStringLiteral("%p% - %1 left").arg(left));
    // A screen reader gets the words the bar shows, not only its number.
    m_progressBar->setAccessibleDescription(m_progressBar->text());
    window()->setWindowTitle(QStringLiteral("%1% - %2").arg(permille / 10).arg(WindowTitle));
    m_taskbar->setValue(permille);
    emit progressChanged(*fraction);
}

// The box names the program by its path and gives the system's reason.
void RunView::onEngineFailedToStart(const QString& program, const QString& reason)
{
    m_desktop.showError(window(), QStringLiteral("The engine \"%1\" could not be started:\n%2")
                                      .arg(program, systemReason(reason)));
}

void RunView::onEngineFinished()
{
    if (!m_runner)
        return;
    const RunEnding ending = runEnding(*m_runner, m_runChoice);
    m_runner->deleteLater();
    m_runner = nullptr;
    updateButtons();
    m_progressBar->hide();
    window()->setWindowTitle(WindowTitle);
    m_taskbar->clear();
    appendLine(ending.text());
    // A run that wrote a folder offers it.
    m_writtenFolder = ending.folder;
    m_openFolderButton->setVisible(ending.kind == RunEnding::Kind::Exited && ending.exitCode == 0
                                   && !ending.folder.isEmpty() && QFileInfo(ending.folder).isDir());
    emit runEnded(ending);
}

// Stop is enabled only while an engine runs. The focus moves with the run:
// from Start to Stop when it begins, back to Start when it ends.
void RunView::updateButtons()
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
