// The engine runner: starting the engine, showing its output, Stop, and
// closing the window while an engine runs. A scripted fake stands in for the
// engine.
#include "GuiTestSupport.h"
#include "EngineProcess.h"
#include "EngineRunner.h"
#include "SizeText.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>

#include <signal.h>
#endif

namespace {

// The fake engine, built beside the test programs.
QString FakeEngine()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" SARVO_FAKE_ENGINE_NAME);
}

// The program that prints its arguments as the platform splits them.
QString PrintArgs()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()
                                    + QStringLiteral("/" SARVO_PRINT_ARGS_NAME));
}

// What `line`, pasted into the platform's console, hands to the program it
// starts, as PrintArgs() prints it: on Windows the line is the process's
// command line, as CreateProcess takes it; elsewhere a shell runs it.
QStringList PastedArguments(const QString& line)
{
    QProcess process;
#ifdef Q_OS_WIN
    std::wstring commandLine = line.toStdWString();
    process.setProgram(PrintArgs());
    process.setCreateProcessArgumentsModifier([&commandLine](QProcess::CreateProcessArguments* args) {
        args->arguments = commandLine.data();
    });
#else
    process.setProgram(QStringLiteral("sh"));
    process.setArguments({QStringLiteral("-c"), line});
#endif
    process.start();
    if (!process.waitForFinished(30000))
        return {QStringLiteral("(no end: %1)").arg(process.errorString())};
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (QString& text : lines) {
        if (text.endsWith('\r'))
            text.chop(1);
    }
    return lines;
}

// "<index>:[<argument>]" for each argument, counted from `first`.
QStringList Numbered(const QStringList& arguments, int first)
{
    QStringList lines;
    for (const QString& argument : arguments)
        lines.append(QStringLiteral("%1:[%2]").arg(first++).arg(argument));
    return lines;
}

// The fake's script: one step per line (see fake_engine.cpp).
void SetScript(const QStringList& steps)
{
    qputenv("SARVO_FAKE_SCRIPT", steps.join('\n').toUtf8());
}

bool ProcessAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// The same file, by the system's rules for names (no case on Windows).
bool SameFile(const QString& a, const QString& b)
{
    const QString pathA = QFileInfo(QDir::fromNativeSeparators(a)).canonicalFilePath();
    const QString pathB = QFileInfo(QDir::fromNativeSeparators(b)).canonicalFilePath();
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    return !pathA.isEmpty() && pathA.compare(pathB, names) == 0;
}

const QString StoppedWords = QStringLiteral(
    "Stopped: the files are left as far as they got; run the same again to complete them (exit code -1)");

// The engine's lines in the output view: all but the window's words after them.
QStringList EngineLines(const MainWindow& window)
{
    QStringList lines = MemoLines(window);
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

// The arguments the fake engine printed ("args"), without the front-end's
// progress option that the window puts first, numbered from 0 again: what
// the user's command line amounts to.
QStringList UserArguments(const MainWindow& window)
{
    QStringList lines = EngineLines(window);
    if (lines.isEmpty() || lines.takeFirst() != QStringLiteral("0:[--gui-progress]"))
        return {QStringLiteral("(no progress option first)")};
    static const QRegularExpression numbered(QStringLiteral("^(\\d+):"));
    for (QString& line : lines) {
        const QRegularExpressionMatch match = numbered.match(line);
        if (match.hasMatch())
            line.replace(0, match.capturedLength(1), QString::number(match.captured(1).toInt() - 1));
    }
    return lines;
}

// The window's words on how the run ended: the view's last line.
QString Ending(const MainWindow& window)
{
    const QStringList lines = MemoLines(window);
    return lines.isEmpty() ? QString() : lines.constLast();
}

}  // namespace

class tst_Runner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void output_data();
    void output();
    void argumentsArriveIntact_data();
    void argumentsArriveIntact();
    void optionsArriveAsShown();
    void pastedCommandLineRunsTheSame_data();
    void pastedCommandLineRunsTheSame();
    void afterAFailedCheckStartRunsTheText();
    void outputKeepsTheRunsMode();
    void endings_data();
    void endings();
    void engineThatCannotStart_data();
    void engineThatCannotStart();
    void closeQuestionGoesWhenTheRunEnds();
    void restoreRefreshesTheLists();
    void engineLookup();
    void engineGetsNoConsoleWindow();
    void stopEndsRunningEngine();
    void stopBeforeAnyOutput();
    void stopAfterTheEngineEnded();
    void oneEngineAtATime();
    void choiceLockedWhileRunning();
    void startClearsTheLastEnding();
    void keyboardStartsAndStops_data();
    void keyboardStartsAndStops();
    void closingAsksFirst_data();
    void closingAsksFirst();
    void stopWhileOutputFloods();
    void newestOutputStaysInView();
    void closingWhileOutputFlows();
    void progressBarTitleAndTimeLeft_data();
    void progressBarTitleAndTimeLeft();
    void freeSpaceQuestion_data();
    void freeSpaceQuestion();

private:
    QList<qint64> Pids() const;
    void StartHangingEngine();

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
};

void tst_Runner::init()
{
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
    qputenv("SARVO_FAKE_PIDS", Temp->filePath("pids").toLocal8Bit());
    W = std::make_unique<TestWindow>();
    W->Window->setEngineProgram(FakeEngine());
}

void tst_Runner::cleanup()
{
    W.reset();  // stops anything still running
    qunsetenv("SARVO_FAKE_SCRIPT");
    Temp.reset();
}

QList<qint64> tst_Runner::Pids() const
{
    QList<qint64> pids;
    QFile file(Temp->filePath("pids"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                pids.append(line.toLongLong());
        }
    }
    return pids;
}

void tst_Runner::output_data()
{
    QTest::addColumn<bool>("prepared");  // a prepared folder as source: restore mode
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("ending");  // how the window's words after them begin

    const QString finished = "Finished (exit code 0): the copy is in ";
    const QString report = R"(out \n\rExit Code: 0\n\rSarvo done!\r\n)";
    QTest::newRow("share copy in pieces")
        << false
        << QStringList{R"(out Sarvo Start - Full structure\r\n)", "sleep 40", "out -", "sleep 40", "out -",
                       "sleep 40", report}
        << QStringList{"Sarvo Start - Full structure", "--", "Exit Code: 0", "Sarvo done!"} << finished;
    QTest::newRow("engine that ends at once is drained")
        << false << QStringList{R"(out Sarvo Start\r\n-)", report, "exit 0"}
        << QStringList{"Sarvo Start", "-", "Exit Code: 0", "Sarvo done!"} << finished;
    QTest::newRow("standard error in the same stream")
        << false << QStringList{R"(out one\r\n)", "sleep 30", R"(err two\r\n)", "sleep 30", R"(out three\r\n)"}
        << QStringList{"one", "two", "three"} << "Failed: the engine ended abnormally, without its report";
    QTest::newRow("failing engine: output shown all the same")
        << false << QStringList{R"(out \n\rExit Code: 9\n\rSarvo done!\r\n)", "exit 9"}
        << QStringList{"Exit Code: 9", "Sarvo done!"} << "Failed (exit code 9): wrong parameters";
    QTest::newRow("restore progress condensed")
        << true
        << QStringList{R"(out Sarvo Start - Restore disc\r\n)", "sleep 40",
                       R"(out Total-Progress: 12.5% <> File-Progress: 40.0%\r\n)", "sleep 40",
                       R"(out Total-Progress: 50.0% <> File-Progress: 100%\r\n)", "sleep 40",
                       R"(out Total-Progress: 100% <> File-Progress: 100%\r\n)", report}
        << QStringList{"Sarvo Start - Restore disc", "Total-Progress: 100% <> File-Progress: 100%",
                       "Exit Code: 0", "Sarvo done!"}
        // What the list gives ("x": no total), not the folder's size.
        << "Finished (exit code 0): restored: " + sizeText(0) + " in \"";
}

void tst_Runner::output()
{
    QFETCH(bool, prepared);
    QFETCH(QStringList, script);
    QFETCH(QStringList, shown);
    QFETCH(QString, ending);

    const QString source = Temp->filePath("disc");
    QVERIFY(prepared ? MakePreparedDisc(source) : MakeDisc(source));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText(Temp->filePath("out"));
    ui.sourceEdit->setText(Native(source));
    QCOMPARE(window.restoreMode(), prepared);
    ui.outputView->setPlainText("from before");

    SetScript(script);
    ui.startButton->click();
    QVERIFY(!(window.runner() == nullptr));
    QVERIFY(!ui.startButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);  // it freed itself
    QCOMPARE(EngineLines(window), shown);
    QVERIFY2(Ending(window).startsWith(ending), qPrintable(Ending(window)));
    QVERIFY(ui.startButton->isEnabled());
    QCOMPARE(ui.startButton->text(), prepared ? QStringLiteral("Start restore") : QStringLiteral("Start"));
}

void tst_Runner::argumentsArriveIntact_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("empty target stays an argument")
        << "/media/disc" << "" << QStringList{"0:[-t]", "1:[]", "2:[/media/disc]"};
    QTest::newRow("empty source too") << "" << "" << QStringList{"0:[-t]", "1:[]", "2:[]"};
    QTest::newRow("blanks, backslashes and quotes")
        << R"(C:\My "Disc"\)" << R"(E:\)" << QStringList{"0:[-t]", R"(1:[E:\])", R"(2:[C:\My "Disc"\])"};
    QTest::newRow("blanks") << "/tmp/a  b" << "/tmp/c d\\" << QStringList{"0:[-t]", "1:[/tmp/c d\\]", "2:[/tmp/a  b]"};
}

void tst_Runner::argumentsArriveIntact()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QStringList, args);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText(target);
    ui.sourceEdit->setText(source);  // no disc: refused, but still what Start runs with
    QCOMPARE(window.sourcePath(), source);

    SetScript({"args"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    // The front-end's progress option comes first; the user's arguments follow.
    QCOMPARE(EngineLines(window).value(0), QStringLiteral("0:[--gui-progress]"));
    QCOMPARE(UserArguments(window), args);
    QCOMPARE(window.engineArguments(), QStringList({"-t", target, source}));
}

// What the engine gets is what the command line shows: -r goes with -F too.
void tst_Runner::optionsArriveAsShown()
{
    const QString source = Temp->filePath("disc");
    QVERIFY(MakeDisc(source));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("T");
    ui.sourceEdit->setText(Native(source));
    ui.fullWithHeadsCheck->setChecked(true);
    ui.prepareRestoreCheck->setChecked(true);
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -F -r -t " + Shown("T") + " " + Shown(Native(source)));

    SetScript({"args"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(UserArguments(window), QStringList({"0:[-F]", "1:[-r]", "2:[-t]", "3:[T]", "4:[" + Native(source) + "]"}));
}

void tst_Runner::pastedCommandLineRunsTheSame_data()
{
    QTest::addColumn<QString>("source");  // <tmp> stands for the test's folder
    QTest::addColumn<QString>("target");

    QTest::newRow("blanks") << "<tmp>/My Disc" << "<tmp>/My Share";
    QTest::newRow("a backslash at the end") << R"(Z:\tmp\Sample\)" << R"(Z:\tmp\WinOut3\)";
    QTest::newRow("two at the end") << R"(C:\a b\\)" << R"(E:\)";
    QTest::newRow("quotes inside") << R"(C:\My "Disc"\)" << "/srv/Bob's Disc";
    QTest::newRow("shell characters") << "/srv/$HOME `id` a;b&c|d" << "/srv/*?[x] !x ~ %PATH% ^&";
    QTest::newRow("non-ASCII") << "/srv/Filmé – ĉ" << "<tmp>/Ziel";
}

// The command line shown, pasted into the platform's console, hands over the
// arguments that the window's own run hands over.
void tst_Runner::pastedCommandLineRunsTheSame()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    source.replace("<tmp>", Temp->path());
    target.replace("<tmp>", Temp->path());

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText(target);
    ui.sourceEdit->setText(source);
    ui.fullWithHeadsCheck->setChecked(true);
    ui.prepareRestoreCheck->setChecked(true);
    const QStringList arguments = window.engineArguments();
    QCOMPARE(arguments, QStringList({"-F", "-r", "-t", target, source}));

    // The preview with the printing program in place of the engine.
    const QString preview = ui.commandLineEdit->text();
    const QString engineShown = quotedArgument(ExpectedEnginePath(), commandLineQuoting(), true);
    QVERIFY2(preview.startsWith(engineShown + ' '), qPrintable(preview));
    const QString line = quotedArgument(PrintArgs(), commandLineQuoting(), true) + preview.mid(engineShown.size());
    const QStringList pasted = PastedArguments(line);
    QVERIFY2(!pasted.isEmpty(), qPrintable(line));
    QVERIFY2(SameFile(pasted.first().mid(3).chopped(1), PrintArgs()), qPrintable(pasted.first()));
    QCOMPARE(pasted.mid(1), Numbered(arguments, 1));

    // The window's own run, with the same program as its engine.
    window.setEngineProgram(PrintArgs());
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    // The front-end's progress option first, then what the line shows.
    QCOMPARE(EngineLines(window).value(1), QStringLiteral("1:[--gui-progress]"));
    QCOMPARE(EngineLines(window).mid(2), Numbered(arguments, 2));
}

// A prepared folder, then a text that is no disc: Start runs a copy of the
// text, as the line shows, and no restore of either folder.
void tst_Runner::afterAFailedCheckStartRunsTheText()
{
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(prepared));
    const QString missing = Native(Temp->filePath("missing"));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("T");
    ui.sourceEdit->setText(Native(prepared));
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start restore"));
    ui.sourceEdit->setText(missing);
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.commandLineEdit->text(), Shown(ExpectedEnginePath()) + " -t " + Shown("T") + " " + Shown(missing));

    SetScript({"args"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(UserArguments(window), QStringList({"0:[-t]", "1:[T]", "2:[" + missing + "]"}));
}

// A restore's output stays condensed when the source field changes while it runs.
void tst_Runner::outputKeepsTheRunsMode()
{
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(prepared));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Native(prepared));
    SetScript({R"(out Sarvo Start - Restore disc\r\nTotal-Progress: 10.0% <> File-Progress: 10.0%\r\n)", "sleep 300",
               R"(out Total-Progress: 20.0% <> File-Progress: 20.0%\r\n)", "sleep 300",
               R"(out Total-Progress: 30.0% <> File-Progress: 30.0%\r\n\n\rExit Code: 0\n\rSarvo done!\r\n)"});
    ui.startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(MemoLines(window).size(), 2, 10000);
    ui.sourceEdit->setText(Temp->filePath("elsewhere"));
    QVERIFY(!window.restoreMode());
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(EngineLines(window), QStringList({"Sarvo Start - Restore disc", "Total-Progress: 30.0% <> File-Progress: 30.0%",
                                               "Exit Code: 0", "Sarvo done!"}));
    QVERIFY2(Ending(window).startsWith("Finished (exit code 0): restored: "), qPrintable(Ending(window)));
}

void tst_Runner::endings_data()
{
    QTest::addColumn<QStringList>("script");  // "hang": the test presses Stop
    QTest::addColumn<QString>("ending");       // <out> stands for the target folder

    const auto report = [](int code, const QString& errorText = {}) {
        QString text = QStringLiteral(R"(out Sarvo Start\r\n-\n\rExit Code: %1)").arg(code);
        if (!errorText.isEmpty())
            text += QStringLiteral(R"(\r\nError Text:\r\n)") + errorText;
        return QStringList{text + QStringLiteral(R"(\n\rSarvo done!\r\n)"), QStringLiteral("exit %1").arg(code)};
    };
    QTest::newRow("0") << report(0) << "Finished (exit code 0): a copy of " + sizeText(6244) + R"( in "<out>")";
    QTest::newRow("1") << report(1) << "Failed (exit code 1): no source folder (nor a disc image file)";
    QTest::newRow("2") << report(2)
                       << "Failed (exit code 2): no disc structure found (BDMV with CLIPINF, PLAYLIST and STREAM)";
    QTest::newRow("3") << report(3) << "Failed (exit code 3): no usable target folder (it could not be created, or it is the source, a link or in use)";
    QTest::newRow("4") << report(4) << "Failed (exit code 4): no restore.disc in the folder to restore (or a disc image given to -R)";
    QTest::newRow("99 with text") << report(99, "Stream write error")
                                  << "Failed (exit code 99): a copy or restore failed: Stream write error; "
                                     "the files are left as far as they got";
    QTest::newRow("stopped") << QStringList{R"(out Sarvo Start\r\nTotal-Progress: 27.9%\r\n)", "hang"}
                             << StoppedWords;
    const QString abnormal = "Failed: the engine ended abnormally, without its report; the files are left as far as they got";
    QTest::newRow("killed by another") << QStringList{R"(out Sarvo Start\r\n)", "pid", "hang"} << abnormal;
    // As Windows' Task Manager ends a program: an exit code, but no report.
    QTest::newRow("ended without its report") << QStringList{R"(out Sarvo Start\r\n-)", "exit 1"} << abnormal;
}

// Every ending says what happened, after the engine's own lines.
void tst_Runner::endings()
{
    QFETCH(QStringList, script);
    QFETCH(QString, ending);

    const QString source = Temp->filePath("disc");
    const QString target = Temp->filePath("out");
    QVERIFY(MakeDisc(source));
    // What an earlier copy left in the target: 6,144 + 100 bytes.
    QVERIFY(QDir().mkpath(target + "/BDMV/STREAM"));
    QVERIFY(WriteTestFile(target + "/BDMV/STREAM/00001.m2ts", QByteArray(6144, 'G')));
    QVERIFY(WriteTestFile(target + "/BDMV/index.bdmv", QByteArray(100, 'i')));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QSignalSpy detailsShown(&window, &MainWindow::detailsShown);
    ui.targetEdit->setText(Native(target));
    ui.sourceEdit->setText(Native(source));

    SetScript(script);
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ui.outputView->toPlainText().isEmpty(), 10000);
    if (script.contains("pid")) {
        QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 1, 10000);
#ifdef Q_OS_WIN
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(Pids().first()));
        QVERIFY(process && TerminateProcess(process, 1));
        CloseHandle(process);
#else
        QCOMPARE(::kill(static_cast<pid_t>(Pids().first()), SIGKILL), 0);
#endif
    } else if (script.contains("hang")) {
        ui.stopButton->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(EngineLines(window).first(), QStringLiteral("Sarvo Start"));
    QCOMPARE(Ending(window), QString(ending).replace("<out>", Native(target)));
    // The status line says it too.
    const auto* statusLabel = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(statusLabel);
    QCOMPARE(statusLabel->text(), QString(ending).replace("<out>", Native(target)));
    // The disc's details, read in the background, may come after the run:
    // the ending stays.
    QTRY_VERIFY_WITH_TIMEOUT(detailsShown.count() > 0, 10000);
    QCOMPARE(statusLabel->text(), QString(ending).replace("<out>", Native(target)));
}

void tst_Runner::engineThatCannotStart_data()
{
    QTest::addColumn<QString>("program");  // <temp> stands for the test's folder
    QTest::addColumn<QString>("named");    // the path the message names; <beside> is the GUI's folder
    QTest::addColumn<QStringList>("reasons");  // the system's reason, in one of these words

    const QStringList missing{"No such file or directory", "not found", "cannot find"};
    QTest::newRow("missing, with its folder") << "<temp>/no-such-engine" << "<temp>/no-such-engine" << missing;
    QTest::newRow("missing, a bare name: where it belongs") << "no-such-engine" << "<beside>/no-such-engine" << missing;
#ifndef Q_OS_WIN
    QTest::newRow("there, but may not run") << "<temp>/not-runnable" << "<temp>/not-runnable"
                                            << QStringList{"Permission denied"};
#endif
}

void tst_Runner::engineThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, named);
    QFETCH(QStringList, reasons);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QVERIFY(WriteTestFile(Temp->filePath("not-runnable"), "#!/bin/sh\n"));  // no permission to run it
    const auto place = [&](QString path) {
        return Native(path.replace("<temp>", Temp->path()).replace("<beside>", QCoreApplication::applicationDirPath()));
    };
    const QString missing = place(named);
    window.setEngineProgram(place(program));
    ui.outputView->setPlainText("from before");
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(MemoLines(window), QStringList{"Not started: the engine could not be started; nothing was written"});

    // One box that names the program and the system's reason; Start is back.
    QCOMPARE(W->Fake->Errors.size(), 1);
    const QString& error = W->Fake->Errors.first();
    QVERIFY2(error.contains("\"" + missing + "\""), qPrintable(error));
    QVERIFY2(std::any_of(reasons.begin(), reasons.end(),
                         [&](const QString& reason) { return error.contains(reason, Qt::CaseInsensitive); }),
             qPrintable(error));
    // The system's words, not the name of the call that failed.
    QVERIFY2(!error.contains("execvp") && !error.contains("execve"), qPrintable(error));
    QVERIFY(ui.startButton->isEnabled());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
}

// A bare name is looked for beside the GUI first, then on the search path.
// Copies of the fake on the search path tell by their own path which ran.
void tst_Runner::engineLookup()
{
    const QString onPath = Temp->filePath("bin");
    QVERIFY(QDir().mkpath(onPath));
    const QString fakeName = QFileInfo(FakeEngine()).fileName();
    const QString onlyOnPath = QStringLiteral("only-on-path")
                               + (fakeName.endsWith(".exe") ? QStringLiteral(".exe") : QString());
    for (const QString& name : {fakeName, onlyOnPath})
        QVERIFY(QFile::copy(FakeEngine(), onPath + "/" + name));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(onPath)) + QDir::listSeparator().toLatin1() + path);
    SetScript({"self"});

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.setEngineProgram(fakeName);  // the fake lies beside this test program
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(EngineLines(window).size(), 1);
    QVERIFY2(SameFile(MemoLines(window).first(), FakeEngine()), qPrintable(MemoLines(window).first()));

    window.setEngineProgram(QStringLiteral("only-on-path"));
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    qputenv("PATH", path);
    QVERIFY2(EngineLines(window).size() == 1, qPrintable(W->Fake->Errors.join(" | ")));
    QVERIFY2(SameFile(MemoLines(window).first(), onPath + "/" + onlyOnPath), qPrintable(MemoLines(window).first()));
}

// The engine is a console program: started from the GUI on Windows it must
// not open a console window of its own.
void tst_Runner::engineGetsNoConsoleWindow()
{
#ifdef Q_OS_WIN
    // What the runner asks of CreateProcess.
    QProcess process;
    hideConsoleWindow(process);
    QVERIFY(process.createProcessArgumentsModifier());
    QProcess::CreateProcessArguments args{};
    process.createProcessArgumentsModifier()(&args);
    QVERIFY(args.flags & CREATE_NO_WINDOW);
    // What the engine gets.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("wine gives a console program started from a GUI no console window, with the flag or without");
#else
    QSKIP("only Windows gives a console program started from a GUI a window");
#endif
    MainWindow& window = *W->Window;
    SetScript({"console"});
    W->Ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(EngineLines(window), QStringList{"no console window"});
}

void tst_Runner::stopEndsRunningEngine()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    ui.startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(MemoLines(window), QStringList{"Sarvo Start"}, 10000);
    QCOMPARE(Pids().size(), 1);
    QVERIFY(ProcessAlive(Pids().first()));

    QVERIFY(ui.stopButton->isEnabled());
    ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QVERIFY(!ProcessAlive(Pids().first()));
    // The memo keeps what was shown, and says what became of the files.
    QCOMPARE(MemoLines(window), QStringList({"Sarvo Start", StoppedWords}));
    QVERIFY(ui.startButton->isEnabled());
}

void tst_Runner::stopBeforeAnyOutput()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    SetScript({"pid", "sleep 300", R"(out late\r\n)", "hang"});
    ui.startButton->click();
    ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(MemoLines(window), QStringList{StoppedWords});
    for (qint64 pid : Pids())
        QVERIFY(!ProcessAlive(pid));
}

void tst_Runner::stopAfterTheEngineEnded()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    SetScript({R"(out done\r\n\n\rExit Code: 0\n\rSarvo done!\r\n)"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    ui.stopButton->click();
    QCOMPARE(EngineLines(window), QStringList({"done", "Exit Code: 0", "Sarvo done!"}));
    QVERIFY2(Ending(window).startsWith("Finished (exit code 0)"), qPrintable(Ending(window)));
}

// Shows the window and starts an engine that writes its start line and then
// runs until it is ended.
void tst_Runner::StartHangingEngine()
{
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    W->Ui.startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 1, 10000);
}

void tst_Runner::oneEngineAtATime()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    StartHangingEngine();
    if (QTest::currentTestFailed())
        return;

    // While it runs, Start is disabled and says so; a click starts nothing.
    QVERIFY(!ui.startButton->isEnabled());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Running…"));
    QVERIFY(ui.stopButton->isEnabled());
    QTest::mouseClick(ui.startButton, Qt::LeftButton);
    ui.startButton->click();
    QTest::qWait(300);
    QCOMPARE(Pids().size(), 1);
    QCOMPARE(MemoLines(window), QStringList{"Sarvo Start"});
}

// While the engine runs nothing that makes up its choice can be changed: not
// by typing, clicking or dropping. Stop and the output stay usable, and when
// the run has ended the window is as it was, its ending about the run that ran.
void tst_Runner::choiceLockedWhileRunning()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    const QString disc = Temp->filePath("disc");
    const QString other = Temp->filePath("other");
    QVERIFY(MakeDisc(disc, {"00001.mpls", "00002.mpls"}));
    QVERIFY(MakeDisc(other, {"00007.mpls"}));
    ui.sourceEdit->setText(Native(disc));
    ui.targetEdit->setText(Native(Temp->filePath("out")));
    ui.playlistList->topLevelItem(1)->setSelected(true);
    const QString commandLine = ui.commandLineEdit->text();
    const QStringList arguments = window.engineArguments();
    StartHangingEngine();
    if (QTest::currentTestFailed())
        return;

    const QList<QWidget*> locked = {ui.sourceEdit, ui.sourceBrowseButton, ui.targetEdit, ui.targetBrowseButton,
                                    ui.fullWithHeadsCheck, ui.fullStructureCheck, ui.prepareRestoreCheck,
                                    ui.playlistList, ui.clipList};
    for (const QWidget* control : locked)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(ui.stopButton->isEnabled());
    QVERIFY(ui.outputView->isEnabled());

    // A user's attempts change nothing.
    ui.sourceEdit->setFocus();
    QTest::keyClicks(ui.sourceEdit, "/x");
    QTest::mouseClick(ui.fullWithHeadsCheck, Qt::LeftButton);
    window.dropFiles({Native(other)}, ui.sourceEdit->geometry().center());
    window.dropFiles({Native(other)}, QPoint(2, 2));
    QCOMPARE(window.sourcePath(), Native(disc));
    QCOMPARE(window.targetPath(), Native(Temp->filePath("out")));
    QVERIFY(!window.fullWithHeads());
    QCOMPARE(window.playlistNames(), QStringList({"00001", "00002"}));
    QCOMPARE(ui.commandLineEdit->text(), commandLine);
    QCOMPARE(window.engineArguments(), arguments);

    ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.runner() == nullptr, 10000);
    for (const QWidget* control : locked)
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(Ending(window), StoppedWords);
    // And the window takes a new choice again.
    window.dropFiles({Native(other)}, ui.sourceEdit->geometry().center());
    QCOMPARE(window.playlistNames(), QStringList{"00007"});
}

// A new run shows no word of the last one's ending: the status line tells
// what the run now going on writes, and a text longer than the line is whole
// in its tooltip and for screen readers.
void tst_Runner::startClearsTheLastEnding()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    const QLabel* status = window.findChild<QLabel*>("statusLabel");
    QVERIFY(status);
    const QString disc = Temp->filePath("disc");
    QVERIFY(MakeDisc(disc));
    ui.sourceEdit->setText(Native(disc));
    ui.targetEdit->setText(Native(Temp->filePath("out")));
    window.resize(window.minimumSize());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!status->text().startsWith("Reading"), 10000);
    const QString estimate = status->text();
    QVERIFY(!estimate.isEmpty());

    SetScript({R"(out Sarvo Start\r\nThe target folder "/media/user/Share/A folder of a long name" cannot be made: )"
               R"(Read-only file system\r\nExit Code: 3\r\nSarvo done!\r\n)",
               "exit 3"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.runner() == nullptr && status->text().startsWith("Failed"), 10000);
    const QString ending = status->text();
    QCOMPARE(ending, Ending(window));
    // The ending is longer than the line: the whole of it is in the tooltip and the description.
    QVERIFY(status->fontMetrics().horizontalAdvance(ending) > status->contentsRect().width());
    QCOMPARE(status->toolTip(), ending);
    QCOMPARE(status->accessibleDescription(), ending);

    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    ui.startButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 1, 10000);
    // The estimate again, in place of the ending (the free space beside it
    // follows the drive, which other programs write to meanwhile).
    const auto bytesToWrite = [](const QString& text) { return text.section(QStringLiteral(", "), 0, 0); };
    QCOMPARE(bytesToWrite(status->text()), bytesToWrite(estimate));
    QVERIFY(!status->text().contains(QStringLiteral("Failed")));
    QCOMPARE(status->toolTip(), status->text());
    QCOMPARE(status->accessibleDescription(), status->text());
}

void tst_Runner::keyboardStartsAndStops_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// A focused button is pressed by Return, Enter and Space; the focus goes from
// Start to Stop while the engine runs, and back to Start when it has ended.
void tst_Runner::keyboardStartsAndStops()
{
    QFETCH(int, key);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ui.startButton->setFocus();
    QTRY_VERIFY(ui.startButton->hasFocus());
    QVERIFY(!ui.stopButton->isEnabled());

    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    QTest::keyClick(ui.startButton, Qt::Key(key));
    QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 1, 10000);
    QVERIFY(!(window.runner() == nullptr));
    QVERIFY(ui.stopButton->isEnabled());
    QVERIFY(ui.stopButton->hasFocus());

    QTest::keyClick(ui.stopButton, Qt::Key(key));
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QVERIFY(!ProcessAlive(Pids().first()));
    QCOMPARE(Ending(window), StoppedWords);
    QVERIFY(!ui.stopButton->isEnabled());
    QVERIFY(ui.startButton->hasFocus());
}

void tst_Runner::closingAsksFirst_data()
{
    QTest::addColumn<bool>("restore");  // the source is a prepared folder
    QTest::addColumn<bool>("yes");

    QTest::newRow("a restore, Yes") << true << true;
    QTest::newRow("a restore, No") << true << false;
    QTest::newRow("a copy, Yes") << false << true;
    QTest::newRow("a copy, No") << false << false;
}

void tst_Runner::closingAsksFirst()
{
    QFETCH(bool, restore);
    QFETCH(bool, yes);

    const QString source = Temp->filePath("disc");
    QVERIFY(restore ? MakePreparedDisc(source) : MakeDisc(source));
    MainWindow& window = *W->Window;
    W->Ui.targetEdit->setText("T");
    W->Ui.sourceEdit->setText(Native(source));
    W->Fake->Answer = yes;
    StartHangingEngine();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(window.close(), yes);
    QCOMPARE(W->Fake->Questions, QStringList{restore ? "A restore is running. Stop it and close?"
                                                     : "A copy is running. Stop it and close?"});
    if (yes) {
        // close() returns only when the engine has ended, and says so as Stop does.
        QVERIFY(!ProcessAlive(Pids().first()));
        QCOMPARE(Ending(window), StoppedWords);
        W.reset();
        QTest::qWait(50);  // output still on its way reaches no window
        return;
    }
    QVERIFY(window.isVisible());
    QVERIFY(ProcessAlive(Pids().first()));
    QVERIFY(!(window.runner() == nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(MemoLines(window), QStringList{"Sarvo Start"}, 10000);

    // Once the engine has ended, closing asks nothing.
    W->Ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QVERIFY(window.close());
    QCOMPARE(W->Fake->Questions.size(), 1);
}

// The engine ends by itself while the close question is open: the question
// goes, the window stays with the ending, and closing then asks nothing.
void tst_Runner::closeQuestionGoesWhenTheRunEnds()
{
    const QString source = Temp->filePath("disc");
    QVERIFY(MakeDisc(source));
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    W->Ui.targetEdit->setText(Native(Temp->filePath("out")));
    W->Ui.sourceEdit->setText(Native(source));
    SetScript({R"(out Sarvo Start\r\n)", "sleep 300", R"(out -\n\rExit Code: 0\n\rSarvo done!\r\n)", "exit 0"});
    W->Ui.startButton->click();
    QVERIFY(window.runner());
    bool ranWhileAsking = false;
    W->Fake->WhileAsking = [&] {
        QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
        ranWhileAsking = true;
    };
    QVERIFY(!window.close());
    QVERIFY(ranWhileAsking);
    QVERIFY(W->Fake->Withdrawn);
    QVERIFY(window.isVisible());
    QVERIFY2(Ending(window).startsWith("Finished (exit code 0)"), qPrintable(Ending(window)));
    // The ending, wider than the view at the window's minimum size, is read without scrolling sideways.
    window.resize(window.minimumSize());
    QTRY_COMPARE(window.size(), QSize(570, 438));
    QTRY_VERIFY(W->Ui.outputView->fontMetrics().horizontalAdvance(Ending(window)) > W->Ui.outputView->viewport()->width());
    QCOMPARE(W->Ui.outputView->horizontalScrollBar()->maximum(), 0);
    W->Fake->WhileAsking = nullptr;
    QVERIFY(window.close());
    QCOMPARE(W->Fake->Questions.size(), 1);
}

// A restore changes its source: the lists show the restored clips, and the
// ending stays in the status line while they are read again.
void tst_Runner::restoreRefreshesTheLists()
{
    const QString source = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(source));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QSignalSpy detailsShown(&window, &MainWindow::detailsShown);
    ui.sourceEdit->setText(Native(source));
    QVERIFY(detailsShown.wait(10000));
    QCOMPARE(ui.clipList->topLevelItem(0)->text(1), sizeText(6144));
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start restore"));

    // The fake writes nothing: the test does what a restore does while it runs.
    SetScript({R"(out Sarvo Start - Restore disc\r\n)", "sleep 300",
               R"(out -\n\rExit Code: 0\n\rSarvo done!\r\n)", "exit 0"});
    ui.startButton->click();
    QVERIFY(WriteTestFile(source + "/BDMV/STREAM/00001.m2ts", QByteArray(50'000, 'G')));
    QVERIFY(QFile::remove(source + "/BDMV/STREAM/restore.disc"));
    detailsShown.clear();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    const QString ending = Ending(window);
    QVERIFY2(ending.startsWith("Finished (exit code 0): restored"), qPrintable(ending));
    QTRY_VERIFY_WITH_TIMEOUT(detailsShown.count() > 0, 10000);
    QCOMPARE(ui.clipList->topLevelItem(0)->text(1), sizeText(50'000));
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    const auto* statusLabel = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QCOMPARE(statusLabel->text(), ending);
    // A change of the choice brings back what Start would write.
    ui.targetEdit->setText(Native(Temp->filePath("out")));
    QVERIFY(statusLabel->text().endsWith(" to write") || statusLabel->text().contains(" to write, "));
}

void tst_Runner::stopWhileOutputFloods()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    SetScript({"pid", "flood"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.outputView->blockCount() > 100, 10000);

    ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QVERIFY(!ProcessAlive(Pids().first()));
    // Nothing read after the stop is shown.
    const QString shown = ui.outputView->toPlainText();
    QTest::qWait(100);
    QCOMPARE(ui.outputView->toPlainText(), shown);
    QVERIFY(ui.startButton->isEnabled());
}

void tst_Runner::newestOutputStaysInView()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList script;
    for (int i = 1; i <= 60; ++i)
        script << QStringLiteral(R"(out line %1\r\n)").arg(i);
    script << "sleep 400";
    for (int i = 61; i <= 120; ++i)
        script << QStringLiteral(R"(out line %1\r\n)").arg(i);
    script << "sleep 400" << R"(out last\r\n)";
    SetScript(script);

    QScrollBar* scroll = ui.outputView->verticalScrollBar();
    ui.startButton->click();
    // The first sixty lines arrive: the view follows them to the newest.
    QTRY_COMPARE_WITH_TIMEOUT(ui.outputView->blockCount(), 60, 10000);
    QVERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), scroll->maximum());

    // The user scrolls up to read: later output leaves the view where it is.
    scroll->setValue(5);
    QTRY_COMPARE_WITH_TIMEOUT(ui.outputView->blockCount(), 120, 10000);
    QCOMPARE(scroll->value(), 5);

    // Back at the bottom, the view follows again.
    scroll->setValue(scroll->maximum());
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(ui.outputView->blockCount(), 122);  // and the window's words on the ending
    QCOMPARE(scroll->value(), scroll->maximum());
    QCOMPARE(EngineLines(window).constLast(), QStringLiteral("last"));
}

void tst_Runner::closingWhileOutputFlows()
{
    // Output keeps arriving while the window closes: closing ends the
    // engine at once all the same.
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SetScript({"pid", "flood"});
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ui.outputView->toPlainText().isEmpty(), 10000);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(window.close());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(W->Fake->Questions.size(), 1);
    QCOMPARE(Pids().size(), 1);
    QVERIFY(!ProcessAlive(Pids().first()));
}

void tst_Runner::progressBarTitleAndTimeLeft_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("permille");
    QTest::addColumn<QStringList>("shown");

    // The machine lines give the bar; the user sees the engine's own text.
    QTest::newRow("copy: machine lines")
        << false
        << QStringList{R"(out Sarvo Start\r\n)", "progress 0 1000", "sleep 1100", "progress 420 1000", "hang"}
        << 420 << QStringList{"Sarvo Start"};
    QTest::newRow("restore: the total percentage")
        << true
        << QStringList{R"(out Sarvo Start - Restore disc\r\n)", "sleep 1100",
                       R"(out Total-Progress: 12.5% <> File-Progress: 40.0%\r\n)", "hang"}
        << 125 << QStringList{"Sarvo Start - Restore disc", "Total-Progress: 12.5% <> File-Progress: 40.0%"};
}

void tst_Runner::progressBarTitleAndTimeLeft()
{
    QFETCH(bool, prepared);
    QFETCH(QStringList, script);
    QFETCH(int, permille);
    QFETCH(QStringList, shown);

    const QString source = Temp->filePath("disc");
    QVERIFY(prepared ? MakePreparedDisc(source) : MakeDisc(source));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText(Temp->filePath("out"));
    ui.sourceEdit->setText(Native(source));
    const QProgressBar* bar = window.findChild<QProgressBar*>("progressBar");
    QVERIFY(bar);
    QVERIFY(bar->isHidden());

    SetScript(script);
    ui.startButton->click();
    QVERIFY(!bar->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), permille, 10000);
    QCOMPARE(window.windowTitle(), QStringLiteral("%1% - SarvoGUI").arg(permille / 10));
    // More than a second has passed: the bar tells the time left.
    QVERIFY2(QRegularExpression(R"(^%p% - \d+:\d\d left$)").match(bar->format()).hasMatch(), qPrintable(bar->format()));
    QCOMPARE(MemoLines(window), shown);

    ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(window.windowTitle(), QStringLiteral("SarvoGUI"));
    QVERIFY(bar->isHidden());
}

// A run bigger than the free space asks first; "No" starts nothing. A
// restore on a file system that shares extents never asks.
void tst_Runner::freeSpaceQuestion_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("sharesExtents");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("started");

    QTest::newRow("room enough") << false << qint64(6144) << false << false << false << true;
    QTest::newRow("too small, no") << false << qint64(6143) << false << false << true << false;
    QTest::newRow("too small, yes") << false << qint64(6143) << false << true << true << true;
    QTest::newRow("unknown free space") << false << qint64(-1) << false << false << false << true;
    QTest::newRow("restore, too small") << true << qint64(999) << false << false << true << false;
    QTest::newRow("restore on shared extents") << true << qint64(999) << true << false << false << true;
}

void tst_Runner::freeSpaceQuestion()
{
    QFETCH(bool, prepared);
    QFETCH(qint64, available);
    QFETCH(bool, sharesExtents);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, started);

    const QString source = Temp->filePath("disc");
    QVERIFY(MakeDisc(source));  // one clip of 6,144 bytes
    if (prepared)
        QVERIFY(WriteTestFile(QDir(source).filePath("BDMV/STREAM/restore.disc"), "1000\r\n00001 1 1000\r\n"));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.setDriveSpaceSource([=](const QString&) { return DriveSpace{available, sharesExtents}; });
    W->Fake->Answer = answer;
    QSignalSpy shown(&window, &MainWindow::detailsShown);
    ui.targetEdit->setText(Temp->filePath("out"));
    ui.sourceEdit->setText(Native(source));
    QVERIFY(shown.wait(10000));
    if (prepared && sharesExtents)
        QVERIFY2(window.statusText().startsWith("Restore: up to "), qPrintable(window.statusText()));

    SetScript({"out started"});
    ui.startButton->click();
    QCOMPARE(!W->Fake->Questions.isEmpty(), asked);
    if (asked) {
        QCOMPARE(W->Fake->Questions.size(), 1);
        QVERIFY2(W->Fake->Questions.at(0).endsWith("Start anyway?"), qPrintable(W->Fake->Questions.at(0)));
    }
    QCOMPARE(window.runner() != nullptr, started);
    QTRY_VERIFY_WITH_TIMEOUT((window.runner() == nullptr), 10000);
    QCOMPARE(started ? EngineLines(window) : MemoLines(window), started ? QStringList{"started"} : QStringList{});
}

QTEST_MAIN(tst_Runner)
#include "tst_runner.moc"
