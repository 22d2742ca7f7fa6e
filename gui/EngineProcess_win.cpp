#include "EngineProcess.h"

#include <QProcess>

#include <windows.h>

QString engineFileName()
{
    return QStringLiteral("Sarvo.exe");
}

Quoting commandLineQuoting()
{
    return Quoting::Windows;
}

void hideConsoleWindow(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
}
