// The window's words for each ending of an engine run, and what they are
// made of: the meaning of each exit code, the engine's error text, where a
// copy went and its size. No window needed.
#include "GuiTestSupport.h"
#include "DiscScan.h"
#include "RunEnding.h"
#include "rules/EngineOutput.h"
#include "SizeText.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks, row by row, how the raw output and exit code of an engine run become the words a user
// reads. One group of tests feeds byte output to the parsers for the final report, the error text
// and the notes; another fills a RunEnding by hand and compares the sentence it builds from such
// parts. The rest cover the folder a copy lands in, the bytes counted there and how a byte count
// is written. Expected strings are compared whole, so a change of wording, separator or rounding
// in the tested code has to be made here too.
Q_DECLARE_METATYPE(RunEnding::Kind)

class tst_RunEnding : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data: the data slot fills the
    // table, then the test slot runs once per row. Slots without such a partner run once.
    void text_data();
    void text();
    void finalReport_data();
    void finalReport();
    void errorText_data();
    void errorText();
    void notes_data();
    void notes();
    void textWithNotes();
    void theEnginesReport();
    void folder_data();
    void folder();
    void size();
    void sizes_data();
    void sizes();
};

// Each row gives the kind of ending, the exit code, the restore flag, the size and the engine's
// text, followed by the full sentence expected. The folder is not a column: text() sets the same
// one for all rows, and only the sentences for exit code 0 quote it.
void tst_RunEnding::text_data()
{
    // A column of this type needs the Q_DECLARE_METATYPE above, as Qt Test stores cells by their
    // meta type and QFETCH reads them back by name and type.
    QTest::addColumn<RunEnding::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<qint64>("size");  // -1: unknown
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("words");

    using K = RunEnding::Kind;
    // Shared by three rows: a stop by the user and the engine's own stop, in either form of its
    // code, must read the same, down to the "-1" shown.
    const QString stopped = "Stopped: the files are left as far as they got; run the same again to complete them "
                            "(exit code -1)";
    // The size part is built with sizeText() itself, so the row holds under either unit system and
    // any locale; the exact digits are checked in sizes().
    QTest::newRow("0, a copy") << K::Exited << 0 << false << qint64(245'312'000) << ""
                               << "Finished (exit code 0): a copy of " + sizeText(245'312'000) + R"( in "/srv/share/Movie")";
    QTest::newRow("0, a restore") << K::Exited << 0 << true << qint64(3'000'000'000) << ""
                                  << "Finished (exit code 0): restored: " + sizeText(3'000'000'000) + R"( in "/srv/share/Movie")";
    // Without a size the sentence changes form, "the copy is in" instead of "a copy of ... in", so
    // that no empty or zero size is shown.
    QTest::newRow("0, size unknown") << K::Exited << 0 << false << qint64(-1) << ""
                                     << R"(Finished (exit code 0): the copy is in "/srv/share/Movie")";
    QTest::newRow("0, a restore, size unknown") << K::Exited << 0 << true << qint64(-1) << ""
                                                << R"(Finished (exit code 0): restored in "/srv/share/Movie")";
    QTest::newRow("1") << K::Exited << 1 << false << qint64(-1) << "" << "Failed (exit code 1): no source folder (nor a disc image file)";
    QTest::newRow("2") << K::Exited << 2 << false << qint64(-1) << ""
                       << "Failed (exit code 2): no disc structure found (BDMV with CLIPINF, PLAYLIST and STREAM)";
    QTest::newRow("3") << K::Exited << 3 << false << qint64(-1) << ""
                       << "Failed (exit code 3): no usable target folder (it could not be created, or it is the source, a link or in use)";
    QTest::newRow("4") << K::Exited << 4 << true << qint64(-1) << ""
                       << "Failed (exit code 4): no restore.disc in the folder to restore (or a disc image given to -R)";
    QTest::newRow("9") << K::Exited << 9 << false << qint64(-1) << "" << "Failed (exit code 9): wrong parameters";
    // For 99 the engine's text stands between the meaning of the code and the closing words on the
    // files left behind; the next row shows that the colon goes away with the text.
    QTest::newRow("99 with the engine's text")
        << K::Exited << 99 << false << qint64(-1) << R"(Unable to flush file "/t/BDMV/index.bdmv")"
        << R"(Failed (exit code 99): a copy or restore failed: Unable to flush file "/t/BDMV/index.bdmv"; )"
           "the files are left as far as they got";
    QTest::newRow("99 without text") << K::Exited << 99 << false << qint64(-1) << ""
                                     << "Failed (exit code 99): a copy or restore failed; the files are left as far as they got";
    // The engine's text is appended for other failure codes as well, but here without the words on
    // files left as far as they got, which belong to 99.
    QTest::newRow("3 with the engine's text") << K::Exited << 3 << false << qint64(-1) << "Access denied"
                                              << "Failed (exit code 3): no usable target folder (it could not be created, "
                                                 "or it is the source, a link or in use): Access denied";
    // A code with no known meaning still has to give a full sentence with its number, not an empty
    // reason.
    QTest::newRow("undocumented code") << K::Exited << 5 << false << qint64(-1) << ""
                                       << "Failed (exit code 5): an exit code the engine does not document";
    // The exit code is 0 here on purpose: the kind must win over the code, or a stopped run would
    // be reported as finished.
    QTest::newRow("stopped by the user") << K::Stopped << 0 << true << qint64(-1) << "" << stopped;
    QTest::newRow("the engine's own stop, -1") << K::Exited << -1 << false << qint64(-1) << "" << stopped;
    // A Linux process hands on only the low 8 bits of its exit status, so -1 arrives as 255. The
    // sentence must still say -1.
    QTest::newRow("the engine's own stop on Linux, 255") << K::Exited << 255 << false << qint64(-1) << "" << stopped;
    // As with a stop, the 0 must not count as success, and no exit code is shown, since a crashed
    // process has none of its own to report.
    QTest::newRow("crashed") << K::Crashed << 0 << false << qint64(-1) << ""
                             << "Failed: the engine ended abnormally, without its report; the files are left as far as "
                                "they got";
    QTest::newRow("not started") << K::NotStarted << 0 << false << qint64(-1) << ""
                                 << "Not started: the engine could not be started; nothing was written";
}

void tst_RunEnding::text()
{
    QFETCH(RunEnding::Kind, kind);
    QFETCH(int, exitCode);
    QFETCH(bool, restore);
    QFETCH(qint64, size);
    QFETCH(QString, errorText);
    QFETCH(QString, words);

    RunEnding ending;
    ending.kind = kind;
    ending.exitCode = exitCode;
    ending.restore = restore;
    ending.folder = "/srv/share/Movie";
    // A negative size leaves the field as constructed, which stands for unknown. Zero would be
    // stored, as an empty copy has a known size.
    if (size >= 0)
        ending.size = size;
    ending.errorText = errorText;
    QCOMPARE(ending.text(), words);
}

void tst_RunEnding::finalReport_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("report");

    // The report's lines open with \n\r while the other lines end in \r\n. The samples keep this
    // odd order because the parsers have to find the report in just these bytes.
    QTest::newRow("a copy") << QByteArray("Sarvo Start\r\n---\n\rExit Code: 0\n\rSarvo done!\r\n") << true;
    QTest::newRow("a failure") << QByteArray("\n\rExit Code: 3\n\rSarvo done!\r\n") << true;
    // The start line and the ticks alone are no report, which is how output that broke off is told
    // from output that ran to its end.
    QTest::newRow("ended while copying") << QByteArray("Sarvo Start\r\n---") << false;
    QTest::newRow("ended while restoring")
        << QByteArray("Sarvo Start - Restore disc\r\nTotal-Progress: 27.9% <> File-Progress: 27.9%\r\n") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void tst_RunEnding::finalReport()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, report);
    QCOMPARE(hasFinalReport(output), report);
}

// Rows for engineErrorText(): the text starts after the "Error Text:" line and ends before the
// done line, neither of which may show up in the result.
void tst_RunEnding::errorText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("text");

    QTest::newRow("no error text") << QByteArray("Sarvo Start\r\n---\n\rExit Code: 0\n\rSarvo done!\r\n") << "";
    QTest::newRow("one line") << QByteArray("Sarvo Start\r\n-\n\rExit Code: 99\r\nError Text:\r\nStream write error"
                                            "\n\rSarvo done!\r\n")
                              << "Stream write error";
    // Line breaks inside the error text become "; ", so that it fits into the one-line sentence of
    // the ending.
    QTest::newRow("two lines") << QByteArray("Sarvo Start\r\n\n\rExit Code: 99\r\nError Text:\r\nStream read error\r\n"
                                             "Unable to open \"/d/BDMV/STREAM/00001.m2ts\"\n\rSarvo done!\r\n")
                               << "Stream read error; Unable to open \"/d/BDMV/STREAM/00001.m2ts\"";
    // Output that stops in the middle of the text still yields what had arrived, rather than
    // nothing.
    QTest::newRow("cut before the done line") << QByteArray("\n\rExit Code: 99\r\nError Text:\r\nStream read") << "Stream read";
    // The label counts only at the start of a line; otherwise a file name or message containing it
    // would be taken for an error.
    QTest::newRow("a label inside a line is no label") << QByteArray("copying Error Text: x\r\n\n\rExit Code: 0\r\n") << "";
}

void tst_RunEnding::errorText()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, text);
    QCOMPARE(engineErrorText(output), text);
}

void tst_RunEnding::notes_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("notes");

    // The error text in this report must never turn up among the expected notes: notes are taken
    // from what comes before the report, and engineErrorText() covers the rest.
    const QByteArray report = "\n\rExit Code: 99\r\nError Text:\r\nStream write error\n\rSarvo done!\r\n";
    const QByteArray fact = "Stream write error: \"/t/BDMV/STREAM/00001.m2ts\": No space left on device\r\n";
    // Start and progress lines are the engine's routine output and are left out, so this run has
    // no notes at all.
    QTest::newRow("none") << QByteArray("Sarvo Start\r\n#progress 5 9\r\n") + report << QStringList();
    QTest::newRow("after progress lines")
        << QByteArray("Sarvo Start\r\n#progress 5 9\r\n") + fact + report
        << QStringList{R"(Stream write error: "/t/BDMV/STREAM/00001.m2ts": No space left on device)"};
    // The notes keep the order in which the engine wrote them, and a start line with a suffix such
    // as "- Full structure" is still a start line.
    QTest::newRow("two, after the start line")
        << QByteArray("Sarvo Start - Full structure\r\nKept files of the target that differ from the source's: "
                      "\"/t/BDMV/PLAYLIST/00001.mpls\"\r\n") + fact + "\n\rExit Code: 0\n\rSarvo done!\r\n"
        << QStringList{R"(Kept files of the target that differ from the source's: "/t/BDMV/PLAYLIST/00001.mpls")",
                       R"(Stream write error: "/t/BDMV/STREAM/00001.m2ts": No space left on device)"};
    QTest::newRow("after a restore's progress")
        << QByteArray("Sarvo Start - Restore disc\r\nTotal-Progress: 27.9% <> File-Progress: 27.9%\r\n") + fact + report
        << QStringList{R"(Stream write error: "/t/BDMV/STREAM/00001.m2ts": No space left on device)"};
    // Ticks are written without a line break, so a message can follow them on the same line. The
    // leading "---" has to be cut off while the message stays whole.
    QTest::newRow("run into a row of ticks") << QByteArray("Sarvo Start\r\n---") + fact + report
                                             << QStringList{R"(Stream write error: "/t/BDMV/STREAM/00001.m2ts": No space left on device)"};
    QTest::newRow("ticks alone are no note") << QByteArray("Sarvo Start\r\n---") + report << QStringList();
    // The same message as above gives no note when no final report follows it.
    QTest::newRow("without a report") << QByteArray("Sarvo Start\r\n#progress 5 9\r\n") + fact << QStringList();
    // A single tick is cut off just like a row of them, the hyphenless rest is kept in full, and
    // the blank line before the report adds no empty note.
    QTest::newRow("a refused source, run into the first tick")
        << QByteArray("Sarvo Start\r\n-No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"/d/Disc/BDMV\": "
                      "BDMV is missing; this is a disc's BDMV folder: choose the folder that holds it, \"/d/Disc\"\r\n"
                      "\n\rExit Code: 2\n\rSarvo done!\r\n")
        << QStringList{R"(No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in "/d/Disc/BDMV": BDMV is missing; )"
                       R"(this is a disc's BDMV folder: choose the folder that holds it, "/d/Disc")"};
    // Notes do not depend on a start line having been seen: with none, both lines before the
    // report are taken.
    QTest::newRow("a parameter file that cannot be read, before any start line")
        << QByteArray("The params file could not be read.\r\nThe params file \"/opt/sarvo/params.txt\" cannot be read: "
                      "Permission denied\r\n\n\rExit Code: 7\n\rSarvo done!\r\n")
        << QStringList{"The params file could not be read.",
                       R"(The params file "/opt/sarvo/params.txt" cannot be read: Permission denied)"};
}

void tst_RunEnding::notes()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, notes);
    QCOMPARE(engineNotes(output), notes);
}

void tst_RunEnding::textWithNotes()
{
    // One RunEnding is reused for three cases, so each step changes only what differs from the one
    // before. First, notes without an error text follow the meaning of the code after a colon.
    RunEnding ending;
    ending.kind = RunEnding::Kind::Exited;
    ending.exitCode = 3;
    ending.notes = QStringList{R"(The target folder "/d/." is the source folder "/d"; nothing is written)"};
    QCOMPARE(ending.text(), QStringLiteral("Failed (exit code 3): no usable target folder (it could not be created, or it is "
                                           "the source, a link or in use): The target folder \"/d/.\" is the source "
                                           "folder \"/d\"; nothing is written"));
    // With both present, the error text comes first, then the notes after "; ", and the words on
    // the files left behind still close the sentence.
    ending.exitCode = 99;
    ending.errorText = "Stream write error";
    ending.notes = QStringList{R"(Stream write error: "/t/x.m2ts": No space left on device)"};
    QCOMPARE(ending.text(), QStringLiteral("Failed (exit code 99): a copy or restore failed: Stream write error; Stream "
                                           "write error: \"/t/x.m2ts\": No space left on device; the files are left as "
                                           "far as they got"));
    // A success carries its notes too, such as files kept in the target. The error text is emptied
    // first so that the note is the only addition; size was never set, hence "the copy is in".
    ending.exitCode = 0;
    ending.folder = "/t";
    ending.errorText.clear();
    ending.notes = QStringList{R"(Kept files of the target that differ from the source's: "/t/BDMV/index.bdmv")"};
    QCOMPARE(ending.text(), QStringLiteral("Finished (exit code 0): the copy is in \"/t\"; Kept files of the target that "
                                           "differ from the source's: \"/t/BDMV/index.bdmv\""));
}

// The report as the engine formats it reads back in the window.
void tst_RunEnding::theEnginesReport()
{
    // Passes the length explicitly, so the bytes are taken over exactly as formatted, without
    // relying on a terminating zero.
    const auto bytes = [](const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); };
    // Uses the engine's own formatter instead of a typed-in sample, so a change to the report's
    // layout that the parsers do not follow fails here.
    const QByteArray failed = bytes("Sarvo Start\r\n--Unable to write \"/t/a\": No space left on device\r\n"
                                    + sv::output::FinalReport(99, "Stream write error"));
    QVERIFY(hasFinalReport(failed));
    QCOMPARE(engineErrorText(failed), QStringLiteral("Stream write error"));
    QCOMPARE(engineNotes(failed), QStringList{QStringLiteral("Unable to write \"/t/a\": No space left on device")});
    // With an empty error text the report must read back as no error and no notes, and the three
    // ticks before it must not count as a note.
    const QByteArray finished = bytes("Sarvo Start\r\n---" + sv::output::FinalReport(0, ""));
    QVERIFY(hasFinalReport(finished));
    QCOMPARE(engineErrorText(finished), QString());
    QVERIFY(engineNotes(finished).isEmpty());
    QVERIFY(!hasFinalReport(QByteArray("Sarvo Start\r\n---")));
}

void tst_RunEnding::folder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("folder");

    QTest::newRow("the target") << "/srv/discs/Movie" << "/srv/share/Movie" << false << false << "/srv/share/Movie";
    QTest::newRow("a restore: the source") << "/srv/prep/Movie" << "/srv/share/Movie" << true << false
                                           << "/srv/prep/Movie";
    // With no target the copy goes into a new folder inside the source, named "Sarvo - " plus the
    // source's name.
    QTest::newRow("no target: the engine's default")
        << "/srv/discs/Movie" << "" << false << false << "/srv/discs/Movie/Sarvo - Movie";
    // The name is cut at its last dot even for a folder: "My.Movie.2024" gives "My.Movie". The
    // window has to show the same cut name, or it would point to a folder that does not exist.
    QTest::newRow("no target, a dotted name") << "/srv/discs/My.Movie.2024" << "" << false << false
                                               << "/srv/discs/My.Movie.2024/Sarvo - My.Movie";
    // An image is a file: the copy goes beside it.
    QTest::newRow("no target, an image") << "/srv/discs/Movie.iso" << "" << false << true
                                          << "/srv/discs/Sarvo - Movie";
    QTest::newRow("an image and a target") << "/srv/discs/Movie.iso" << "/srv/share/M" << false << true
                                            << "/srv/share/M";
}

void tst_RunEnding::folder()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, restore);
    QFETCH(bool, image);
    QFETCH(QString, folder);

    // The paths go through Native() and toEnginePath(), so copyFolder() gets them in the form the
    // engine is given, not as typed in the table.
    EngineChoice choice;
    choice.run.source = toEnginePath(Native(source));
    choice.sourceIsImage = image;
    choice.run.target = toEnginePath(Native(target));
    choice.run.restore = restore;
    // Both sides are made comparable first: the result gets forward slashes, and the expected path
    // is made absolute, which on Windows adds a drive to "/srv/...".
    QCOMPARE(QDir::fromNativeSeparators(copyFolder(choice)), QFileInfo(folder).absoluteFilePath());

    // A relative target is taken from the working folder, as the engine takes it.
    choice.run.restore = false;
    // Runs after every row, whatever its source. Restore had to be switched off first, because a
    // restore answers with the source and would ignore this target.
    choice.run.target = toEnginePath(QStringLiteral("share"));
    // Compared without converting separators, so the result itself has to come in the platform's
    // native form.
    QCOMPARE(copyFolder(choice), Native(QDir::current().absoluteFilePath("share")));
}

void tst_RunEnding::size()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    QVERIFY(!copySize(temp.path()).has_value());  // neither BDMV nor CERTIFICATE
    QVERIFY(dir.mkpath("BDMV/STREAM") && dir.mkpath("CERTIFICATE/BACKUP") && dir.mkpath("other"));
    // Folders that exist but hold no files give 0, a known size, unlike the missing folders above,
    // which give no value.
    QCOMPARE(copySize(temp.path()), std::optional<qint64>(0));
    QVERIFY(WriteTestFile(dir.filePath("BDMV/index.bdmv"), QByteArray(100, 'i')));
    QVERIFY(WriteTestFile(dir.filePath("BDMV/STREAM/00001.m2ts"), QByteArray(6144, 'G')));
    QVERIFY(WriteTestFile(dir.filePath("CERTIFICATE/BACKUP/id.bdmv"), QByteArray(10, 'c')));
    QVERIFY(WriteTestFile(dir.filePath("other/notes.txt"), QByteArray(1000, 'n')));  // not the engine's
    // 100 + 6144 + 10 = 6254: files are counted at any depth below BDMV and CERTIFICATE, while the
    // 1000 bytes in "other" stay out.
    QCOMPARE(copySize(temp.path()), std::optional<qint64>(6254));
    // In the user's own numbers: a decimal comma where the language has one.
    const QLocale before;
    // Sets the locale for the whole process, since sizeText() takes none as an argument; the
    // former default, saved in "before", is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 6254 / 1000 = 6.254, shown with one decimal as 6.3. The units are named so that the result
    // is the same on each platform.
    QCOMPARE(sizeText(6254, SizeUnits::Decimal), QStringLiteral("6.3 kB"));
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QCOMPARE(sizeText(6254, SizeUnits::Decimal), QStringLiteral("6,3 kB"));
    QLocale::setDefault(before);
}

// One unit system per platform: GNOME Files' SI units on Linux, Explorer's
// 1024-based units labelled KB, MB and GB on Windows.
void tst_RunEnding::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("binary");

    QTest::newRow("0") << qint64(0) << "0 bytes" << "0 bytes";
    QTest::newRow("1") << qint64(1) << "1 byte" << "1 byte";
    QTest::newRow("999") << qint64(999) << "999 bytes" << "999 bytes";
    // The two systems part here: 1000 already fills a decimal unit but is below 1024, so the
    // binary text stays in bytes, with a grouping comma.
    QTest::newRow("1000") << qint64(1000) << "1.0 kB" << "1,000 bytes";
    QTest::newRow("1024") << qint64(1024) << "1.0 kB" << "1.0 KB";
    QTest::newRow("300 KiB") << qint64(307'200) << "307.2 kB" << "300.0 KB";
    // 999,960 / 1000 = 999.96, which rounds to 1000.0; the text must move on to 1.0 MB instead of
    // showing "1000.0 kB". In binary it is 976.52, far from the next unit.
    QTest::newRow("rounds up to the next unit") << qint64(999'960) << "1.0 MB" << "976.5 KB";
    QTest::newRow("just below it") << qint64(999'940) << "999.9 kB" << "976.5 KB";
    QTest::newRow("a 25 GB clip") << qint64(25'000'000'000) << "25.0 GB" << "23.3 GB";
    // The same carry in binary: one byte short of 1 GiB is 1023.999... MB, which would round to
    // 1024.0 and so becomes 1.0 GB.
    QTest::newRow("1 GiB less 1") << qint64(1'073'741'823) << "1.1 GB" << "1.0 GB";
    // 5,000,000,000,000 / 1024^4 is about 4.547, so 4.5 TB: the gap between the systems grows with
    // each unit.
    QTest::newRow("a free drive") << qint64(5'000'000'000'000) << "5.0 TB" << "4.5 TB";
}

void tst_RunEnding::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, decimal);
    QFETCH(QString, binary);
    const QLocale before;
    // The expected strings use a decimal point and grouping commas, so the locale is fixed before
    // any text is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(sizeText(bytes, SizeUnits::Decimal), decimal);
    QCOMPARE(sizeText(bytes, SizeUnits::Binary), binary);
#ifdef Q_OS_WIN
    // Without a units argument, sizeText() must choose the platform's own system: binary on
    // Windows, decimal elsewhere.
    QCOMPARE(sizeText(bytes), binary);
#else
    QCOMPARE(sizeText(bytes), decimal);
#endif
    // The exact form has no unit steps, only grouped digits. It does not depend on the row, but
    // needs the US locale that is still set here.
    QCOMPARE(exactBytesText(25'000'000'000), QStringLiteral("25,000,000,000 bytes"));
    QLocale::setDefault(before);
}

QTEST_MAIN(tst_RunEnding)
#include "tst_runending.moc"
