// Saves a picture of the window for the documentation: a sample disc as the
// source, its lists with lengths, sizes and the main title in bold, the
// status line, and a share copy under way with its progress bar.
//   sarvogui_screenshot OUTPUT.png [--before-start | --queue] [--discs DIR]   (run with QT_QPA_PLATFORM=offscreen)
// With --before-start the picture is taken before Start, without the progress.
// With --queue three more discs are dropped into the queue beside it and the
// picture is taken while the queue runs its second disc.
// With --discs the sample disc and its copy are written into DIR, which the
// picture then shows (tests/gui/linux-screenshot.sh gives a user's folders),
// and left there; without it into a temporary folder.
#include "MainWindow.h"
#include "EngineRunner.h"
#include "QueueModel.h"
#include "QueuePanel.h"

#include "bdgen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until `done` or the deadline; false on the deadline.
bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return done();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    bool beforeStart = false;
    bool queue = false;
    QString discs;
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--before-start")
            beforeStart = true;
        else if (arg == "--queue")
            queue = true;
        else if (arg == "--discs" && i + 1 < argc)
            discs = QString::fromLocal8Bit(argv[++i]);
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: sarvogui_screenshot OUTPUT.png [--before-start | --queue] [--discs DIR]\n");
        return 2;
    }
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/discs-XXXXXX"));
    const QDir folder(discs.isEmpty() ? temp.path() : discs);
    const QString source = folder.filePath(QStringLiteral("Sample Disc"));
    std::string error;
    if (!temp.isValid() || !bdgen::Write(source.toStdString(), bdgen::SampleDisc(), &error)) {
        std::fprintf(stderr, "no sample disc: %s\n", error.c_str());
        return 1;
    }

    MainWindow window;
    window.show();
    bool detailsShown = false;
    QObject::connect(&window, &MainWindow::detailsShown, [&] { detailsShown = true; });
    window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"))->setText(QDir::toNativeSeparators(source));
    window.findChild<QLineEdit*>(QStringLiteral("targetEdit"))
        ->setText(QDir::toNativeSeparators(folder.filePath(QStringLiteral("Sample Disc - share"))));
    if (!WaitFor([&] { return detailsShown; }, 10000)) {
        std::fprintf(stderr, "the lists showed no details\n");
        return 1;
    }
    window.findChild<QCheckBox*>(QStringLiteral("fullWithHeadsCheck"))->setChecked(true);
    auto* playlists = window.findChild<QTreeWidget*>(QStringLiteral("playlistList"));
    playlists->setFocus();
    if (queue) {
        // Three discs of a user's shelf, copied into one share folder.
        QStringList shelf;
        for (const char* name : {"Holiday 2019", "Wedding", "Nature Films"}) {
            const QString disc = folder.filePath(QStringLiteral("Shelf/%1").arg(QString::fromLatin1(name)));
            if (!bdgen::Write(disc.toStdString(), bdgen::SampleDisc(), &error)) {
                std::fprintf(stderr, "no disc %s: %s\n", name, error.c_str());
                return 1;
            }
            shelf << QDir::toNativeSeparators(disc);
        }
        window.findChild<QLineEdit*>(QStringLiteral("targetEdit"))
            ->setText(QDir::toNativeSeparators(folder.filePath(QStringLiteral("Shared"))));
        window.dropFiles(shelf, {});
        QueuePanel& panel = *window.queue();
        if (!WaitFor([&] { return panel.model().rowCount() == 3 && !panel.isReading(); }, 20000)) {
            std::fprintf(stderr, "the queue did not list the discs\n");
            return 1;
        }
        const QProgressBar* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        window.findChild<QPushButton*>(QStringLiteral("queueStartButton"))->click();
        const auto secondRunning = [&] {
            return panel.model().entry(1).state == QueueEntry::State::Running && window.runner() && bar->value() >= 300;
        };
        if (!WaitFor([&] { return secondRunning() || !panel.isRunning(); }, 60000) || !secondRunning()) {
            std::fprintf(stderr, "the queue ended before its second disc had come a good way\n");
            return 1;
        }
    } else if (!beforeStart) {
        // The picture is taken once the bar has moved a good way.
        const QProgressBar* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        window.findChild<QPushButton*>(QStringLiteral("startButton"))->click();
        if (!WaitFor([&] { return bar->value() >= 300 || !window.runner(); }, 60000) || !window.runner()) {
            std::fprintf(stderr, "the engine ended, or printed no progress lines, before the bar moved\n");
            return 1;
        }
    }
    return window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
