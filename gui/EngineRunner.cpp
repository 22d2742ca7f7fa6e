#include "EngineRunner.h"

#include "EngineProcess.h"

EngineRunner::EngineRunner(QObject* parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    hideConsoleWindow(m_process);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &EngineRunner::onReadyRead);
    connect(&m_process, &QProcess::errorOccurred, this, &EngineRunner::onErrorOccurred);
    connect(&m_process, &QProcess::finished, this, &EngineRunner::onFinished);
}

EngineRunner::~EngineRunner()
{
    // No signal may reach a window that is going away.
    m_process.disconnect(this);
    stopAndWait();
}

void EngineRunner::start(const QString& program, const QStringList& arguments)
{
    m_process.setProgram(resolveEngineProgram(program));
    m_process.setArguments(arguments);  // quoted by the platform's rules, never through a shell
    m_process.start(QIODevice::ReadWrite);
}

void EngineRunner::stop()
{
    m_stopped = true;
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

void EngineRunner::stopAndWait()
{
    stop();
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(-1);
}

void EngineRunner::onReadyRead()
{
    if (m_stopped) {
        m_process.readAll();  // dropped: the user asked to stop
        return;
    }
    const QByteArray readBuffer = m_process.readAll();
    if (readBuffer.isEmpty())
        return;
    m_outputText += readBuffer;
    emit outputRead(readBuffer, m_outputText);
}

void EngineRunner::onErrorOccurred(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_done)
        return;
    m_done = true;
    m_startFailed = true;
    emit failedToStart(m_process.program(), m_process.errorString());
    emit finished();
}

// Whatever the engine wrote before it ended is shown before the end is told.
void EngineRunner::onFinished()
{
    onReadyRead();
    if (m_done)
        return;
    m_done = true;
    emit finished();
}
