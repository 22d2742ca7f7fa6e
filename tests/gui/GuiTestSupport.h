// Helpers shared by the window and runner tests: sample disc folders, a fake
// for the window's dialogs, and reading the output memo.
#pragma once

#include "Dialogs.h"
#include "Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStringList>

#include <memory>
#include <optional>

// Records what the window asked and answers as the test says.
class FakeDialogs : public Dialogs {
public:
    void ShowError(QWidget*, const QString& text) override { Errors.append(text); }

    std::optional<QString> ChooseFolder(QFileDialog& dialog) override
    {
        FolderTitles.append(dialog.windowTitle());
        FolderDialogs.append(&dialog);
        return NextFolder;
    }

    bool OpenFile(const QString& path) override
    {
        Opened.append(path);
        return OpenResult;
    }

    QStringList Errors;
    QStringList FolderTitles;
    QList<const QFileDialog*> FolderDialogs;
    std::optional<QString> NextFolder;
    QStringList Opened;
    bool OpenResult = true;
};

struct TestWindow {
    TestWindow() : Frm(std::make_unique<TFrm_SV>(MakeFake())) {}

    FakeDialogs* Fake = nullptr;
    std::unique_ptr<TFrm_SV> Frm;

private:
    std::unique_ptr<Dialogs> MakeFake()
    {
        auto fake = std::make_unique<FakeDialogs>();
        Fake = fake.get();
        return fake;
    }
};

inline bool WriteTestFile(const QString& path, const QByteArray& bytes = QByteArray("x"))
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A disc folder at `root`: BDMV with CLIPINF, PLAYLIST and STREAM, index.bdmv,
// MovieObject.bdmv and the named playlist and clip files.
inline bool MakeDisc(const QString& root, const QStringList& playlists = {"00001.mpls"},
                     const QStringList& clips = {"00001.m2ts"})
{
    const QDir dir(root);
    bool ok = dir.mkpath(QStringLiteral("BDMV/CLIPINF")) && dir.mkpath(QStringLiteral("BDMV/PLAYLIST"))
              && dir.mkpath(QStringLiteral("BDMV/STREAM"))
              && WriteTestFile(dir.filePath(QStringLiteral("BDMV/index.bdmv")))
              && WriteTestFile(dir.filePath(QStringLiteral("BDMV/MovieObject.bdmv")));
    for (const QString& name : playlists)
        ok = ok && WriteTestFile(dir.filePath(QStringLiteral("BDMV/PLAYLIST/") + name));
    for (const QString& name : clips)
        ok = ok && WriteTestFile(dir.filePath(QStringLiteral("BDMV/STREAM/") + name), QByteArray(6144, '\x47'));
    return ok;
}

// A folder that the engine prepared for a later restore.
inline bool MakePreparedDisc(const QString& root)
{
    return MakeDisc(root) && WriteTestFile(QDir(root).filePath(QStringLiteral("BDMV/STREAM/restore.disc")));
}

inline QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The engine path that the preview shows: beside the running executable.
inline QString ExpectedEnginePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("Sarvo.exe");
#else
    const QString name = QStringLiteral("Sarvo");
#endif
    return Native(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
}

inline QStringList MemoLines(const TFrm_SV& frm)
{
    const QString text = frm.Mem_Output->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
