/*
 * Looks for a reason why the folder a run writes to will not do, and tells whether a prepared
 * folder is already whole. runFolderProblem() returns the first problem it meets: for a copy the
 * target's name, kind and relation to the source, and last, for a restore too, the drive state
 * passed in. isRestored() reads the disk itself and answers no at the first doubt.
 */
#include "TargetCheck.h"

#include "DiscScan.h"
#include "RunEnding.h"
#include "rules/DefaultTarget.h"
#include "rules/RestoreList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString fromEngine(const std::string& text)
{
    return QString::fromStdString(text);
}

QString unwritable(const DriveSpace& drive, const QString& role)
{
    // Without a folder there is nothing to judge, so no problem is reported.
    if (drive.folder.isEmpty() || drive.writable)
        return {};
    const QString folder = QDir::toNativeSeparators(drive.folder);
    return drive.readOnly ? QStringLiteral("The %1 \"%2\" is on a read-only drive").arg(role, folder)
                          : QStringLiteral("The %1 \"%2\" cannot be written").arg(role, folder);
}

}  // namespace

QString runFolderProblem(const EngineChoice& choice, const DriveSpace& drive)
{
    if (choice.sourcePath().isEmpty())
        return {};
    if (choice.run.restore)
        return unwritable(drive, QStringLiteral("folder to restore"));
    const QString target = choice.targetPath();
    if (!target.isEmpty()) {
        const std::string engineTarget = toEnginePath(target);
        if (const std::string problem = sv::TargetNameProblem(engineTarget); !problem.empty())
            return fromEngine(problem);
        const QFileInfo info(QDir::fromNativeSeparators(target));
        // A target that does not exist yet is no problem here.
        if (info.exists() && !info.isDir())
            return QStringLiteral("The target folder \"%1\" is not a folder").arg(target);
        if (!choice.sourceIsImage) {
            if (const std::string problem = sv::TargetSourceProblem(toEnginePath(choice.sourcePath()), engineTarget);
                !problem.empty())
                return fromEngine(problem);
        }
    }
    // It is called the target only if the drive's figures are for the copy's own folder: with
    // "/data" for a copy to "/data/Film" the text says just "folder".
    return unwritable(drive, drive.folder == QDir::fromNativeSeparators(copyFolder(choice))
                                 ? QStringLiteral("target folder")
                                 : QStringLiteral("folder"));
}

bool isRestored(const QString& folder)
{
    const QDir stream(QDir(QDir::fromNativeSeparators(folder)).filePath(QStringLiteral("BDMV/STREAM")));
    QFile file(stream.filePath(QString::fromUtf8(sv::RestoreListName.data(), qsizetype(sv::RestoreListName.size()))));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = file.read(8 * 1024 * 1024);
    const sv::RestoreList list = sv::ReadRestoreList(std::string_view(contents.constData(), std::size_t(contents.size())),
                                                     toEnginePath(file.fileName()));
    // An empty list has to fail here, since the loop below would pass it without looking at a
    // single clip.
    if (list.clips.empty() || !list.problem.empty() || !list.refusal.empty())
        return false;
    for (const sv::RestoreEntry& entry : list.clips) {
        const QFileInfo clip(stream.filePath(QString::fromStdString(entry.base) + QStringLiteral(".m2ts")));
        // Sizes alone are compared, not contents; one clip a byte short makes the whole folder
        // count as not restored.
        if (!entry.sizeIsNumber || !clip.isFile() || clip.size() != entry.size)
            return false;
    }
    return true;
}
