#include "SourceProblem.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct Entry {
    const char* name;  // inside the source, with "/"
    bool isFolder;
};

// What a Blu-ray folder holds, in the order the window checks it.
constexpr Entry Structure[] = {
    {"BDMV", true},           {"BDMV/CLIPINF", true},    {"BDMV/PLAYLIST", true},
    {"BDMV/STREAM", true},    {"BDMV/index.bdmv", false}, {"BDMV/MovieObject.bdmv", false},
};

// Paths are put together as the user typed them, as the window does.
QString joined(const QString& folder, const char* name)
{
    return folder + QDir::separator() + QDir::toNativeSeparators(QString::fromLatin1(name));
}

QString problem(const QString& path)
{
    const QFileInfo source(path);
    if (!source.exists())
        return QStringLiteral("The folder \"%1\" does not exist.").arg(path);
    if (!source.isDir())
        return QStringLiteral("\"%1\" is a file, not a folder.").arg(path);
    for (const Entry& entry : Structure) {
        const QFileInfo info(joined(path, entry.name));
        const QString name = QDir::toNativeSeparators(QString::fromLatin1(entry.name));
        if (!info.exists())
            return QStringLiteral("The folder \"%1\" holds no Blu-ray structure: %2 is missing.").arg(path, name);
        if (info.isDir() != entry.isFolder)
            return QStringLiteral("The folder \"%1\" holds no Blu-ray structure: %2 is not a %3.")
                .arg(path, name, entry.isFolder ? QStringLiteral("folder") : QStringLiteral("file"));
    }
    return QStringLiteral("The folder \"%1\" holds no Blu-ray structure.").arg(path);
}

}  // namespace

QString sourceProblemText(const QString& path)
{
    return QStringLiteral("No Blu-ray struture found!\n") + problem(path);
}
