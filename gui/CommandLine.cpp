#include "CommandLine.h"

#include "DiscScan.h"

#include <QList>

#include <algorithm>

namespace {

struct Argument {
    QString text;
    bool isPath = false;
};

// The engine's arguments, from which both the preview and the list that
// Start hands over are made: what runs is what is shown.
QList<Argument> engineArguments(const EngineChoice& choice)
{
    const sv::RunChoice c = choice.run.Followed();
    if (c.restore)
        return {{QStringLiteral("-R")}, {choice.sourcePath(), true}};

    QList<Argument> args;
    if (c.allClips) {
        args.append({QStringLiteral("-F")});
    } else {
        if (c.fullStructure)
            args.append({QStringLiteral("-f")});
        if (!c.playlists.empty())
            args << Argument{QStringLiteral("-p")} << Argument{QString::fromStdString(c.playlists)};
        if (!c.clips.empty())
            args << Argument{QStringLiteral("-m")} << Argument{QString::fromStdString(c.clips)};
    }
    if (c.prepareRestore)
        args.append({QStringLiteral("-r")});
    args << Argument{QStringLiteral("-t")} << Argument{choice.targetPath(), true} << Argument{choice.sourcePath(), true};
    return args;
}

// CommandLineToArgvW's rule: 2n backslashes before a quote give n and end or
// start quoting, 2n+1 give n and a literal quote; other backslashes are plain.
QString windowsQuoted(const QString& text)
{
    QString quoted(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(2 * backslashes + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    return quoted + QString(2 * backslashes, QLatin1Char('\\')) + QLatin1Char('"');
}

bool isShellSafe(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("@%+=:,./_-").contains(c);
}

}  // namespace

QString EngineChoice::sourcePath() const
{
    return fromEnginePath(run.source);
}

QString EngineChoice::targetPath() const
{
    return fromEnginePath(run.target);
}

QString quotedArgument(const QString& argument, Quoting quoting, bool isPath)
{
    if (quoting == Quoting::Windows) {
        const bool bare = !isPath && !argument.isEmpty()
                          && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t'))
                          && !argument.contains(QLatin1Char('"'));
        return bare ? argument : windowsQuoted(argument);
    }
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), isShellSafe))
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString commandLinePreview(const QString& enginePath, const EngineChoice& c, Quoting quoting)
{
    if (c.run.source.empty() || (!c.run.restore && c.run.target.empty()))
        return {};

    QString line = quotedArgument(enginePath, quoting, true);
    for (const Argument& arg : engineArguments(c))
        line += QLatin1Char(' ') + quotedArgument(arg.text, quoting, arg.isPath);
    return line;
}

QStringList engineArgumentList(const EngineChoice& c)
{
    QStringList args;
    for (const Argument& arg : engineArguments(c))
        args.append(arg.text);
    return args;
}
