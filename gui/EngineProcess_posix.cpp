#include "EngineProcess.h"

QString EngineFileName()
{
    return QStringLiteral("Sarvo");
}

void HideConsoleWindow(QProcess&)
{
    // A child of a desktop program gets no console window here.
}
