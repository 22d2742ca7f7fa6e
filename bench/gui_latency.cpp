// How late SarvoGUI's event loop runs while an engine works beside it.
//
// A timer on the GUI thread asks to run every few milliseconds; each time it
// runs, its lateness is how much later it came than asked. The figures are
// taken once with the window idle and once during a restore of the given
// prepared folder, which the window starts as a user would: the folder as the
// source, then Start.
//
// Usage: sarvogui_latency PREPARED_FOLDER [--idle-seconds N] [--interval-ms N]
// Prints p50, p95 and max lateness in milliseconds for both, and the run's
// length and output.
//
// With --scan PLAYLISTS CLIPS [--work DIR] it measures the disc scan instead:
// it writes a disc of that many playlists (1 to 20 PlayItems each) and clips
// (sparse files of 300 kB to 30 GB), sets it as the source from inside the
// sampled event loop, and prints the time until the names are listed and
// until the lengths and sizes are shown, with the lateness meanwhile.
// With --scan-disc FOLDER it measures the same on a disc already written
// (by bdgen, say), to set beside SarvoInfo's time on that disc. With
// --switch BIG SMALL it sets BIG as the source, then SMALL while BIG is
// still being read, and prints the time until SMALL's details are shown.
#include "EngineRunner.h"
#include "MainWindow.h"
#include "bdgen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Sample {
    double at;        // seconds since sampling began
    double lateness;  // milliseconds
};

struct Figures {
    double p50 = 0, p95 = 0, max = 0;
    double maxAt = 0;
    std::size_t samples = 0;
};

Figures Summarise(const std::vector<Sample>& samples)
{
    Figures f;
    f.samples = samples.size();
    if (samples.empty())
        return f;
    std::vector<double> lateness;
    for (const Sample& sample : samples) {
        lateness.push_back(sample.lateness);
        if (sample.lateness >= f.max) {
            f.max = sample.lateness;
            f.maxAt = sample.at;
        }
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) { return lateness[std::min(lateness.size() - 1, std::size_t(q * double(lateness.size())))]; };
    f.p50 = at(0.50);
    f.p95 = at(0.95);
    return f;
}

// Samples the event loop's lateness until `done` says so; the loop runs as
// the application's own.
std::vector<Sample> SampleLateness(int intervalMs, const std::function<bool()>& done)
{
    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 due = clock.nsecsElapsed() + qint64(intervalMs) * 1'000'000;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        samples.push_back({double(now) / 1e9, double(std::max<qint64>(0, now - due)) / 1e6});
        if (done()) {
            loop.quit();
            return;
        }
        due = now + qint64(intervalMs) * 1'000'000;
        timer.start(intervalMs);
    });
    timer.start(intervalMs);
    loop.exec();
    return samples;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-22s p50 %7.2f ms   p95 %7.2f ms   max %7.2f ms at %.2f s   (%zu samples)\n", what, f.p50,
                f.p95, f.max, f.maxAt, f.samples);
}

// A disc of `playlists` playlists and `clips` clips under `root`.
bool WriteScanDisc(const QString& root, int playlists, int clips)
{
    const QDir dir(root);
    if (!dir.mkpath("BDMV/CLIPINF") || !dir.mkpath("BDMV/PLAYLIST") || !dir.mkpath("BDMV/STREAM"))
        return false;
    for (const char* name : {"BDMV/index.bdmv", "BDMV/MovieObject.bdmv"}) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
    }
    const auto number = [](int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); };
    std::vector<bdgen::Clip> sizes;
    for (int c = 0; c < clips; ++c) {
        const qint64 size = 300'000 + qint64(c % 100) * 300'000'000;
        sizes.push_back({number(c).toStdString(), std::uint64_t(size)});
        QFile file(dir.filePath("BDMV/STREAM/" + number(c) + ".m2ts"));
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return false;
    }
    for (int p = 0; p < playlists; ++p) {
        bdgen::Playlist playlist{number(p).toStdString(), {}, {}};
        for (int i = 0; i < 1 + p % 20; ++i)
            playlist.items.push_back({number((p * 7 + i) % clips).toStdString(), {}});
        const std::string bytes = bdgen::MplsBytes(playlist, sizes);
        QFile file(dir.filePath("BDMV/PLAYLIST/" + number(p) + ".mpls"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return false;
    }
    return true;
}

int MeasureScanOf(const QString& root, int intervalMs, int playlists);

// BIG as the source, then after `afterMs` SMALL: how long SMALL's details take.
int MeasureSwitch(const QString& big, const QString& small, int afterMs)
{
    MainWindow window;
    window.show();
    auto* sourceEdit = window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"));
    auto* playlistList = window.findChild<QTreeWidget*>(QStringLiteral("playlistList"));
    bool switched = false;
    bool shown = false;
    QElapsedTimer clock;
    qint64 shownNs = -1;
    QObject::connect(&window, &MainWindow::detailsShown, [&] {
        if (!switched)
            return;
        shownNs = clock.nsecsElapsed();
        shown = true;
    });
    sourceEdit->setText(QDir::toNativeSeparators(big));
    QTimer::singleShot(afterMs, [&] {
        switched = true;
        clock.start();
        sourceEdit->setText(QDir::toNativeSeparators(small));
    });
    QElapsedTimer limit;
    limit.start();
    while (!shown && limit.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%s after %d ms, then %s: its details shown after %.1f ms (%d playlists)\n", qPrintable(big), afterMs,
                qPrintable(small), double(shownNs) / 1e6, playlistList->topLevelItemCount());
    return shown ? 0 : 1;
}

int MeasureScan(int playlists, int clips, const QString& work, int intervalMs)
{
    QTemporaryDir temporary;
    const QString root = (work.isEmpty() ? temporary.path() : work) + QStringLiteral("/ScanDisc");
    QElapsedTimer writing;
    writing.start();
    if (!WriteScanDisc(root, playlists, clips)) {
        std::fprintf(stderr, "could not write the disc at %s\n", qPrintable(root));
        return 1;
    }
    std::printf("wrote %d playlists and %d clips in %.2f s\n", playlists, clips, double(writing.elapsed()) / 1000);
    return MeasureScanOf(root, intervalMs, playlists);
}

// The scan of the disc at `root`; `playlists`, when not -1, the count its
// list must show.
int MeasureScanOf(const QString& root, int intervalMs, int playlists)
{
    MainWindow window;
    window.show();
    auto* sourceEdit = window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"));
    auto* playlistList = window.findChild<QTreeWidget*>(QStringLiteral("playlistList"));
    QElapsedTimer settle;
    settle.start();
    SampleLateness(intervalMs, [&] { return settle.elapsed() >= 500; });

    bool shown = false;
    qint64 listedNs = -1, shownNs = -1;
    QElapsedTimer scanClock;
    QObject::connect(&window, &MainWindow::detailsShown, [&] {
        shownNs = scanClock.nsecsElapsed();
        shown = true;
    });
    // The source is set from inside the sampled loop, so that the listing's
    // own time counts in the lateness.
    QTimer::singleShot(intervalMs / 2, [&] {
        scanClock.start();
        sourceEdit->setText(QDir::toNativeSeparators(root));
        listedNs = scanClock.nsecsElapsed();
    });
    const Figures scanning = Summarise(SampleLateness(intervalMs, [&] { return shown; }));
    std::printf("timer every %d ms on the GUI thread; lateness is how much later it ran than asked\n", intervalMs);
    std::printf("names listed after %.1f ms (%d playlists); lengths and sizes shown after %.1f ms\n",
                double(listedNs) / 1e6, playlistList->topLevelItemCount(), double(shownNs) / 1e6);
    Print("during the scan:", scanning);
    const int listed = playlistList->topLevelItemCount();
    return (playlists < 0 || listed == playlists) && listed > 0 && !playlistList->topLevelItem(0)->text(1).isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == QLatin1String("--switch"))
        return MeasureSwitch(args[1], args[2], 300);
    if (args.size() >= 2 && args[0] == QLatin1String("--scan-disc"))
        return MeasureScanOf(args[1], 4, -1);
    if (args.size() >= 3 && args[0] == QLatin1String("--scan")) {
        const QString work = args.size() >= 5 && args[3] == QLatin1String("--work") ? args[4] : QString();
        return MeasureScan(args[1].toInt(), args[2].toInt(), work, 4);
    }
    int idleSeconds = 3;
    int intervalMs = 4;
    QString prepared;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--idle-seconds") && i + 1 < args.size())
            idleSeconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--interval-ms") && i + 1 < args.size())
            intervalMs = args[++i].toInt();
        else
            prepared = args[i];
    }
    if (prepared.isEmpty() || !QDir(prepared + QStringLiteral("/BDMV/STREAM")).exists(QStringLiteral("restore.disc"))) {
        std::fprintf(stderr, "usage: sarvogui_latency PREPARED_FOLDER [--idle-seconds N] [--interval-ms N]\n"
                             "PREPARED_FOLDER must hold BDMV/STREAM/restore.disc\n");
        return 2;
    }

    MainWindow window;
    window.show();
    auto* sourceEdit = window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"));
    auto* startButton = window.findChild<QPushButton*>(QStringLiteral("startButton"));
    auto* outputView = window.findChild<QPlainTextEdit*>(QStringLiteral("outputView"));
    sourceEdit->setText(QDir::toNativeSeparators(prepared));
    if (!window.restoreMode()) {
        std::fprintf(stderr, "the window did not take %s as a prepared folder\n", qPrintable(prepared));
        return 1;
    }

    // The window's first paint and the platform's start-up are no part of
    // the idle figures.
    QElapsedTimer settle;
    settle.start();
    SampleLateness(intervalMs, [&] { return settle.elapsed() >= 500; });

    QElapsedTimer idleClock;
    idleClock.start();
    const Figures idle = Summarise(SampleLateness(intervalMs, [&] { return idleClock.elapsed() >= idleSeconds * 1000; }));

    QElapsedTimer runClock;
    runClock.start();
    startButton->click();
    const Figures running = Summarise(SampleLateness(intervalMs, [&] { return window.runner() == nullptr; }));
    const double runSeconds = double(runClock.elapsed()) / 1000.0;

    std::printf("timer every %d ms on the GUI thread; lateness is how much later it ran than asked\n", intervalMs);
    Print("idle window:", idle);
    Print("during the restore:", running);
    std::printf("restore took %.2f s; the window shows %d lines, the last: %s\n", runSeconds,
                outputView->blockCount(),
                qPrintable(outputView->document()->lastBlock().text()));
    return outputView->toPlainText().contains(QStringLiteral("Exit Code: 0")) ? 0 : 1;
}
