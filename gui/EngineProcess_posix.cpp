#include "EngineProcess.h"

QString engineFileName()
{
    return QStringLiteral("Sarvo");
}

Quoting commandLineQuoting()
{
    return Quoting::Posix;
}

void hideConsoleWindow(QProcess&)
{
    // A child of a desktop program gets no console window here.
}
