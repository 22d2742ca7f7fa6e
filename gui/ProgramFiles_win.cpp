/*
 * Starts from the executable's folder, so the working directory does not matter.
 */
#include "ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>

QString readmeAddress()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/README.txt"));
}
