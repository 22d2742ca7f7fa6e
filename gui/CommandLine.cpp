#include "CommandLine.h"

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString CommandLinePreview(const QString& enginePath, const EngineChoice& c)
{
    if (c.SourcePath.isEmpty() || (!c.RestoreMode && c.TargetPath.isEmpty()))
        return {};

    QString line = Quoted(enginePath);
    if (c.RestoreMode)
        return line + QStringLiteral(" -R ") + Quoted(c.SourcePath);

    if (c.OptionFullFiles) {
        line += QStringLiteral(" -F");
    } else {
        if (c.OptionFull)
            line += QStringLiteral(" -f");
        if (!c.PlaylistNumbers.isEmpty())
            line += QStringLiteral(" -p ") + c.PlaylistNumbers;
        if (!c.ClipNumbers.isEmpty())
            line += QStringLiteral(" -m ") + c.ClipNumbers;
    }
    if (c.OptionPrepare)
        line += QStringLiteral(" -r");
    return line + QStringLiteral(" -t ") + Quoted(c.TargetPath) + QLatin1Char(' ')
           + Quoted(c.SourcePath);
}

QStringList EngineArguments(const EngineChoice& c)
{
    if (c.RestoreMode)
        return {QStringLiteral("-R"), c.SourcePath};

    QStringList args;
    if (c.OptionFullFiles) {
        args << QStringLiteral("-F");
    } else {
        if (c.OptionFull)
            args << QStringLiteral("-f");
        if (c.OptionPrepare)
            args << QStringLiteral("-r");
        if (!c.PlaylistNumbers.isEmpty())
            args << QStringLiteral("-p") << c.PlaylistNumbers;
        if (!c.ClipNumbers.isEmpty())
            args << QStringLiteral("-m") << c.ClipNumbers;
    }
    args << QStringLiteral("-t") << c.TargetPath << c.SourcePath;
    return args;
}
