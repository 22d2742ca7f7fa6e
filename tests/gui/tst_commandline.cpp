// The command line's text: each argument quoted by Windows' and by a POSIX
// shell's rules, and the preview made of them. The round trip through each
// platform's own splitter is in tst_runner.
#include "CommandLine.h"
#include "DiscScan.h"

#include <QtTest>

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void quoting_data();
    void quoting();
    void preview_data();
    void preview();
};

void tst_CommandLine::quoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("isPath");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("posix");

    QTest::newRow("option") << "-F" << false << "-F" << "-F";
    QTest::newRow("numbers") << "00001,00003" << false << "00001,00003" << "00001,00003";
    QTest::newRow("plain path") << "/srv/share/Movie" << true << R"("/srv/share/Movie")" << "/srv/share/Movie";
    QTest::newRow("drive path") << R"(D:\Share)" << true << R"("D:\Share")" << R"('D:\Share')";
    QTest::newRow("blanks") << "/srv/my share" << true << R"("/srv/my share")" << "'/srv/my share'";
    QTest::newRow("a backslash at the end") << R"(Z:\tmp\WinOut3\)" << true << R"("Z:\tmp\WinOut3\\")"
                                            << R"('Z:\tmp\WinOut3\')";
    QTest::newRow("two at the end") << R"(C:\a b\\)" << true << R"("C:\a b\\\\")" << R"('C:\a b\\')";
    QTest::newRow("a drive root") << R"(E:\)" << true << R"("E:\\")" << R"('E:\')";
    QTest::newRow("quotes inside") << R"(C:\My "Disc"\)" << true << R"("C:\My \"Disc\"\\")"
                                   << R"('C:\My "Disc"\')";
    QTest::newRow("backslashes before a quote") << R"(a\\"b)" << true << R"("a\\\\\"b")" << R"('a\\"b')";
    QTest::newRow("single quote") << "/srv/Bob's Disc" << true << R"("/srv/Bob's Disc")" << R"('/srv/Bob'\''s Disc')";
    QTest::newRow("shell characters") << "/srv/$HOME `id` a;b&c|d *?[x] !x ~" << true
                                      << R"("/srv/$HOME `id` a;b&c|d *?[x] !x ~")"
                                      << R"('/srv/$HOME `id` a;b&c|d *?[x] !x ~')";
    QTest::newRow("non-ASCII") << "/srv/Filmé" << true << R"("/srv/Filmé")" << "'/srv/Filmé'";
    QTest::newRow("empty") << "" << true << R"("")" << "''";
    QTest::newRow("empty, no path") << "" << false << R"("")" << "''";
    QTest::newRow("blank in an option's value") << "a b" << false << R"("a b")" << "'a b'";
}

void tst_CommandLine::quoting()
{
    QFETCH(QString, argument);
    QFETCH(bool, isPath);
    QFETCH(QString, windows);
    QFETCH(QString, posix);
    QCOMPARE(quotedArgument(argument, Quoting::Windows, isPath), windows);
    QCOMPARE(quotedArgument(argument, Quoting::Posix, isPath), posix);
}

void tst_CommandLine::preview_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("posix");

    QTest::newRow("a copy") << R"(Z:\tmp\WinOut3\)" << false
                            << R"("C:\Sarvo\Sarvo.exe" -f -p 00001,00003 -r -t "Z:\tmp\WinOut3\\" "Z:\tmp\Sample\\")"
                            << R"('C:\Sarvo\Sarvo.exe' -f -p 00001,00003 -r -t 'Z:\tmp\WinOut3\' 'Z:\tmp\Sample\')";
    QTest::newRow("a restore") << "" << true << R"("C:\Sarvo\Sarvo.exe" -R "Z:\tmp\Sample\\")"
                               << R"('C:\Sarvo\Sarvo.exe' -R 'Z:\tmp\Sample\')";
    QTest::newRow("no target: nothing") << "" << false << "" << "";
}

void tst_CommandLine::preview()
{
    QFETCH(QString, target);
    QFETCH(bool, restore);
    QFETCH(QString, windows);
    QFETCH(QString, posix);

    EngineChoice choice;
    choice.run.source = toEnginePath(QStringLiteral(R"(Z:\tmp\Sample\)"));
    choice.run.target = toEnginePath(target);
    choice.run.restore = restore;
    choice.run.fullStructure = true;
    choice.run.prepareRestore = true;
    choice.run.playlists = "00001,00003";
    const QString engine = R"(C:\Sarvo\Sarvo.exe)";
    QCOMPARE(commandLinePreview(engine, choice, Quoting::Windows), windows);
    QCOMPARE(commandLinePreview(engine, choice, Quoting::Posix), posix);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
