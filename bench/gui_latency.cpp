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
#include "EngineRunner.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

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

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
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
