// Helpers shared by the window and runner tests: sample disc folders, a fake
// for the window's dialogs, and reading the output memo.
#pragma once

#include "Dialogs.h"
#include "MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Records what the window asked and answers as the test says.
class FakeDialogs : public Dialogs {
public:
    void showError(QWidget*, const QString& text) override { Errors.append(text); }
    void showInfo(QWidget*, const QString& title, const QString& text) override { Infos.append(title + "\n" + text); }

    // WhileAsking runs while the question is open, as the window's events
    // would behind a real box; a withdrawn question answers No.
    using Dialogs::ask;
    bool ask(QWidget*, const QString& question, const std::function<void()>& whenYes) override
    {
        Questions.append(question);
        Withdrawn = false;
        if (WhileAsking)
            WhileAsking();
        const bool yes = !Withdrawn && Answer;
        if (yes && whenYes)
            whenYes();
        return yes;
    }

    void withdrawQuestion() override { Withdrawn = true; }

    std::optional<QString> chooseFolder(QFileDialog& dialog) override
    {
        FolderTitles.append(dialog.windowTitle());
        FolderDialogs.append(&dialog);
        return NextFolder;
    }

    bool openFile(const QString& path) override
    {
        Opened.append(path);
        return OpenResult;
    }

    QStringList Errors;
    QStringList Infos;  // title, a line end, and the text
    QStringList Questions;
    bool Answer = true;  // Yes
    std::function<void()> WhileAsking;
    bool Withdrawn = false;
    QStringList FolderTitles;
    QList<const QFileDialog*> FolderDialogs;
    std::optional<QString> NextFolder;
    QStringList Opened;
    bool OpenResult = true;
};

// The window's controls, found by their object names as a user's tools see them.
struct WindowControls {
    explicit WindowControls(const MainWindow& window)
        : sourceEdit(Find<QLineEdit>(window, "sourceEdit")),
          sourceLabel(Find<QLabel>(window, "sourceEditLabel")),
          sourceBrowseButton(Find<QToolButton>(window, "sourceBrowseButton")),
          targetEdit(Find<QLineEdit>(window, "targetEdit")),
          targetLabel(Find<QLabel>(window, "targetEditLabel")),
          targetBrowseButton(Find<QToolButton>(window, "targetBrowseButton")),
          fullWithHeadsCheck(Find<QCheckBox>(window, "fullWithHeadsCheck")),
          fullStructureCheck(Find<QCheckBox>(window, "fullStructureCheck")),
          prepareRestoreCheck(Find<QCheckBox>(window, "prepareRestoreCheck")),
          playlistList(Find<QTreeWidget>(window, "playlistList")),
          clipList(Find<QTreeWidget>(window, "clipList")),
          outputView(Find<QPlainTextEdit>(window, "outputView")),
          startButton(Find<QPushButton>(window, "startButton")),
          stopButton(Find<QPushButton>(window, "stopButton")),
          commandLineEdit(Find<QLineEdit>(window, "commandLineEdit")),
          commandLineLabel(Find<QLabel>(window, "commandLineEditLabel")),
          folderDialog(Find<QFileDialog>(window, "folderDialog")),
          imageDialog(Find<QFileDialog>(window, "imageDialog")),
          sourceFolderAction(Find<QAction>(window, "sourceFolderAction")),
          sourceImageAction(Find<QAction>(window, "sourceImageAction"))
    {
    }

    QLineEdit* sourceEdit;
    QLabel* sourceLabel;
    QToolButton* sourceBrowseButton;
    QLineEdit* targetEdit;
    QLabel* targetLabel;
    QToolButton* targetBrowseButton;
    QCheckBox* fullWithHeadsCheck;
    QCheckBox* fullStructureCheck;
    QCheckBox* prepareRestoreCheck;
    QTreeWidget* playlistList;
    QTreeWidget* clipList;
    QPlainTextEdit* outputView;
    QPushButton* startButton;
    QPushButton* stopButton;
    QLineEdit* commandLineEdit;
    QLabel* commandLineLabel;
    QFileDialog* folderDialog;
    QFileDialog* imageDialog;
    QAction* sourceFolderAction;  // the source button's menu
    QAction* sourceImageAction;

private:
    // A missing control stops the test program at once, with its name.
    template <class T>
    static T* Find(const MainWindow& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("the window has no %s named \"%s\"", T::staticMetaObject.className(), name);
        return child;
    }
};

struct TestWindow {
    TestWindow() : Window(std::make_unique<MainWindow>(MakeFake())), Ui(*Window) {}

    FakeDialogs* Fake = nullptr;
    std::unique_ptr<MainWindow> Window;
    WindowControls Ui;

private:
    std::unique_ptr<Dialogs> MakeFake()
    {
        auto fake = std::make_unique<FakeDialogs>();
        Fake = fake.get();
        return fake;
    }
};

// A double click on an empty part of `list`, away from its items: the window
// opens the list's focused item.
inline void DoubleClickList(QTreeWidget* list)
{
    QWidget* viewport = list->viewport();
    const QPointF empty(2, viewport->height() - 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, empty, viewport->mapToGlobal(empty), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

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

// The bytes of a playlist whose PlayItems play the named clips for the given
// seconds each, with one chapter (an entry mark) per PlayItem.
inline QByteArray PlaylistBytes(const QList<QPair<QString, quint32>>& items)
{
    const auto put = [](QByteArray& bytes, qsizetype at, quint32 value, int count) {
        if (bytes.size() < at + count)
            bytes.resize(at + count, '\0');
        for (int i = 0; i < count; ++i)
            bytes[at + i] = char(value >> (8 * (count - 1 - i)));
    };
    QByteArray bytes("MPLS0200");
    const qsizetype start = 40;
    put(bytes, 8, quint32(start), 4);
    put(bytes, start + 6, quint32(items.size()), 2);
    qsizetype item = start + 10;
    for (const auto& [clip, seconds] : items) {
        put(bytes, item, 34, 2);  // the PlayItem's length without its own two bytes
        bytes.resize(item + 36, '\0');
        bytes.replace(item + 2, 9, (clip + QStringLiteral("M2TS")).toLatin1());
        put(bytes, item + 18, seconds * 45000, 4);  // OUT_time; IN_time stays 0
        item += 36;
    }
    put(bytes, 12, quint32(item), 4);
    put(bytes, item + 4, quint32(items.size()), 2);
    for (qsizetype mark = 0; mark < items.size(); ++mark) {
        put(bytes, item + 6 + 14 * mark + 1, 1, 1);  // an entry mark
        put(bytes, item + 6 + 14 * mark + 2, quint32(mark), 2);
        put(bytes, item + 6 + 14 * mark + 13, 0, 1);
    }
    return bytes;
}

// A clip file of `size` bytes that takes no room on the disk.
inline bool WriteSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The image script needs bash, mkudffs and udfclient: the Windows test
// programs (run under wine) leave the image cases to the Linux ones.
#ifdef Q_OS_WIN
inline constexpr bool CanMakeImages = false;
#else
inline constexpr bool CanMakeImages = true;
#endif
#define SKIP_WITHOUT_IMAGES()                                                                  \
    do {                                                                                       \
        if (!CanMakeImages)                                                                    \
            QSKIP("disc images are made with tools/make-udf-image.sh, which runs on Linux");  \
    } while (false)

// Writes the disc folder `disc` into the UDF image file `image` with the
// project's tools/make-udf-image.sh (mkudffs, udfclient, checked with 7z).
inline bool MakeImage(const QString& disc, const QString& image)
{
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("bash"), {QStringLiteral(SARVO_TOOLS_DIR "/make-udf-image.sh"), disc, image});
    if (!make.waitForFinished(120000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
        qWarning("make-udf-image.sh failed: %s", make.readAll().constData());
        return false;
    }
    return true;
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

// A folder or program path as the command line shows it: in double quotes on
// Windows; on Linux bare, or in single quotes when a shell would take a
// character of it. Enough for the plain paths of these tests: no quotes, no
// backslash at the end.
inline QString Shown(const QString& path)
{
#ifdef Q_OS_WIN
    return QLatin1Char('"') + path + QLatin1Char('"');
#else
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9@%+=:,./_-]+$"));
    return plain.match(path).hasMatch() ? path : QLatin1Char('\'') + path + QLatin1Char('\'');
#endif
}

inline QStringList MemoLines(const MainWindow& window)
{
    const QString text = WindowControls(window).outputView->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
