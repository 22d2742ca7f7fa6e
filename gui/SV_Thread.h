// The engine runner: one thread per Start that runs the engine as a child
// process and shows everything it writes in the window's output memo.
#pragma once

#include "OutputView.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <atomic>

class TFrm_SV;

class TSVThread : public QThread {
    Q_OBJECT
public:
    // Created without running; the window sets it up and then starts it.
    // It frees itself once its thread has finished.
    explicit TSVThread(TFrm_SV* window);

    void SetEngineArgs(const QStringList& args);
    // The program to run; a bare name is looked for beside the GUI first.
    void SetEngineProgram(const QString& program);

    // Set by the window; the runner then ends the engine by force.
    std::atomic<bool> StopRequested{false};

protected:
    void run() override;

private:
    void RunEngine();
    void HandOutput();
    void ShowOutput(const QByteArray& readBuffer, const QByteArray& outputText);

    QPointer<TFrm_SV> Window;
    QString EngineProgram;
    QStringList EngineArgs;
    QByteArray ReadBuffer;  // the latest read
    QByteArray OutputText;  // all output so far
    OutputView OutputLines; // used on the GUI thread only
};
