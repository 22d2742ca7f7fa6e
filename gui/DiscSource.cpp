#include "DiscSource.h"

#include "DiscImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

namespace {

// The engine takes paths as UTF-8 on Windows and as the file system's bytes
// elsewhere.
std::string enginePath(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace

DiscSource::DiscSource(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return;
    if (info.isDir()) {
        m_kind = Kind::Folder;
        return;
    }
    m_image = std::make_unique<sv::DiscImage>();
    switch (m_image->Open(enginePath(path))) {
    case sv::DiscImage::OpenResult::Ok:
        m_kind = Kind::Image;
        return;
    case sv::DiscImage::OpenResult::NotUdf:
        m_kind = Kind::NoImage;
        break;
    case sv::DiscImage::OpenResult::NotFound:
        m_kind = Kind::Missing;
        break;
    }
    m_image.reset();
}

DiscSource::~DiscSource() = default;

QString DiscSource::onDisk(const QString& inner) const
{
    return m_path + QDir::separator() + QDir::toNativeSeparators(inner);
}

bool DiscSource::isFolder(const QString& inner) const
{
    if (m_kind == Kind::Image)
        return m_image->FolderExists(inner.toStdString());
    return m_kind == Kind::Folder && QFileInfo(onDisk(inner)).isDir();
}

bool DiscSource::isFile(const QString& inner) const
{
    if (m_kind == Kind::Image)
        return m_image->FileExists(inner.toStdString());
    return m_kind == Kind::Folder && QFileInfo(onDisk(inner)).isFile();
}

QStringList DiscSource::entries(const QString& folder, const QString& suffix) const
{
    if (m_kind == Kind::Folder)
        return QDir(onDisk(folder)).entryList({QLatin1Char('*') + suffix},
                                              QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Unsorted);
    QStringList found;
    std::vector<sv::DirEntry> listed;
    if (m_kind != Kind::Image || !m_image->ListFolder(folder.toStdString(), listed))
        return found;
    for (const sv::DirEntry& entry : listed) {
        const QString name = QString::fromStdString(entry.name);
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            found.append(name);
    }
    return found;
}

qint64 DiscSource::fileSize(const QString& inner) const
{
    if (m_kind == Kind::Image)
        return m_image->FileSize(inner.toStdString());
    const QFileInfo info(onDisk(inner));
    return m_kind == Kind::Folder && info.isFile() ? info.size() : -1;
}

std::optional<QByteArray> DiscSource::readFile(const QString& inner, qint64 largest) const
{
    if (m_kind == Kind::Image) {
        if (m_image->FileSize(inner.toStdString()) > largest)
            return std::nullopt;
        std::string contents;
        if (!m_image->ReadWholeFile(inner.toStdString(), contents))
            return std::nullopt;
        return QByteArray(contents.data(), qsizetype(contents.size()));
    }
    if (m_kind != Kind::Folder)
        return std::nullopt;
    QFile file(onDisk(inner));
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest)
        return std::nullopt;
    return file.readAll();
}

bool DiscSource::isDiscImage(const QString& path)
{
    return DiscSource(path).kind() == Kind::Image;
}
