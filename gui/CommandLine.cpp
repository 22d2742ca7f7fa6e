#include "CommandLine.h"

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString commandLinePreview(const QString& enginePath, const EngineChoice& c)
{
    if (c.sourcePath.isEmpty() || (!c.restoreMode && c.targetPath.isEmpty()))
        return {};

    QString line = quoted(enginePath);
    if (c.restoreMode)
        return line + QStringLiteral(" -R ") + quoted(c.sourcePath);

    if (c.fullWithHeads) {
        line += QStringLiteral(" -F");
    } else {
        if (c.fullStructure)
            line += QStringLiteral(" -f");
        if (!c.playlistNumbers.isEmpty())
            line += QStringLiteral(" -p ") + c.playlistNumbers;
        if (!c.clipNumbers.isEmpty())
            line += QStringLiteral(" -m ") + c.clipNumbers;
    }
    if (c.prepareRestore)
        line += QStringLiteral(" -r");
    return line + QStringLiteral(" -t ") + quoted(c.targetPath) + QLatin1Char(' ')
           + quoted(c.sourcePath);
}

QStringList engineArgumentList(const EngineChoice& c)
{
    if (c.restoreMode)
        return {QStringLiteral("-R"), c.sourcePath};

    // The same options in the same order as the preview: what runs is what is shown.
    QStringList args;
    if (c.fullWithHeads) {
        args << QStringLiteral("-F");
    } else {
        if (c.fullStructure)
            args << QStringLiteral("-f");
        if (!c.playlistNumbers.isEmpty())
            args << QStringLiteral("-p") << c.playlistNumbers;
        if (!c.clipNumbers.isEmpty())
            args << QStringLiteral("-m") << c.clipNumbers;
    }
    if (c.prepareRestore)
        args << QStringLiteral("-r");
    args << QStringLiteral("-t") << c.targetPath << c.sourcePath;
    return args;
}
