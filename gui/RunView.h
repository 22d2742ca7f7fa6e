// The run view: Start and Stop, the engine's output, the progress bar with
// the time left, the window's title and the taskbar button during a run. It
// owns the engine run and tells how it ended.
#pragma once

#include "CommandLine.h"
#include "EngineProgress.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class AnchorLayout;
class Dialogs;
class EngineRunner;
class OutputView;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;
class TaskbarProgress;
struct RunEnding;

class RunView : public QObject {
    Q_OBJECT
public:
    RunView(QWidget* window, Dialogs& desktop);
    ~RunView() override;

    // Creates the buttons and the output view in the window and the progress
    // bar in `bar`.
    void setUp(AnchorLayout& layout, QStatusBar* bar);
    // The controls in the order Tab visits them.
    QList<QWidget*> tabOrder() const;

    // "Start" or, for a prepared source, "Start restore".
    void setRestoreCaption(bool restore);
    // Starts `program` with `arguments` for `choice`; one run at a time.
    void start(const QString& program, const EngineChoice& choice, const QStringList& arguments);
    void stop();
    // Ends a running engine and returns once it has ended and its ending is shown.
    void stopAndWait();
    EngineRunner* runner() const { return m_runner; }
    // What the running (or last) engine was started with.
    const EngineChoice& runChoice() const { return m_runChoice; }
    // The window's words after the engine's own lines.
    void appendLine(const QString& text);
    // The output as shown: saved to a file the user picks (starting in
    // `folder`), or put on the clipboard.
    void saveOutput(const QString& folder);
    void copyOutput();
    QString outputText() const;
    // "Open target folder", shown once a run has written a folder.
    QPushButton* openFolderButton() const { return m_openFolderButton; }

signals:
    void startClicked();
    // The engine has ended; its output and the ending's words are shown.
    void runEnded(const RunEnding& ending);
    // The running engine's share done, 0 to 1, as the progress bar shows it.
    void progressChanged(double fraction);
    // Stop was asked for while an engine runs (the button, or closing).
    void stopping();

private:
    void onEngineOutput(const QByteArray& readBuffer);
    void onEngineFailedToStart(const QString& program, const QString& reason);
    void onEngineFinished();
    void showProgress();
    void updateButtons();
    QWidget* window() const;

    Dialogs& m_desktop;
    OutputView* m_outputView = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QString m_writtenFolder;  // what the open button opens
    class QFileDialog* m_saveDialog = nullptr;
    std::unique_ptr<TaskbarProgress> m_taskbar;

    QString m_startCaption;
    QPointer<EngineRunner> m_runner;
    EngineChoice m_runChoice;
    EngineProgress m_progress;
    QByteArray m_shownOutput;  // the run's output without the machine progress lines
    QElapsedTimer m_runClock;
};
