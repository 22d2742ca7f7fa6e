#include "EngineProcess.h"

#include <QProcess>

#include <windows.h>

QString EngineFileName()
{
    return QStringLiteral("Sarvo.exe");
}

void HideConsoleWindow(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}
