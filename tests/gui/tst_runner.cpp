// The engine runner: starting the engine, showing its output, Stop, and
// closing the window while an engine runs. A scripted fake stands in for the
// engine.
#include "GuiTestSupport.h"
#include "SV_Thread.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cerrno>

#include <signal.h>

namespace {

// The fake's script: one step per line (see fake_engine.cpp).
void SetScript(const QStringList& steps)
{
    qputenv("SARVO_FAKE_SCRIPT", steps.join('\n').toUtf8());
}

bool ProcessAlive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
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
    void engineThatCannotStart();
    void engineLookup();
    void stopEndsRunningEngine();
    void stopBeforeAnyOutput();
    void stopAfterTheEngineEnded();
    void closingStopsEveryEngine();
    void closingWhileOutputFlows();

private:
    QList<qint64> Pids() const;

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
};

void tst_Runner::init()
{
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
    qputenv("SARVO_FAKE_PIDS", Temp->filePath("pids").toLocal8Bit());
    W = std::make_unique<TestWindow>();
    W->Frm->EngineProgram = QStringLiteral(SARVO_FAKE_ENGINE);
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

    const QString report = R"(out \n\rExit Code: 0\n\rSarvo done!\r\n)";
    QTest::newRow("share copy in pieces")
        << false
        << QStringList{R"(out Sarvo Start - Full structure\r\n)", "sleep 40", "out -", "sleep 40", "out -",
                       "sleep 40", report}
        << QStringList{"Sarvo Start - Full structure", "--", "Exit Code: 0", "Sarvo done!"};
    QTest::newRow("engine that ends at once is drained")
        << false << QStringList{R"(out Sarvo Start\r\n-)", report, "exit 0"}
        << QStringList{"Sarvo Start", "-", "Exit Code: 0", "Sarvo done!"};
    QTest::newRow("standard error in the same stream")
        << false << QStringList{R"(out one\r\n)", "sleep 30", R"(err two\r\n)", "sleep 30", R"(out three\r\n)"}
        << QStringList{"one", "two", "three"};
    QTest::newRow("failing engine: output shown all the same")
        << false << QStringList{R"(out \n\rExit Code: 9\n\rSarvo done!\r\n)", "exit 9"}
        << QStringList{"Exit Code: 9", "Sarvo done!"};
    QTest::newRow("restore progress condensed")
        << true
        << QStringList{R"(out Sarvo Start - Restore disc\r\n)", "sleep 40",
                       R"(out Total-Progress: 12.5% <> File-Progress: 40.0%\r\n)", "sleep 40",
                       R"(out Total-Progress: 50.0% <> File-Progress: 100%\r\n)", "sleep 40",
                       R"(out Total-Progress: 100% <> File-Progress: 100%\r\n)", report}
        << QStringList{"Sarvo Start - Restore disc", "Total-Progress: 100% <> File-Progress: 100%",
                       "Exit Code: 0", "Sarvo done!"};
}

void tst_Runner::output()
{
    QFETCH(bool, prepared);
    QFETCH(QStringList, script);
    QFETCH(QStringList, shown);

    const QString source = Temp->filePath("disc");
    QVERIFY(prepared ? MakePreparedDisc(source) : MakeDisc(source));
    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText(Temp->filePath("out"));
    frm.LaE_Src->setText(Native(source));
    QCOMPARE(frm.RestoreMode, prepared);
    frm.Mem_Output->setPlainText("from before");

    SetScript(script);
    frm.BiB_Start->click();
    QVERIFY(!frm.Runner.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);  // it freed itself
    QCOMPARE(MemoLines(frm), shown);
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

    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText(target);
    frm.LaE_Src->setText(source);  // no disc: refused, but still what Start runs with
    QCOMPARE(frm.SourcePath, source);

    SetScript({"args"});
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    QCOMPARE(MemoLines(frm), args);
    QCOMPARE(frm.EngineArgs, QStringList({"-t", target, source}));
}

void tst_Runner::engineThatCannotStart()
{
    TFrm_SV& frm = *W->Frm;
    frm.EngineProgram = Temp->filePath("no-such-engine");
    frm.Mem_Output->setPlainText("from before");
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    QVERIFY(frm.Mem_Output->toPlainText().isEmpty());
}

// A bare name is looked for beside the GUI first, then on the search path.
void tst_Runner::engineLookup()
{
    const QString onPath = Temp->filePath("bin");
    QVERIFY(QDir().mkpath(onPath));
    const QString fakeName = QFileInfo(QStringLiteral(SARVO_FAKE_ENGINE)).fileName();
    for (const QString& name : {fakeName, QStringLiteral("only-on-path")}) {
        QFile script(onPath + "/" + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho from the search path\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(onPath) + ":" + path);
    SetScript({R"(out from beside\r\n)"});

    TFrm_SV& frm = *W->Frm;
    frm.EngineProgram = fakeName;  // the fake lies beside this test program
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    QCOMPARE(MemoLines(frm), QStringList{"from beside"});

    frm.EngineProgram = QStringLiteral("only-on-path");
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    qputenv("PATH", path);
    QCOMPARE(MemoLines(frm), QStringList{"from the search path"});
}

void tst_Runner::stopEndsRunningEngine()
{
    TFrm_SV& frm = *W->Frm;
    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    frm.BiB_Start->click();
    QTRY_COMPARE_WITH_TIMEOUT(MemoLines(frm), QStringList{"Sarvo Start"}, 10000);
    QCOMPARE(Pids().size(), 1);
    QVERIFY(ProcessAlive(Pids().first()));

    frm.BiB_Stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    QVERIFY(!ProcessAlive(Pids().first()));
    QCOMPARE(MemoLines(frm), QStringList{"Sarvo Start"});  // the memo keeps what was shown
}

void tst_Runner::stopBeforeAnyOutput()
{
    TFrm_SV& frm = *W->Frm;
    SetScript({"pid", "sleep 300", R"(out late\r\n)", "hang"});
    frm.BiB_Start->click();
    frm.BiB_Stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    QVERIFY(frm.Mem_Output->toPlainText().isEmpty());
    for (qint64 pid : Pids())
        QVERIFY(!ProcessAlive(pid));
}

void tst_Runner::stopAfterTheEngineEnded()
{
    TFrm_SV& frm = *W->Frm;
    SetScript({R"(out done\r\n)"});
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(frm.Runner.isNull(), 10000);
    frm.BiB_Stop->click();
    QCOMPARE(MemoLines(frm), QStringList{"done"});
}

void tst_Runner::closingStopsEveryEngine()
{
    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    SetScript({"pid", R"(out Sarvo Start\r\n)", "hang"});
    frm.BiB_Start->click();
    QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 1, 10000);
    const QPointer<TSVThread> first = frm.Runner;
    frm.BiB_Start->click();  // a second run while the first goes on
    QTRY_COMPARE_WITH_TIMEOUT(Pids().size(), 2, 10000);
    const QPointer<TSVThread> second = frm.Runner;
    QVERIFY(first && second && first != second);

    QVERIFY(frm.close());
    // close() returns only when both engines have ended.
    for (const QPointer<TSVThread>& runner : {first, second})
        QVERIFY(!runner || runner->isFinished());
    for (qint64 pid : Pids())
        QVERIFY(!ProcessAlive(pid));
    W.reset();
    QTest::qWait(50);  // output still on its way reaches no window
}

void tst_Runner::closingWhileOutputFlows()
{
    // The runner hands each read to the GUI thread and waits for it, while
    // closing makes the GUI thread wait for the runner: this must not lock up.
    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    SetScript({"pid", "flood"});
    frm.BiB_Start->click();
    QTRY_VERIFY_WITH_TIMEOUT(!frm.Mem_Output->toPlainText().isEmpty(), 10000);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(frm.close());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(Pids().size(), 1);
    QVERIFY(!ProcessAlive(Pids().first()));
}

QTEST_MAIN(tst_Runner)
#include "tst_runner.moc"
