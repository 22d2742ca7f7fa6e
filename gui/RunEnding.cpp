#include "RunEnding.h"

#include "rules/CopiedFolders.h"
#include "rules/DefaultTarget.h"
#include "DiscScan.h"
#include "rules/EngineOutput.h"
#include "EngineRunner.h"
#include "SizeText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

const QString LeftAsFarAsTheyGot = QStringLiteral("the files are left as far as they got");

}  // namespace

RunEnding runEnding(const EngineRunner& runner, const EngineChoice& choice)
{
    RunEnding ending;
    ending.restore = choice.run.restore;
    if (runner.startFailed()) {
        ending.kind = RunEnding::Kind::NotStarted;
    } else if (runner.endedAbnormally() || !hasFinalReport(runner.outputText())) {
        // A kill after Stop is the user's; any other is a crash. An engine
        // that ends by itself prints its report: one ended from outside
        // does not, whatever its exit code (Windows' Task Manager ends a
        // program with exit code 1).
        ending.kind = runner.stopRequested() ? RunEnding::Kind::Stopped : RunEnding::Kind::Crashed;
    } else {
        ending.exitCode = runner.exitCode();
        ending.errorText = engineErrorText(runner.outputText());
        ending.notes = engineNotes(runner.outputText());
        if (ending.exitCode == 0) {
            ending.folder = copyFolder(choice);
            // A restore wrote what its list gives, the figure its estimate showed.
            ending.size = choice.run.restore ? restoreListTotal(ending.folder) : copySize(ending.folder);
        }
    }
    return ending;
}

bool isUserStopCode(int exitCode)
{
    const sv::output::ExitCodeMeaning* entry = sv::output::FindExitCode(exitCode);
    return entry && entry->code == sv::output::exit_code::UserExit;
}

QString exitCodeMeaning(int exitCode)
{
    const sv::output::ExitCodeMeaning* entry = sv::output::FindExitCode(exitCode);
    if (!entry)
        return QStringLiteral("an exit code the engine does not document");
    return QString::fromUtf8(entry->meaning.data(), qsizetype(entry->meaning.size()));
}

namespace {

sv::output::ReportRead readReport(const QByteArray& output)
{
    return sv::output::ReadReport(std::string_view(output.constData(), std::size_t(output.size())));
}

}  // namespace

bool hasFinalReport(const QByteArray& output)
{
    return readReport(output).found;
}

QStringList engineNotes(const QByteArray& output)
{
    QStringList notes;
    for (const std::string& note : readReport(output).notes)
        notes.append(QString::fromUtf8(note.data(), qsizetype(note.size())).trimmed());
    return notes;
}

QString engineErrorText(const QByteArray& output)
{
    const std::string text = readReport(output).errorText;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString copyFolder(const EngineChoice& choice)
{
    QString folder = choice.run.restore ? choice.sourcePath() : choice.targetPath();
    if (folder.isEmpty() && !choice.run.restore && !choice.run.source.empty())
        folder = fromEnginePath(sv::DefaultTargetFolder(choice.run.source, choice.sourceIsImage));
    if (folder.isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
}

std::optional<qint64> copySize(const QString& folder)
{
    std::optional<qint64> size;
    for (const char* tree : sv::CopyTopFolders) {
        const QString root = QDir(folder).filePath(QString::fromLatin1(tree));
        if (!QFileInfo(root).isDir())
            continue;
        size = size.value_or(0);
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            *size += files.fileInfo().size();
        }
    }
    return size;
}

QString RunEnding::text() const
{
    // The engine's own stop key ends it with -1 too.
    if (kind == Kind::Stopped || (kind == Kind::Exited && isUserStopCode(exitCode)))
        return QStringLiteral("Stopped: %1; run the same again to complete them (exit code -1)")
            .arg(LeftAsFarAsTheyGot);
    switch (kind) {
    case Kind::Crashed:
        return QStringLiteral("Failed: the engine ended abnormally, without its report; %1").arg(LeftAsFarAsTheyGot);
    case Kind::NotStarted:
        return QStringLiteral("Not started: the engine could not be started; nothing was written");
    case Kind::Stopped:
    case Kind::Exited:
        break;
    }
    // The size comes before the folder: a long path runs out of the view.
    if (exitCode == 0) {
        QString what;
        if (restore)
            what = size ? QStringLiteral("restored: %1 in \"%2\"").arg(sizeText(*size), folder)
                        : QStringLiteral("restored in \"%1\"").arg(folder);
        else
            what = size ? QStringLiteral("a copy of %1 in \"%2\"").arg(sizeText(*size), folder)
                        : QStringLiteral("the copy is in \"%1\"").arg(folder);
        QString words = QStringLiteral("Finished (exit code 0): ") + what;
        if (!notes.isEmpty())
            words += QStringLiteral("; ") + notes.join(QStringLiteral("; "));
        return words;
    }
    QString words = QStringLiteral("Failed (exit code %1): %2").arg(exitCode).arg(exitCodeMeaning(exitCode));
    if (!errorText.isEmpty())
        words += QStringLiteral(": ") + errorText;
    // The facts behind the failure: the file and the system's reason.
    if (!notes.isEmpty())
        words += (errorText.isEmpty() ? QStringLiteral(": ") : QStringLiteral("; ")) + notes.join(QStringLiteral("; "));
    if (exitCode == 99)
        words += QStringLiteral("; ") + LeftAsFarAsTheyGot;
    return words;
}
