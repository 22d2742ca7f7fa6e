/*
 * Returns a web address here, so the result is no file path.
 */
#include "ProgramFiles.h"

QString readmeAddress()
{
    return QStringLiteral("https://sarvo.org/");
}
