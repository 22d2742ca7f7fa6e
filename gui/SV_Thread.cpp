#include "SV_Thread.h"

#include "EngineProcess.h"
#include "Main.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QSemaphore>

#include <memory>

namespace {

// How long the runner waits for output before it looks again (milliseconds).
constexpr int PollInterval = 10;

}  // namespace

TSVThread::TSVThread(TFrm_SV* window)
    : QThread(window), Window(window), EngineProgram(EngineFileName())
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TSVThread::SetEngineArgs(const QStringList& args)
{
    EngineArgs = args;
}

void TSVThread::SetEngineProgram(const QString& program)
{
    EngineProgram = program;
}

void TSVThread::run()
{
    if (isInterruptionRequested() || StopRequested)
        return;
    RunEngine();
}

void TSVThread::RunEngine()
{
    // Made here, so that it belongs to this thread; destroying it ends an
    // engine that still runs.
    QProcess engine;
    engine.setProgram(ResolveEngineProgram(EngineProgram));
    engine.setArguments(EngineArgs);  // one argument per item, quoted by the platform's rules
    engine.setProcessChannelMode(QProcess::MergedChannels);
    HideConsoleWindow(engine);
    engine.start(QIODevice::ReadWrite);  // standard input stays an unused pipe
    if (!engine.waitForStarted())
        return;

    while (engine.state() != QProcess::NotRunning || engine.bytesAvailable() > 0) {
        if (StopRequested) {
            engine.kill();
            engine.waitForFinished();
            return;
        }
        if (engine.bytesAvailable() == 0) {
            engine.waitForReadyRead(PollInterval);
            continue;
        }
        ReadBuffer = engine.readAll();
        OutputText += ReadBuffer;
        HandOutput();
    }
}

// Shows the latest read on the GUI thread and waits until it is shown. The
// wait gives up when a stop is requested: the window may be waiting for this
// runner to end, and then it cannot run the display step.
void TSVThread::HandOutput()
{
    auto shown = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this,
        [this, shown, readBuffer = ReadBuffer, outputText = OutputText] {
            ShowOutput(readBuffer, outputText);
            shown->release();
        },
        Qt::QueuedConnection);
    while (!shown->tryAcquire(1, PollInterval)) {
        if (StopRequested)
            return;
    }
}

void TSVThread::ShowOutput(const QByteArray& readBuffer, const QByteArray& outputText)
{
    if (!Window)
        return;
    OutputLines.Show(Window->RestoreMode, readBuffer, outputText);
    Window->Mem_Output->setPlainText(OutputLines.DisplayText());
}
