#include "SourceProblem.h"

#include "DiscSource.h"

#include <QDir>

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

QString problem(const QString& path)
{
    const DiscSource source(path);
    switch (source.kind()) {
    case DiscSource::Kind::Missing:
        return QStringLiteral("The folder \"%1\" does not exist.").arg(path);
    case DiscSource::Kind::NoImage:
        return QStringLiteral("\"%1\" is a file, not a folder. Nor is it a disc image.").arg(path);
    case DiscSource::Kind::Folder:
    case DiscSource::Kind::Image:
        break;
    }
    // Inside an image the engine names paths with '/'.
    const bool image = source.kind() == DiscSource::Kind::Image;
    const QString what = image ? QStringLiteral("The disc image \"%1\"").arg(path)
                               : QStringLiteral("The folder \"%1\"").arg(path);
    for (const Entry& entry : Structure) {
        const QString inner = QString::fromLatin1(entry.name);
        const QString name = image ? inner : QDir::toNativeSeparators(inner);
        const bool isFolder = source.isFolder(inner);
        if (!isFolder && !source.isFile(inner))
            return QStringLiteral("%1 holds no Blu-ray structure: %2 is missing.").arg(what, name);
        if (isFolder != entry.isFolder)
            return QStringLiteral("%1 holds no Blu-ray structure: %2 is not a %3.")
                .arg(what, name, entry.isFolder ? QStringLiteral("folder") : QStringLiteral("file"));
    }
    return QStringLiteral("%1 holds no Blu-ray structure.").arg(what);
}

}  // namespace

QString sourceProblemText(const QString& path)
{
    return QStringLiteral("No Blu-ray struture found!\n") + problem(path);
}
