// How engine output becomes the lines of the output memo.
#include "OutputLines.h"

#include <QtTest>

using Bytes = QList<QByteArray>;

// Feeds engine output to OutputLines in pieces, as the reads of a run deliver it, and compares the
// resulting lines with those expected. The split rows fix how CR, LF and CR LF break text; the
// show rows fix which lines stay outside restore mode and within it. Two further tests hold the
// display to the whole output: a character cut between reads must decode, and no choice of cuts
// may change the lines.
class tst_OutputLines : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void show_data();
    void show();
    void displayDecodesWholeOutput();
    void anyCutOfTheOutputShowsTheSameLines();
};

void tst_OutputLines::split_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Bytes>("lines");

    QTest::newRow("empty") << QByteArray() << Bytes{};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << Bytes{"a", "b"};
    QTest::newRow("lone CR and lone LF") << QByteArray("a\rb\nc") << Bytes{"a", "b", "c"};
    // CR LF is one break but LF CR is two: the LF ends "a" and the CR then ends an empty line. The
    // engine's report puts LF CR before its lines, so empty lines arise around it that the show
    // rows expect to be gone.
    QTest::newRow("LF CR makes an empty line") << QByteArray("a\n\rb") << Bytes{"a", "", "b"};
    QTest::newRow("final break adds no line") << QByteArray("a\r\n") << Bytes{"a"};
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n") << Bytes{"", ""};
    QTest::newRow("CR at the very end") << QByteArray("a\r") << Bytes{"a"};
}

// The round trip also covers the empty cases: the list {"", ""} must come back as two lines, and
// the empty list as none.
void tst_OutputLines::split()
{
    QFETCH(QByteArray, text);
    QFETCH(Bytes, lines);
    QCOMPARE(OutputLines::splitLines(text), lines);
    // Joining and splitting again gives the same lines.
    QCOMPARE(OutputLines::splitLines(OutputLines::joinLines(lines)), lines);
}

void tst_OutputLines::show_data()
{
    QTest::addColumn<bool>("restoreMode");
    QTest::addColumn<Bytes>("reads");
    QTest::addColumn<Bytes>("shown");

    const QByteArray report = "\n\rExit Code: 0\n\rSarvo done!\r\n";

    // Share copy and restore preparation: rebuilt from all output each time.
    QTest::newRow("share copy with ticks")
        << false << Bytes{"Sarvo Start - Full structure\r\n", "-", "-", report}
        << Bytes{"Sarvo Start - Full structure", "--", "Exit Code: 0", "Sarvo done!"};
    // "Sarvo St" and "art" belong to one line, so the line left open by the first read has to be
    // taken up again by the second.
    QTest::newRow("line split between reads shows whole")
        << false << Bytes{"Sarvo St", "art\r\n-", "-", report}
        << Bytes{"Sarvo Start", "--", "Exit Code: 0", "Sarvo done!"};
    QTest::newRow("progress lines are not condensed")
        << false << Bytes{"start\r\n", "a 1%\r\n", "b 2%\r\n"} << Bytes{"start", "a 1%", "b 2%"};
    QTest::newRow("empty first line removed") << false << Bytes{"\r\nx\r\n"} << Bytes{"x"};

    // Restore: only the start line and the newest progress line stay.
    const QByteArray start = "Sarvo Start - Restore disc\r\n";
    QTest::newRow("newest progress line kept")
        << true
        << Bytes{start, "Total-Progress: 12.5% <> File-Progress: 40.0%\r\n",
                 "Total-Progress: 25.0% <> File-Progress: 80.0%\r\n"}
        << Bytes{"Sarvo Start - Restore disc", "Total-Progress: 25.0% <> File-Progress: 80.0%"};
    QTest::newRow("report after the last progress line")
        << true
        << Bytes{start, "Total-Progress: 50.0% <> File-Progress: 50.0%\r\n",
                 "Total-Progress: 100% <> File-Progress: 100%\r\n" + report}
        << Bytes{"Sarvo Start - Restore disc", "Total-Progress: 100% <> File-Progress: 100%",
                 "Exit Code: 0", "Sarvo done!"};
    QTest::newRow("progress lines in one read")
        << true << Bytes{start + "T: 1% <> F: 2%\r\nT: 3% <> F: 4%\r\n"}
        << Bytes{"Sarvo Start - Restore disc", "T: 3% <> F: 4%"};
    QTest::newRow("no progress yet: only empty lines go")
        << true << Bytes{start, "\n\rExit Code: 4\n\rSarvo done!\r\n"}
        << Bytes{"Sarvo Start - Restore disc", "Exit Code: 4", "Sarvo done!"};
    // A percent sign at index 0 does not count, so "old 1%" stays the newest progress line and
    // "%x" is kept as a line after it.
    QTest::newRow("percent as first character is no progress")
        << true << Bytes{"s\r\n", "old 1%\r\n", "%x\r\n"} << Bytes{"s", "old 1%", "%x"};
    QTest::newRow("lines between first line and progress go")
        << true << Bytes{"s\r\n", "old 1%\r\nnote\r\n", "new 2%\r\n", "tail\r\n"}
        << Bytes{"s", "new 2%", "tail"};
    // In restore mode each read is split on its own, so "abc" and "def" stay apart; the same cut
    // outside restore mode gives one line.
    QTest::newRow("line split between reads shows as two lines")
        << true << Bytes{"s\r\n", "abc", "def\r\n"} << Bytes{"s", "abc", "def"};
    QTest::newRow("split progress line: the part with the percent stays")
        << true << Bytes{"s\r\n", "Total-Progress: 1", "2.5% <> File-Progress: 40.0%\r\n"}
        << Bytes{"s", "2.5% <> File-Progress: 40.0%"};
    QTest::newRow("empty first line stays") << true << Bytes{"\r\n", "x\r\n"} << Bytes{"", "x"};
    QTest::newRow("line 0 is never taken as progress")
        << true << Bytes{"a 5%\r\n", "b\r\n"} << Bytes{"a 5%", "b"};
}

void tst_OutputLines::show()
{
    QFETCH(bool, restoreMode);
    QFETCH(Bytes, reads);
    QFETCH(Bytes, shown);

    OutputLines view;
    QByteArray all;
    for (const QByteArray& read : reads) {
        // show takes the new piece and everything up to and including it, so the piece must be
        // added before the call.
        all += read;
        view.show(restoreMode, read, all);
    }
    QCOMPARE(view.lines(), shown);
    QCOMPARE(view.displayText(), QString::fromUtf8(shown.join('\n')));
}

void tst_OutputLines::displayDecodesWholeOutput()
{
    // "é" is cut between two reads; the whole output is decoded at once.
    OutputLines view;
    // In UTF-8, "é" is the two bytes C3 A9. Decoding each read alone would turn both halves into
    // replacement characters.
    const QByteArray first = "caf\xc3";
    const QByteArray second = "\xa9\r\n";
    view.show(false, first, first);
    view.show(false, second, first + second);
    QCOMPARE(view.displayText(), QStringLiteral("caf\u00e9"));
}

void tst_OutputLines::anyCutOfTheOutputShowsTheSameLines()
{
    // Outside restore mode only the open last line is split again at a read;
    // wherever the reads cut the output, the lines are those of the whole.
    const QByteArray output = "Sarvo Start - Full structure\r\n---\r\n\n\r\rx\n\r\nExit Code: 0\n\rSarvo done!\r\n";
    const QList<QByteArray> whole = [&] {
        QList<QByteArray> lines = OutputLines::splitLines(output);
        lines.removeAll(QByteArray());
        return lines;
    }();
    // Both positions run from 0 to the end and may coincide, so empty reads are covered too: with
    // first = second = 0 the first two reads are empty and the third holds the whole output.
    for (qsizetype first = 0; first <= output.size(); ++first) {
        for (qsizetype second = first; second <= output.size(); ++second) {
            OutputLines view;
            for (const auto& [from, to] : {std::pair{qsizetype(0), first}, std::pair{first, second},
                                           std::pair{second, output.size()}})
                view.show(false, output.mid(from, to - from), output.left(to));
            QVERIFY2(view.lines() == whole, qPrintable(QStringLiteral("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

// No application object is needed: the tests handle only bytes and strings and run no event loop.
QTEST_APPLESS_MAIN(tst_OutputLines)
#include "tst_outputlines.moc"
