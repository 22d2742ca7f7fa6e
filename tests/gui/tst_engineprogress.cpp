// Reading how far a run is from the engine's output, and taking the
// front-end's progress lines out of what the user sees.
#include "EngineProgress.h"

#include <QtTest>

#include <optional>

class tst_EngineProgress : public QObject {
    Q_OBJECT
private slots:
    void machineLinesTakenOut_data();
    void machineLinesTakenOut();
    void restorePercentage();
    void timeLeft_data();
    void timeLeft();
};

void tst_EngineProgress::machineLinesTakenOut_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<double>("fraction");  // -1: none known

    const QByteArray line = QByteArray::fromStdString(sv::output::FormatMachineProgress({420, 1000})) + "\r\n";
    QTest::newRow("copy") << "Sarvo Start\r\n#progress 0 1000\r\n" + line + "\n\rExit Code: 0\n\rSarvo done!\r\n"
                          << QByteArray("Sarvo Start\r\n\n\rExit Code: 0\n\rSarvo done!\r\n") << 0.42;
    QTest::newRow("restore: bytes before the percentage")
        << "Sarvo Start - Restore disc\r\nTotal-Progress: 12.5% <> File-Progress: 40.0%\r\n" + line
        << QByteArray("Sarvo Start - Restore disc\r\nTotal-Progress: 12.5% <> File-Progress: 40.0%\r\n") << 0.42;
    QTest::newRow("a hash line that is no progress line stays")
        << QByteArray("#progress 5 4\r\n#prog\r\n#\r\n# x\r\n") << QByteArray("#progress 5 4\r\n#prog\r\n#\r\n# x\r\n")
        << -1.0;
    QTest::newRow("only at a line's start") << QByteArray("a #progress 1 2\r\n") << QByteArray("a #progress 1 2\r\n")
                                            << -1.0;
    QTest::newRow("ticks pass at once") << QByteArray("Sarvo Start\r\n---") << QByteArray("Sarvo Start\r\n---")
                                        << -1.0;
    QTest::newRow("nothing done of nothing is all") << QByteArray("#progress 0 0\r\n") << QByteArray() << 1.0;
}

// Whole, and split into reads at every byte: the same text is shown.
void tst_EngineProgress::machineLinesTakenOut()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, shown);
    QFETCH(double, fraction);
    for (qsizetype cut = 0; cut <= output.size(); ++cut) {
        EngineProgress progress;
        QByteArray text = progress.take(output.left(cut));
        text += progress.take(output.mid(cut));
        QCOMPARE(text, shown);
        QCOMPARE(progress.fraction().value_or(-1.0), fraction);
    }
    // One byte at a time.
    EngineProgress progress;
    QByteArray text;
    for (const char c : output)
        text += progress.take(QByteArray(1, c));
    QCOMPARE(text, shown);
}

void tst_EngineProgress::restorePercentage()
{
    EngineProgress progress;
    QVERIFY(!progress.fraction());
    progress.take("Sarvo Start - Restore disc\r\nTotal-Progress: 12.5% <> File-Progress: 40.0%\r\n");
    QCOMPARE(*progress.fraction(), 0.125);
    progress.take("Total-Progress: 100% <> File-Progress: 100%");  // the line has not ended yet
    QCOMPARE(*progress.fraction(), 0.125);
    progress.take("\r\n");
    QCOMPARE(*progress.fraction(), 1.0);
    progress.take("Total-Progress: 250% <> x\r\n");  // not a share of the whole: ignored
    QCOMPARE(*progress.fraction(), 1.0);
}

void tst_EngineProgress::timeLeft_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("left");
    QTest::newRow("too early") << 0.5 << qint64(999) << "";
    QTest::newRow("nothing done") << 0.0 << qint64(60'000) << "";
    QTest::newRow("half way") << 0.5 << qint64(90'000) << "1:30";
    QTest::newRow("a quarter in an hour") << 0.25 << qint64(3'600'000) << "3:00:00";
    QTest::newRow("done") << 1.0 << qint64(5'000) << "0:00";
}

void tst_EngineProgress::timeLeft()
{
    QFETCH(double, fraction);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, left);
    QCOMPARE(EngineProgress::timeLeft(fraction, elapsedMs), left);
}

QTEST_MAIN(tst_EngineProgress)
#include "tst_engineprogress.moc"
