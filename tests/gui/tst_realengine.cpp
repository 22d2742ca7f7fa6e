// SarvoGUI driving the real engine, found beside this test program as
// SarvoGUI finds it beside itself, on generated sample discs.
#include "GuiTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPushButton>

#include "DiscScan.h"
#include "rules/ClipBytes.h"
#include "rules/StructureCheck.h"
#include "RunEnding.h"
#include "RunEstimate.h"
#include "SizeText.h"
#include "EngineRunner.h"
#include "bdgen.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QProcess>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Above the size from which a prepared copy cuts a clip; whole 6,144-byte units.
constexpr std::uint64_t BigClipSize = 6144ull * 14'000;

// Writes the described disc below root. The generator reports a failure as text, which goes to the
// test log here, so that the bare QVERIFY around each call still leaves the cause on record.
bool WriteDisc(const QString& root, const bdgen::Disc& disc)
{
    std::string error;
    const bool ok = bdgen::Write(root.toStdString(), disc, &error);
    if (!ok)
        qWarning("%s", error.c_str());
    return ok;
}

// Every file below `root` by its path there, with a digest of its bytes.
QMap<QString, QByteArray> FileDigests(const QString& root)
{
    QMap<QString, QByteArray> digests;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A file that cannot be opened keeps its entry with the digest of no bytes, so its path
        // still takes part in the comparison.
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        digests.insert(QDir(root).relativeFilePath(path), hash.result().toHex());
    }
    return digests;
}

}  // namespace

class tst_RealEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shareCopy();
    void prepareThenRestore_data();
    void prepareThenRestore();
    void writtenBytesMatchTheEngine_data();
    void writtenBytesMatchTheEngine();
    void imageWritesAsItsFolder_data();
    void imageWritesAsItsFolder();
    void defaultTargetEstimateAndEnding_data();
    void defaultTargetEstimateAndEnding();
    void closeEndsTheEngineAtOnce();
    void targetThatIsTheSourceIsNamed_data();
    void targetThatIsTheSourceIsNamed();

private:
    void RunAndWait();

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
};

void tst_RealEngine::init()
{
    // A started process inherits this program's environment by default, so a value left from
    // outside would reach the engine.
    qunsetenv("SARVO_FAKE_SCRIPT");
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
    W = std::make_unique<TestWindow>();
}

// The window goes before the folder its fields point into, so nothing of it is left to use the
// files when they are deleted.
void tst_RealEngine::cleanup()
{
    W.reset();
    Temp.reset();
}

// Requires a startable choice in the window. The runner has to exist directly after the click, and
// the run counts as over when the window has let go of it, for which the event loop turns for up
// to 60 s. A failed check returns only from this helper: the calling test is marked as failed but
// goes on with its next line.
void tst_RealEngine::RunAndWait()
{
    W->Ui.startButton->click();
    QVERIFY(!(W->Window->runner() == nullptr));
    QTRY_VERIFY_WITH_TIMEOUT((W->Window->runner() == nullptr), 60000);
}

void tst_RealEngine::shareCopy()
{
    bdgen::Disc disc;
    disc.clips = {{"00001", 6144 * 100}, {"00002", 6144 * 50}};
    disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00002", {}}}, {}}};
    const QString source = Temp->filePath("Movie Disc");
    const QString target = Temp->filePath("Shared Copy");
    QVERIFY(WriteDisc(source, disc));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Native(source));
    ui.targetEdit->setText(Native(target));
    ui.fullStructureCheck->setChecked(true);
    ui.playlistList->topLevelItem(1)->setSelected(true);
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -f -p 00002 -t " + Shown(Native(target)) + " " + Shown(Native(source)));
    RunAndWait();

    const QStringList lines = MemoLines(window);
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(" | ")));
    QVERIFY2(!lines.contains(QString()), qPrintable(lines.join(" | ")));
    QCOMPARE(lines.first(), QStringLiteral("Sarvo Start - Full structure"));
    QCOMPARE(lines.mid(lines.size() - 3, 2), QStringList({"Exit Code: 0", "Sarvo done!"}));
    // The window's words: where the copy went and its size (the clip's head and the navigation files).
    const QString kilobytes = platformSizeUnits() == SizeUnits::Decimal ? "kB" : "KB";
    QVERIFY2(lines.last().startsWith("Finished (exit code 0): a copy of ")
                 && lines.last().endsWith(" " + kilobytes + " in \"" + Native(target) + "\""),
             qPrintable(lines.last()));
    // The engine got the playlist: only its clip was copied.
    QVERIFY(QFileInfo::exists(target + "/BDMV/STREAM/00002.m2ts"));
    QVERIFY(!QFileInfo::exists(target + "/BDMV/STREAM/00001.m2ts"));

    // The folder it wrote is offered, and opened by the desktop.
    auto* open = window.findChild<QPushButton*>("openFolderButton");
    QVERIFY(open && open->isVisibleTo(&window));
    open->click();
    QCOMPARE(W->Fake->Opened, QStringList{Native(target)});
    // The output, saved as shown.
    W->Fake->NextFolder = Native(Temp->filePath("output.txt"));
    window.findChild<QAction*>("saveOutputAction")->trigger();
    QFile saved(Temp->filePath("output.txt"));
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts), lines);
    // And copied.
    window.findChild<QAction*>("copyOutputAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts), lines);
    // A new run offers nothing until it has written.
    ui.targetEdit->setText(Native(source));
    RunAndWait();
    QVERIFY(!open->isVisibleTo(&window));
}

void tst_RealEngine::targetThatIsTheSourceIsNamed_data()
{
    QTest::addColumn<QString>("target");  // below the test's folder; <source> for the source
    QTest::addColumn<QString>("words");   // what both the window and the engine say of it

    // The source spelled another way: the engine tells by identity.
    QTest::newRow("the source") << "<source>/." << "is the source folder";
    QTest::newRow("a file") << "a file" << "is not a folder";
}

// The window says before Start what the engine will refuse, in the engine's
// own words; Start still runs the engine, which refuses it.
void tst_RealEngine::targetThatIsTheSourceIsNamed()
{
    QFETCH(QString, target);
    QFETCH(QString, words);

    bdgen::Disc disc;
    disc.clips = {{"00001", 6144 * 100}};
    disc.playlists = {{"00001", {{"00001", {}}}, {}}};
    const QString source = Temp->filePath("Movie Disc");
    QVERIFY(WriteDisc(source, disc));
    QVERIFY(WriteTestFile(Temp->filePath("a file")));
    const QString clip = source + "/BDMV/STREAM/00001.m2ts";
    const qint64 before = QFileInfo(clip).size();

    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Native(source));
    target.replace("<source>", source);
    ui.targetEdit->setText(Native(target.startsWith('/') || target.contains(':') ? target : Temp->filePath(target)));
    const QString before_start = W->Window->statusText();
    QVERIFY2(before_start.startsWith("Start will fail: ") && before_start.contains(words), qPrintable(before_start));
    QCOMPARE(ui.targetEdit->toolTip(), before_start.mid(QStringLiteral("Start will fail: ").size()));
    RunAndWait();

    const QStringList lines = MemoLines(*W->Window);
    QVERIFY2(lines.contains("Exit Code: 3"), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.last().startsWith("Failed (exit code 3): ") && lines.last().contains(words),
             qPrintable(lines.last()));
    // The engine's note is the window's word for word.
    QVERIFY2(lines.contains(ui.targetEdit->toolTip()), qPrintable(lines.join(" | ")));
    QCOMPARE(QFileInfo(clip).size(), before);
}

void tst_RealEngine::prepareThenRestore_data()
{
    QTest::addColumn<bool>("fullWithHeads");  // -F ticked beside -r

    QTest::newRow("-r") << false;
    QTest::newRow("-F -r") << true;
}

void tst_RealEngine::prepareThenRestore()
{
    QFETCH(bool, fullWithHeads);

    bdgen::Disc disc;
    disc.clips = {{"00001", BigClipSize}};
    disc.playlists = {{"00001", {{"00001", {}}}, {}}};
    const QString source = Temp->filePath("disc");
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(WriteDisc(source, disc));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Native(source));
    ui.targetEdit->setText(Native(prepared));
    ui.prepareRestoreCheck->setChecked(true);
    ui.fullWithHeadsCheck->setChecked(fullWithHeads);
    RunAndWait();
    // The start line, the tick row and the report, as in a share copy.
    const QStringList prepareLines = MemoLines(window);
    QVERIFY2(prepareLines.size() >= 3 && !prepareLines.contains(QString()), qPrintable(prepareLines.join(" | ")));
    QCOMPARE(prepareLines.mid(prepareLines.size() - 3, 2), QStringList({"Exit Code: 0", "Sarvo done!"}));
    QVERIFY2(prepareLines.last().startsWith("Finished (exit code 0): a copy of ")
                 && prepareLines.last().endsWith(" MB in \"" + Native(prepared) + "\""),
             qPrintable(prepareLines.last()));
    const QString clip = prepared + "/BDMV/STREAM/00001.m2ts";
    QVERIFY(QFileInfo(clip).size() < qint64(BigClipSize));
    QVERIFY(QFileInfo::exists(prepared + "/BDMV/STREAM/restore.disc"));

    // The prepared copy as source: restore mode.
    ui.sourceEdit->setText(Native(prepared));
    QVERIFY(window.restoreMode());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start restore"));
    // What the estimate says a restore writes, the ending says it restored.
    QTRY_VERIFY(window.statusText().startsWith("Restore: "));
    const QString estimate = window.statusText();
    const QString restoredBytes = estimate.mid(9, estimate.indexOf(" to write") - 9).remove("up to ");
    RunAndWait();

    // The start line, the newest progress line and the report.
    const QStringList lines = MemoLines(window);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Sarvo Start - Restore disc"));
    QCOMPARE(lines.at(1), QStringLiteral("Total-Progress: 100% <> File-Progress: 100%"));
    QCOMPARE(lines.mid(2, 2), QStringList({"Exit Code: 0", "Sarvo done!"}));
    // The restored folder and the size of what it holds.
    QVERIFY2(lines.at(4).startsWith("Finished (exit code 0): restored: " + restoredBytes + " in ")
                 && lines.at(4).startsWith("Finished (exit code 0): restored: ")
                 && lines.at(4).endsWith(" MB in \"" + Native(prepared) + "\""),
             qPrintable(lines.at(4)));
    QCOMPARE(QFileInfo(clip).size(), qint64(BigClipSize));
    // Its real head (head chunk and the first middle copy) and its real end.
    const std::uint64_t head = 2 * 20'951'040ull;
    const std::uint64_t tail = BigClipSize - 6144;
    QCOMPARE(bdgen::FirstMismatch(clip.toStdString(), 0, "00001", 0, head), std::int64_t(-1));
    QCOMPARE(bdgen::FirstMismatch(clip.toStdString(), tail, "00001", tail, 6144), std::int64_t(-1));

    // Restored: the window says so, and Start asks before it writes the clips again.
    QVERIFY2(window.statusText().startsWith("Already restored: the clips have their full sizes. "),
             qPrintable(window.statusText()));
    const QDateTime written = QFileInfo(clip).lastModified();
    W->Fake->Answer = false;
    ui.startButton->click();
    QCOMPARE(W->Fake->Questions, QStringList{"The clips of \"" + Native(prepared)
                                             + "\" already have their full sizes.\nRestore them again?"});
    QVERIFY(window.runner() == nullptr);
    QCOMPARE(QFileInfo(clip).lastModified(), written);
}

// What the status line says a run writes, against what the engine then
// writes into the target's stream folder (restore.disc aside).
void tst_RealEngine::writtenBytesMatchTheEngine_data()
{
    QTest::addColumn<QStringList>("options");  // F, r, and "p:..", "m:.."
    QTest::newRow("share copy: the largest clip") << QStringList{};
    QTest::newRow("share copy: playlist and clip") << QStringList{"p:00002", "m:00001"};
    QTest::newRow("-F") << QStringList{"F"};
    QTest::newRow("-r: the largest clip, cut") << QStringList{"r"};
    QTest::newRow("-r: small clips whole") << QStringList{"r", "p:00002"};
    QTest::newRow("-F -r: every clip prepared") << QStringList{"F", "r"};
}

void tst_RealEngine::writtenBytesMatchTheEngine()
{
    QFETCH(QStringList, options);
    // One disc for all rows: a clip above the cut threshold, one above a
    // chunk, one below.
    static QTemporaryDir discs;
    const QString source = Native(discs.filePath("disc"));
    if (!QFileInfo::exists(source)) {
        bdgen::Disc disc;
        disc.clips = {{"00001", BigClipSize}, {"00002", 6144 * 3000}, {"00003", 6144 * 4000}};
        disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00002", {}}, {"00003", {}}}, {}}};
        QVERIFY(WriteDisc(source, disc));
    }
    EngineChoice choice;
    choice.run.source = toEnginePath(source);
    choice.run.target = toEnginePath(Native(Temp->filePath("out")));
    for (const QString& option : options) {
        choice.run.allClips |= option == "F";
        choice.run.prepareRestore |= option == "r";
        if (option.startsWith("p:"))
            choice.run.playlists = option.mid(2).toStdString();
        if (option.startsWith("m:"))
            choice.run.clips = option.mid(2).toStdString();
    }
    const DiscListing listing = DiscScan::list(source);
    const RunEstimate estimate = estimateRun(choice, listing);
    QVERIFY(estimate.known);

    QProcess engine;
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(ExpectedEnginePath(), engineArgumentList(choice));
    QVERIFY(engine.waitForFinished(60000));
    QVERIFY2(engine.exitCode() == 0, engine.readAll().constData());

    const QString stream = choice.targetPath() + "/BDMV/STREAM";
    qint64 written = 0;
    QDirIterator files(stream, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.fileName() != "restore.disc")
            written += file.size();
    }
    QStringList clips = QDir(stream).entryList({"*.m2ts"}, QDir::Files, QDir::Name);
    QStringList expected = estimate.clips;
    expected.sort();
    QCOMPARE(clips, expected);
    QCOMPARE(written, estimate.bytes);
}

void tst_RealEngine::imageWritesAsItsFolder_data()
{
    QTest::addColumn<QStringList>("options");  // F, f, r, and "p:.."
    QTest::newRow("share copy of a playlist") << QStringList{"p:00002"};
    QTest::newRow("-f: the largest clip") << QStringList{"f"};
    QTest::newRow("-r: the largest clip, cut") << QStringList{"r"};
    QTest::newRow("-F -r") << QStringList{"F", "r"};
}

// A run from a disc image, started from the window, writes the same files as
// a run from the folder the image was made of; the status line tells both
// the same size.
void tst_RealEngine::imageWritesAsItsFolder()
{
    SKIP_WITHOUT_IMAGES();
    QFETCH(QStringList, options);
    static QTemporaryDir discs;
    const QString folder = Native(discs.filePath("disc"));
    const QString image = Native(discs.filePath("My Disc.iso"));
    // The image is made last, so its presence means that the folder is complete too. Testing for
    // the folder would let later rows go on after a failed image.
    if (!QFileInfo::exists(image)) {
        bdgen::Disc disc;
        disc.clips = {{"00001", BigClipSize}, {"00002", 6144 * 3000}, {"00003", 6144 * 4000}};
        disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00002", {}}, {"00003", {}}}, {}}};
        QVERIFY(WriteDisc(folder, disc));
        QVERIFY(MakeImage(folder, image));
    }

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    // A fixed 500 GB free: the first run fills part of the real drive, and the changed figure
    // could make the two status texts differ.
    window.setDriveSpaceSource([](const QString&) { return DriveSpace{500'000'000'000, false}; });
    ui.fullWithHeadsCheck->setChecked(options.contains("F"));
    ui.fullStructureCheck->setChecked(options.contains("f"));
    ui.prepareRestoreCheck->setChecked(options.contains("r"));
    QStringList statusTexts;
    for (const QString& source : {folder, image}) {
        const QString target = Native(Temp->filePath(source == image ? "from image" : "from folder"));
        // The spy has to listen before the source changes, or a quick signal could be missed. A
        // new one for each source keeps the first source's signal from counting for the second.
        QSignalSpy shown(&window, &MainWindow::detailsShown);
        ui.sourceEdit->setText(source);
        QVERIFY(shown.wait(10000));
        QVERIFY(!window.restoreMode());
        // Playlists are picked only after the details for this source are shown. Each row is set
        // either way, so a selection that does not match the option is cleared.
        for (const QString& option : options) {
            if (option.startsWith("p:"))
                for (int i = 0; i < ui.playlistList->topLevelItemCount(); ++i)
                    ui.playlistList->topLevelItem(i)->setSelected(ui.playlistList->topLevelItem(i)->text(0) == option.mid(2));
        }
        ui.targetEdit->setText(target);
        QVERIFY(ui.commandLineEdit->text().endsWith(" " + Shown(source)));
        statusTexts << window.statusText();
        RunAndWait();
        const QStringList lines = MemoLines(window);
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(" | ")));
        QCOMPARE(lines.mid(lines.size() - 3, 2), QStringList({"Exit Code: 0", "Sarvo done!"}));
    }
    QVERIFY2(statusTexts.at(0).contains(" to write, "), qPrintable(statusTexts.at(0)));
    QCOMPARE(statusTexts.at(1), statusTexts.at(0));

    const QMap<QString, QByteArray> fromFolder = FileDigests(Temp->filePath("from folder"));
    // Two missing targets would give two equal empty maps; one file that has to be there rules
    // that out.
    QVERIFY(fromFolder.contains("BDMV/index.bdmv"));
    QCOMPARE(FileDigests(Temp->filePath("from image")), fromFolder);
}

void tst_RealEngine::defaultTargetEstimateAndEnding_data()
{
    QTest::addColumn<bool>("image");
    QTest::newRow("a folder: the copy inside it") << false;
    QTest::newRow("an image: the copy beside it") << true;
}

// Without a target the engine picks its default: the status line's estimate
// and free space and the ending's folder and size are what the engine does.
void tst_RealEngine::defaultTargetEstimateAndEnding()
{
    QFETCH(bool, image);
    if (image)
        SKIP_WITHOUT_IMAGES();
    bdgen::Disc disc;
    disc.clips = {{"00001", BigClipSize}, {"00002", 6144 * 300}};
    disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00002", {}}}, {}}};
    const QString folder = Native(Temp->filePath("Movie.2024"));
    QVERIFY(WriteDisc(folder, disc));
    QString source = folder;
    QString expectedFolder = Native(folder + "/Sarvo - Movie");
    if (image) {
        source = Native(Temp->filePath("Movie.iso"));
        QVERIFY(MakeImage(folder, source));
        expectedFolder = Native(Temp->filePath("Sarvo - Movie"));
    }

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QStringList asked;
    window.setDriveSpaceSource([&asked](const QString& path) {
        asked << path;
        return DriveSpace{500'000'000'000, false};
    });
    QSignalSpy shown(&window, &MainWindow::detailsShown);
    ui.sourceEdit->setText(source);
    QVERIFY(shown.wait(10000));
    QVERIFY(ui.targetEdit->text().isEmpty());
    const QString status = window.statusText();
    QCOMPARE(status, "00001.m2ts: " + sizeText(qint64(sv::HeadSize)) + " to write, " + sizeText(500'000'000'000)
                         + " free on the target's drive");
    QCOMPARE(asked.constLast(), expectedFolder);

    RunAndWait();
    const QString ending = MemoLines(window).constLast();
    QVERIFY2(QFileInfo(expectedFolder + "/BDMV/STREAM/00001.m2ts").isFile(), qPrintable(ending));
    const std::optional<qint64> size = copySize(expectedFolder);
    QVERIFY(size);
    QCOMPARE(ending, "Finished (exit code 0): a copy of " + sizeText(*size) + " in \"" + expectedFolder + "\"");
    QCOMPARE(QFileInfo(expectedFolder + "/BDMV/STREAM/00001.m2ts").size(), qint64(sv::HeadSize));
    const auto* statusLabel = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QCOMPARE(statusLabel->text(), ending);
}

// The bytes of every file below `root`.
qint64 BytesBelow(const QString& root)
{
    // A folder that does not exist yet has no entries and gives 0, so the target can be polled
    // before the engine has created it.
    qint64 bytes = 0;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return bytes;
}

// Close and Yes while the engine writes: the window is gone within a second,
// and the engine writes nothing after that.
void tst_RealEngine::closeEndsTheEngineAtOnce()
{
    const QString source = Temp->filePath("many clips");
    QVERIFY(MakeDisc(source, {}, {}));
    for (int i = 1; i <= 60; ++i)
        QVERIFY(WriteSparseFile(source + QStringLiteral("/BDMV/STREAM/%1.m2ts").arg(i, 5, 10, QLatin1Char('0')),
                                qint64(sv::HeadSize) + 6144));
    const QString target = Temp->filePath("share");
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.sourceEdit->setText(Native(source));
    ui.targetEdit->setText(Native(target));
    ui.fullWithHeadsCheck->setChecked(true);
    ui.startButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(BytesBelow(target + "/BDMV/STREAM") > qint64(sv::HeadSize), 60000);
    QVERIFY2(window.runner(), "the engine ended before the window was closed: a larger disc is needed");

    QElapsedTimer clock;
    qint64 ended = -1;
    connect(window.runner(), &EngineRunner::finished, this, [&] { ended = clock.elapsed(); });
    clock.start();
    QVERIFY(window.close());
    const qint64 closed = clock.elapsed();
    const qint64 written = BytesBelow(target);
    QTest::qWait(1500);
    const qint64 later = BytesBelow(target);
    // Under wine on a display without a window manager, hiding a window waits
    // up to 2 s for one: the engine's end is what is timed.
    qInfo("Close and Yes: the engine ended after %lld ms, the window closed after %lld ms; %lld bytes written after",
          ended, closed, later - written);
    QVERIFY(ended >= 0);
    QVERIFY2(ended < 1000, qPrintable(QStringLiteral("%1 ms").arg(ended)));
    QCOMPARE(later, written);
}

QTEST_MAIN(tst_RealEngine)
#include "tst_realengine.moc"
