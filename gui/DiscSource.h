// A source as the window reads it: a folder, or the file system inside a
// disc image file, read through the engine's image layer without mounting
// it. Paths below the source are given with '/' ("BDMV/STREAM").
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sv {
class DiscImage;
}

class DiscSource {
public:
    enum class Kind {
        Missing,  // nothing of that name
        Folder,
        Image,    // a file that holds a UDF file system
        NoImage,  // a file that holds none
    };

    explicit DiscSource(const QString& path);
    ~DiscSource();
    DiscSource(const DiscSource&) = delete;
    DiscSource& operator=(const DiscSource&) = delete;

    Kind kind() const { return m_kind; }
    bool isFolder(const QString& inner) const;
    bool isFile(const QString& inner) const;
    bool exists(const QString& inner) const { return isFolder(inner) || isFile(inner); }
    // The entries of a folder (files and folders) whose names end in `suffix`,
    // in any case, unsorted.
    QStringList entries(const QString& folder, const QString& suffix) const;
    // A file's size, or -1 when it is no file.
    qint64 fileSize(const QString& inner) const;
    // A whole file of at most `largest` bytes; nothing when it is missing,
    // larger or cannot be read.
    std::optional<QByteArray> readFile(const QString& inner, qint64 largest) const;

    // Whether `path` names a file that holds a UDF file system.
    static bool isDiscImage(const QString& path);

private:
    // A path below a folder source is put together as the user typed it.
    QString onDisk(const QString& inner) const;

    QString m_path;
    Kind m_kind = Kind::Missing;
    std::unique_ptr<sv::DiscImage> m_image;
};
