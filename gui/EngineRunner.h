// Runs the engine as a child process for one Start and passes on everything
// it writes. Driven by QProcess's signals on the GUI thread: nothing polls and
// nothing waits, so the window stays responsive however much the engine writes.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>

class EngineRunner : public QObject {
    Q_OBJECT
public:
    explicit EngineRunner(QObject* parent = nullptr);
    // Ends an engine that still runs and waits for it.
    ~EngineRunner() override;

    // Starts `program` (a bare name is looked for beside the GUI first) with
    // one argument per item, empty items included. Standard output and
    // standard error arrive together; standard input is a pipe that stays
    // unused. Emits failedToStart, or outputRead as output comes and finished
    // at the end.
    void start(const QString& program, const QStringList& arguments);

    // Ends the engine by force at once; output not yet read is dropped.
    void stop();
    // stop(), then waits until the engine process has ended.
    void stopAndWait();

    // How the run ended, once finished was emitted: the engine could not be
    // started; Stop was asked for; the engine ended abnormally (killed or
    // crashed), else its exit code.
    bool startFailed() const { return m_startFailed; }
    bool stopRequested() const { return m_stopped; }
    bool endedAbnormally() const { return m_process.exitStatus() == QProcess::CrashExit; }
    int exitCode() const { return m_process.exitCode(); }
    // All the engine wrote, up to Stop.
    const QByteArray& outputText() const { return m_outputText; }

signals:
    // `readBuffer` holds the newest bytes, `outputText` all bytes so far.
    void outputRead(const QByteArray& readBuffer, const QByteArray& outputText);
    // The program it tried, and the system's reason.
    void failedToStart(const QString& program, const QString& reason);
    // The engine has ended and its output is drained, or the start failed.
    void finished();

private slots:
    void onReadyRead();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished();

private:
    QProcess m_process;
    QByteArray m_outputText;
    bool m_stopped = false;
    bool m_startFailed = false;
    bool m_done = false;
};
