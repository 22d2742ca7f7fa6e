// The disc scan without a window: names, lengths, sizes, the clips' users and
// the main title, on generated discs and on a real disc's navigation
// files; what a run will write, by the engine's rules.
#include "GuiTestSupport.h"

#include "DiscScan.h"
#include "disc/DiscModel.h"
#include "disc/SourceTree.h"
#include "DiscLists.h"
#include "rules/ClipBytes.h"
#include "rules/RestoreList.h"
#include "RunEstimate.h"
#include "bdgen.h"

#include <QAccessible>
#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool WriteBytes(const QString& path, const std::string& bytes)
{
    return WriteTestFile(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// A clip file of `size` bytes that takes no room: sizes of real discs, cheaply.
bool WriteSparseClip(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// The sizes behind the generated playlists' lengths (6,000,000 bytes a second).
const std::vector<bdgen::Clip> Clips{
    {"00001", 3'000'000'000}, {"00002", 600'000'000}, {"00003", 3'600'000'000}, {"00009", 6144}};

QStringList Texts(const QList<PlaylistDetails>& playlists)
{
    QStringList texts;
    for (const PlaylistDetails& playlist : playlists)
        texts << (playlist.readable ? DiscScan::formatDuration(playlist.duration) : QStringLiteral("-"));
    return texts;
}

}  // namespace

class tst_DiscScan : public QObject {
    Q_OBJECT
private slots:
    void init();
    void generatedDisc();
    void imageListsAsItsFolder();
    void conanZero();
    void readerDropsAnOlderRead();
    void anAbandonedReadStops();
    void playlistsPastTheCut();
    void angleAndSubPathClips();
    void titleAndReportInTheWindow();
    void stereoAndUhdInTheLists();
    void formatDuration_data();
    void formatDuration();

    void clipBytesWritten_data();
    void clipBytesWritten();
    void estimate_data();
    void estimate();

private:
    // 00001 = 00001 + 00002 (10 min), 00002 = 00003 (10 min, a tie),
    // 00003 = 00002 (1:40), 00004 cut short; clip 00009 in no playlist.
    QString MakeGeneratedDisc(const std::vector<bdgen::Clip>& clips = Clips);

    std::unique_ptr<QTemporaryDir> Temp;
};

void tst_DiscScan::init()
{
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
}

QString tst_DiscScan::MakeGeneratedDisc(const std::vector<bdgen::Clip>& clips)
{
    const QString root = Temp->filePath("disc");
    if (!MakeDisc(root, {}, {}))
        return {};
    const QString bdmv = root + "/BDMV/";
    const std::vector<bdgen::Playlist> playlists{
        {"00001", {{"00001", {}}, {"00002", {}}}, {}},
        {"00002", {{"00003", {}}}, {}},
        {"00003", {{"00002", {}}}, {}},
        {"00004", {{"00001", {}}}, {}}};
    for (const bdgen::Playlist& playlist : playlists) {
        std::string bytes = bdgen::MplsBytes(playlist, clips);
        if (playlist.number == "00004")
            bytes.resize(bytes.size() / 2);
        if (!WriteBytes(bdmv + "PLAYLIST/" + QString::fromStdString(playlist.number) + ".mpls", bytes))
            return {};
    }
    for (const bdgen::Clip& clip : clips) {
        if (!WriteSparseClip(bdmv + "STREAM/" + QString::fromStdString(clip.number) + ".m2ts", qint64(clip.size)))
            return {};
    }
    return Native(root);
}

void tst_DiscScan::generatedDisc()
{
    const QString root = MakeGeneratedDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);
    QVERIFY(listing.structureFound);
    QVERIFY(!listing.restoreMode);
    QCOMPARE(listing.playlistNames, QStringList({"00001", "00002", "00003", "00004"}));
    QCOMPARE(listing.clipNames, QStringList({"00001", "00002", "00003", "00009"}));

    const DiscDetails details = DiscScan::readDetails(root, listing);
    QCOMPARE(Texts(details.playlists), QStringList({"0:10:00", "0:10:00", "0:01:40", "-"}));
    // A tie in length, chapters and streams: the first is the main title;
    // every other playlist says why it is not.
    QList<bool> main;
    for (const PlaylistDetails& playlist : details.playlists) {
        main << playlist.main;
        QCOMPARE(playlist.passedOver.isEmpty(), playlist.main);
    }
    QCOMPARE(main, QList<bool>({true, false, false, false}));
    QVERIFY(!details.playlists.at(0).mainReason.isEmpty());
    QCOMPARE(details.playlists.at(0).chapters, 1);
    QCOMPARE(details.playlists.at(0).items.size(), 2);
    QCOMPARE(details.playlists.at(0).items.at(1).clip, QStringLiteral("00002"));

    QList<qint64> sizes;
    QList<QStringList> users;
    for (const ClipDetails& clip : details.clips) {
        sizes << clip.size;
        users << clip.playlists;
    }
    QCOMPARE(sizes, QList<qint64>({3'000'000'000, 600'000'000, 3'600'000'000, 6144}));
    // The cut playlist uses nobody: only what can be read counts.
    QCOMPARE(users, QList<QStringList>({{"00001"}, {"00001", "00003"}, {"00002"}, {}}));
}

// An image is read as the folder it was made of: the same names, lengths,
// sizes, users and main title. A restore.disc in an image does not make
// it a prepared folder: the engine restores no image.
void tst_DiscScan::imageListsAsItsFolder()
{
    SKIP_WITHOUT_IMAGES();
    // Clips small enough for an image; the lengths follow from the sizes.
    const QString root = MakeGeneratedDisc(
        {{"00001", 12'000'000}, {"00002", 2'400'000}, {"00003", 18'000'000}, {"00009", 6144}});
    QVERIFY(!root.isEmpty());
    QVERIFY(WriteTestFile(root + "/BDMV/STREAM/restore.disc", "40806144\n"));
    const QString image = Native(Temp->filePath("My Disc.iso"));
    QVERIFY(MakeImage(root, image));

    const DiscListing folder = DiscScan::list(root);
    const DiscListing fromImage = DiscScan::list(image);
    QVERIFY(!folder.isImage);
    QVERIFY(fromImage.isImage);
    QVERIFY(fromImage.bdmvFound);
    QVERIFY(fromImage.structureFound);
    QVERIFY(folder.restoreMode);
    QVERIFY(!fromImage.restoreMode);
    QCOMPARE(fromImage.playlistNames, QStringList({"00001", "00002", "00003", "00004"}));
    QCOMPARE(fromImage.playlistNames, folder.playlistNames);
    QCOMPARE(fromImage.playlistEntries, folder.playlistEntries);
    QCOMPARE(fromImage.clipNames, folder.clipNames);
    QCOMPARE(fromImage.clipEntries, folder.clipEntries);

    const DiscDetails expected = DiscScan::readDetails(root, folder);
    const DiscDetails details = DiscScan::readDetails(image, fromImage);
    QCOMPARE(Texts(details.playlists), QStringList({"0:00:03", "0:00:03", "0:00:01", "-"}));
    QCOMPARE(Texts(details.playlists), Texts(expected.playlists));
    QCOMPARE(details.playlists.size(), expected.playlists.size());
    for (qsizetype i = 0; i < details.playlists.size(); ++i) {
        QCOMPARE(details.playlists.at(i).main, expected.playlists.at(i).main);
        QCOMPARE(details.playlists.at(i).passedOver, expected.playlists.at(i).passedOver);
        QCOMPARE(details.playlists.at(i).chapters, expected.playlists.at(i).chapters);
        QCOMPARE(details.playlists.at(i).items.size(), expected.playlists.at(i).items.size());
    }
    QCOMPARE(details.clips.size(), expected.clips.size());
    for (qsizetype i = 0; i < details.clips.size(); ++i) {
        QVERIFY(details.clips.at(i).isFile);
        QCOMPARE(details.clips.at(i).size, expected.clips.at(i).size);
        QCOMPARE(details.clips.at(i).playlists, expected.clips.at(i).playlists);
    }
    QCOMPARE(details.clips.at(2).size, 18'000'000);
    QVERIFY(details.playlists.at(0).main);
    const QByteArray report = details.reportJson();
    const QByteArray expectedReport = expected.reportJson();
    QVERIFY(!report.isEmpty());
    QCOMPARE(report.mid(report.indexOf("\"title\"")),
             expectedReport.mid(expectedReport.indexOf("\"title\"")));  // the same report but for the source

    // What a run from the image writes is what a run from the folder writes.
    EngineChoice choice;
    choice.run.source = toEnginePath(image);
    choice.run.target = toEnginePath(Temp->filePath("out"));
    choice.run.allClips = true;
    choice.sourceIsImage = true;
    RunEstimate fromImageRun = estimateRun(choice, fromImage);
    choice.run.source = toEnginePath(root);
    choice.sourceIsImage = false;
    RunEstimate fromFolderRun = estimateRun(choice, folder);
    QVERIFY(fromImageRun.known);
    QCOMPARE(fromImageRun.bytes, fromFolderRun.bytes);
    // -F takes the clips as each source lists them.
    fromImageRun.clips.sort();
    fromFolderRun.clips.sort();
    QCOMPARE(fromImageRun.clips, fromFolderRun.clips);
}

// The film of a pressed disc (its navigation files, with sparse clips).
void tst_DiscScan::conanZero()
{
    const QString fixture = QStringLiteral(SARVO_REAL_FIXTURES_DIR "/chaptertool/conan-zero");
    if (!QFileInfo::exists(fixture + "/BDMV/PLAYLIST/00001.mpls"))
        QSKIP("no real fixtures");
    const QString root = Temp->filePath("conan");
    QVERIFY(MakeDisc(root, {}, {}));
    for (const QString& name : QDir(fixture + "/BDMV/PLAYLIST").entryList(QDir::Files))
        QVERIFY(QFile::copy(fixture + "/BDMV/PLAYLIST/" + name, root + "/BDMV/PLAYLIST/" + name));
    for (const QString& name : QDir(fixture + "/BDMV/CLIPINF").entryList(QDir::Files))
        QVERIFY(WriteSparseClip(root + "/BDMV/STREAM/" + name.left(5) + ".m2ts",
                                name.startsWith("00006") ? 25'000'000'000 : 300'000));

    const DiscListing listing = DiscScan::list(Native(root));
    QCOMPARE(listing.playlistNames.size(), 9);
    const DiscDetails details = DiscScan::readDetails(Native(root), listing);
    const qsizetype film = listing.playlistNames.indexOf("00001");
    const PlaylistDetails& main = details.playlists.at(film);
    QVERIFY(main.readable);
    QCOMPARE(DiscScan::formatDuration(main.duration), QStringLiteral("1:50:16"));
    QCOMPARE(main.chapters, 18);
    QCOMPARE(main.items.size(), 1);
    QCOMPARE(main.items.at(0).clip, QStringLiteral("00006"));
    for (qsizetype i = 0; i < details.playlists.size(); ++i)
        QCOMPARE(details.playlists.at(i).main, i == film);
    const ClipDetails& clip = details.clips.at(listing.clipNames.indexOf("00006"));
    QCOMPARE(clip.size, qint64(25'000'000'000));
    QVERIFY(clip.playlists.contains("00001"));
}

// A second read while the first runs: only the second's details arrive.
void tst_DiscScan::readerDropsAnOlderRead()
{
    const QString root = MakeGeneratedDisc();
    QVERIFY(!root.isEmpty());
    const QString other = Native(Temp->filePath("other"));
    QVERIFY(MakeDisc(other, {"00007.mpls"}, {"00005.m2ts", "00006.m2ts"}));

    DiscDetailsReader reader;
    QSignalSpy spy(&reader, &DiscDetailsReader::detailsRead);
    reader.read(root, DiscScan::list(root));
    reader.read(other, DiscScan::list(other));
    QVERIFY(reader.isReading());
    QTRY_VERIFY(!reader.isReading());
    QCOMPARE(spy.size(), 1);
    const auto details = spy.at(0).at(0).value<DiscDetails>();
    QCOMPARE(details.clips.size(), 2);
    QCOMPARE(details.playlists.size(), 1);
    QVERIFY(!details.playlists.at(0).readable);  // "x" is no playlist
}

// A read that is abandoned stops before the playlists it has not reached,
// and gives nothing.
void tst_DiscScan::anAbandonedReadStops()
{
    const QString root = MakeGeneratedDisc();
    QVERIFY(!root.isEmpty());
    sv::SourceTree tree;
    QCOMPARE(tree.Open(toEnginePath(root)), sv::SourceTree::Kind::Folder);
    const std::atomic<bool> abandoned{true};
    QCOMPARE(sv::ReadDiscModel(tree, toEnginePath(root), "").playlists.size(), std::size_t(4));
    QVERIFY(sv::ReadDiscModel(tree, toEnginePath(root), "", &abandoned).playlists.empty());
    const DiscDetails details = DiscScan::readDetails(root, DiscScan::list(root), &abandoned);
    QVERIFY(details.playlists.isEmpty());
    QVERIFY(!details.model);
}

// Past the disc model's first playlists the list says that they were not
// read, not that they cannot be.
void tst_DiscScan::playlistsPastTheCut()
{
    const QString root = Temp->filePath("many");
    QVERIFY(MakeDisc(root, {}, {"00001.m2ts"}));
    const QByteArray playlist = PlaylistBytes({{QStringLiteral("00001"), 60}});
    const int count = int(sv::MaxDiscPlaylists) + 2;
    for (int i = 0; i < count; ++i)
        QVERIFY(WriteTestFile(root + QStringLiteral("/BDMV/PLAYLIST/%1.mpls").arg(i, 5, 10, QLatin1Char('0')), playlist));
    QVERIFY(WriteTestFile(root + "/BDMV/PLAYLIST/00000.mpls", "cut"));  // one that cannot be read
    const DiscListing listing = DiscScan::list(root);
    QCOMPARE(listing.playlistNames.size(), count);
    const DiscDetails details = DiscScan::readDetails(root, listing);
    QCOMPARE(details.playlists.size(), count);
    const PlaylistDetails& unreadable = details.playlists.at(0);
    const PlaylistDetails& lastRead = details.playlists.at(int(sv::MaxDiscPlaylists) - 1);
    const PlaylistDetails& past = details.playlists.at(count - 1);
    QVERIFY(!unreadable.readable);
    QVERIFY(!unreadable.pastTheCut);
    QVERIFY(lastRead.readable);
    QVERIFY(!lastRead.pastTheCut);
    QVERIFY(!past.readable);
    QVERIFY(past.pastTheCut);
    QCOMPARE(DiscLists::playlistToolTip(QStringLiteral("10001"), past),
             QStringLiteral("10001: not read: the disc has more than 10,000 playlists, and only the first 10,000 are read"));
    QCOMPARE(DiscLists::playlistToolTip(QStringLiteral("00000"), unreadable),
             QStringLiteral("00000: the playlist cannot be read"));
}

// Clips that a playlist plays only as an angle or in a SubPath are named as
// such, in the playlist's tooltip and the clip's.
void tst_DiscScan::angleAndSubPathClips()
{
    const QString root = Temp->filePath("angles");
    QVERIFY(MakeDisc(root, {}, {}));
    const std::vector<bdgen::Clip> clips{{"00010", 6144}, {"00011", 6144}, {"00020", 6144}, {"00030", 6144}};
    bdgen::Playlist playlist{"00001", {{"00010", {"00011"}}}, {{"00020"}}, {"jpn", "eng"}, {"jpn"}};
    QVERIFY(WriteBytes(root + "/BDMV/PLAYLIST/00001.mpls", bdgen::MplsBytes(playlist, clips)));
    for (const bdgen::Clip& clip : clips)
        QVERIFY(WriteSparseClip(root + "/BDMV/STREAM/" + QString::fromStdString(clip.number) + ".m2ts", qint64(clip.size)));

    const DiscListing listing = DiscScan::list(Native(root));
    const DiscDetails details = DiscScan::readDetails(Native(root), listing);
    QCOMPARE(listing.clipNames, QStringList({"00010", "00011", "00020", "00030"}));
    const PlaylistDetails& shown = details.playlists.at(0);
    QCOMPARE(shown.angles, 2);
    QCOMPARE(shown.items.at(0).angleClips, QStringList{"00011"});
    QCOMPARE(shown.subPathClips, QStringList{"00020"});
    const QString tip = DiscLists::playlistToolTip("00001", shown);
    QVERIFY2(tip.endsWith("Angle clips:\n  00011.m2ts\nSubPath clips:\n  00020.m2ts"), qPrintable(tip));
    // The languages of the streams, in stream order.
    QVERIFY2(tip.contains("\nAudio: jpn (AC-3), eng (AC-3)\nSubtitles: jpn\n"), qPrintable(tip));

    QStringList clipTips;
    for (qsizetype i = 0; i < details.clips.size(); ++i)
        clipTips << DiscLists::clipToolTip(listing.clipNames.at(i), details.clips.at(i)).section('\n', 1);
    QCOMPARE(clipTips, QStringList({"In playlists: 00001", "In playlists: 00001 (an angle)",
                                    "In playlists: 00001 (a SubPath)", "In no playlist"}));
}

// The window names the disc's own title beside the source and saves the disc
// report where the user says.
void tst_DiscScan::titleAndReportInTheWindow()
{
    const QString root = Temp->filePath("titled");
    bdgen::Disc disc;
    disc.clips = {{"00001", 6144}, {"00002", 6144}};
    disc.playlists = {{"00001", {{"00001", {}}}, {}}, {"00002", {{"00002", {}}}, {}}};
    disc.titles = {{"eng", "A Disc of Tests"}};
    std::string error;
    QVERIFY2(bdgen::Write(root.toStdString(), disc, &error), error.c_str());

    TestWindow w;
    auto* label = w.Window->findChild<QLabel*>("sourceEditLabel");
    auto* report = w.Window->findChild<QAction*>("reportAction");
    QVERIFY(label && report);
    QVERIFY(!report->isEnabled());
    QSignalSpy shown(w.Window.get(), &MainWindow::detailsShown);
    w.Ui.sourceEdit->setText(Native(root));
    QVERIFY(shown.wait(10000));
    QVERIFY2(label->text().contains("A Disc of Tests"), qPrintable(label->text()));
    QVERIFY(report->isEnabled());

    const QString saved = Native(Temp->filePath("report.json"));
    w.Fake->NextFolder = saved;
    report->trigger();
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json.value("report").toString(), QStringLiteral("sarvo-disc"));
    QCOMPARE(json.value("title").toString(), QStringLiteral("A Disc of Tests"));
    QCOMPARE(json.value("playlists").toArray().size(), 2);
    QVERIFY(w.Fake->Errors.isEmpty());

    // Another source: no title, no report until it is read.
    w.Ui.sourceEdit->setText(QString());
    QVERIFY(!label->text().contains("A Disc of Tests"));
    QVERIFY(!report->isEnabled());
}

// A 3D film (00010, its dependent view in clip 00002), a flat playlist of
// the same clip (00011) and a UHD one with HDR10+ and a Dolby Vision layer
// (00020), each played by a title of its own (title 3 is BD-J): the marks in
// the length column, the tooltips, and what a screen reader hears, read
// from the window's rows as the accessibility tree gives them.
void tst_DiscScan::stereoAndUhdInTheLists()
{
    const QString root = Temp->filePath("navigation");
    std::string error;
    QVERIFY2(bdgen::Write(root.toStdString(), bdgen::NavigationSample(), &error), error.c_str());

    TestWindow w;
    QSignalSpy shown(w.Window.get(), &MainWindow::detailsShown);
    w.Ui.sourceEdit->setText(Native(root));
    QVERIFY(shown.wait(10000));
    QCOMPARE(w.Window->playlistNames(), QStringList({"00010", "00011", "00020"}));
    QCOMPARE(w.Window->clipNames(), QStringList({"00001", "00002", "00003", "00100"}));
    const DiscDetails& details = w.Window->findChild<DiscLists*>()->details();

    struct Expected {
        QString length;        // the length column
        QStringList marks;
        QString played;        // the tooltip's line of titles
        QString description;   // what follows the length and main-title part
    };
    const QList<Expected> expected{
        {"3D 1:30:00", {"3D"}, "Played by title 1", "; 3D; Played by title 1"},
        {"1:30:00", {}, "Played by title 2", "; Played by title 2"},
        {"UHD HDR 1:30:15", {"UHD", "HDR10+"}, "Played by title 4", "; UHD; HDR10+; Played by title 4"},
    };
    QAccessibleInterface* playlists = QAccessible::queryAccessibleInterface(w.Ui.playlistList);
    QVERIFY(playlists);
    QAccessibleTableInterface* table = playlists->tableInterface();
    QVERIFY(table);
    for (int row = 0; row < expected.size(); ++row) {
        const Expected& e = expected.at(row);
        const PlaylistDetails& playlist = details.playlists.at(row);
        QTreeWidgetItem* item = w.Ui.playlistList->topLevelItem(row);
        QCOMPARE(item->text(1), e.length);
        QCOMPARE(DiscLists::playlistMarks(playlist), e.marks);
        const QStringList tip = item->toolTip(0).split('\n');
        QVERIFY2(tip.contains(e.played), qPrintable(item->toolTip(0)));
        QVERIFY2(e.marks.isEmpty() ? !tip.first().endsWith(')')
                                   : tip.first().endsWith(" (" + e.marks.join(", ") + ")"),
                 qPrintable(tip.first()));
        const QString description = item->data(0, Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(description.endsWith(e.description), qPrintable(description));
        QAccessibleInterface* cell = table->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Description), description);
    }
    // The 3D film lists its dependent view among its clips; the UHD one its video.
    const QString film = w.Ui.playlistList->topLevelItem(0)->toolTip(0);
    QVERIFY2(film.contains("PlayItems: 1\n  00001.m2ts\nDependent-view clips (3D):\n  00002.m2ts"), qPrintable(film));
    QVERIFY2(!w.Ui.playlistList->topLevelItem(1)->toolTip(0).contains("Dependent"), "a flat playlist has no such clips");
    const QString uhd = w.Ui.playlistList->topLevelItem(2)->toolTip(0);
    QVERIFY2(uhd.contains("\nVideo: HEVC 2160p 23.976 HDR10+ BT.2020\nDolby Vision enhancement layer\n"), qPrintable(uhd));
    QCOMPARE(details.playlists.at(0).video, QStringLiteral("AVC 1080p 23.976"));

    // Clip 00002 is marked as the film's dependent view, in its size column,
    // its tooltip and its description; the others are not.
    const QStringList descriptions{"", "Dependent view (3D) of 00010", "", ""};
    QAccessibleTableInterface* clipTable = QAccessible::queryAccessibleInterface(w.Ui.clipList)->tableInterface();
    QVERIFY(clipTable);
    for (int row = 0; row < descriptions.size(); ++row) {
        QTreeWidgetItem* item = w.Ui.clipList->topLevelItem(row);
        const bool dependent = !descriptions.at(row).isEmpty();
        QCOMPARE(item->text(1).startsWith("3D "), dependent);
        QCOMPARE(item->data(0, Qt::AccessibleDescriptionRole).toString(), descriptions.at(row));
        QCOMPARE(clipTable->cellAt(row, 0)->text(QAccessible::Description), descriptions.at(row));
        QCOMPARE(item->toolTip(0).split('\n').contains(descriptions.at(row)), dependent);
    }
    QCOMPARE(w.Ui.clipList->topLevelItem(1)->toolTip(0).split('\n').mid(1), QStringList{"Dependent view (3D) of 00010"});
}

void tst_DiscScan::formatDuration_data()
{
    QTest::addColumn<quint64>("ticks");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << quint64(0) << "0:00:00";
    QTest::newRow("half a second rounds up") << quint64(22'500) << "0:00:01";
    QTest::newRow("just under half") << quint64(22'499) << "0:00:00";
    QTest::newRow("hours") << quint64(45'000ull * (10 * 3600 + 61)) << "10:01:01";
}

void tst_DiscScan::formatDuration()
{
    QFETCH(quint64, ticks);
    QFETCH(QString, text);
    QCOMPARE(DiscScan::formatDuration(ticks), text);
}

void tst_DiscScan::clipBytesWritten_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("prepare");
    QTest::addColumn<qint64>("written");
    const qint64 chunk = qint64(sv::RestoreChunkSize);
    const qint64 threshold = qint64(sv::CutThreshold);
    QTest::newRow("small head") << qint64(6144) << false << qint64(6144);
    QTest::newRow("head of a big clip") << chunk * 9 << false << chunk;
    QTest::newRow("-r: whole up to the threshold") << threshold << true << threshold;
    // A short rest joins the last whole chunk in the end chunk.
    QTest::newRow("-r: short rest") << threshold + 1 << true << 2 * chunk + chunk + 1;
    QTest::newRow("-r: long rest") << 6 * chunk - 100 << true << 3 * chunk - 100;
    QTest::newRow("-r: whole chunks") << 7 * chunk << true << 3 * chunk;
}

void tst_DiscScan::clipBytesWritten()
{
    QFETCH(qint64, size);
    QFETCH(bool, prepare);
    QFETCH(qint64, written);
    QCOMPARE(qint64(sv::ClipBytesWritten(quint64(size), prepare)), written);
}

void tst_DiscScan::estimate_data()
{
    QTest::addColumn<QString>("options");  // F, r, and the -p and -m numbers as "p:..", "m:.."
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<qint64>("bytes");     // -1: not known
    // Heads of 20,951,040 bytes; with -r clips above 83,804,160 bytes are cut
    // into head, middle and end: 66,854,400 bytes for the 3 GB clip,
    // 76,224,000 for the 600 MB one, 80,225,280 for the 3.6 GB one.
    QTest::newRow("nothing chosen: the largest clip") << "" << QStringList{"00003.m2ts"} << qint64(20'951'040);
    QTest::newRow("-F: all clips")
        << "F" << QStringList{"00001.m2ts", "00002.m2ts", "00003.m2ts", "00009.m2ts"} << qint64(62'859'264);
    QTest::newRow("-F with -r: every clip prepared")
        << "F r" << QStringList{"00001.m2ts", "00002.m2ts", "00003.m2ts", "00009.m2ts"} << qint64(223'309'824);
    QTest::newRow("playlist") << "p:00001" << QStringList{"00001.m2ts", "00002.m2ts"} << qint64(41'902'080);
    QTest::newRow("playlists, then clips, each once")
        << "p:00001,00003 m:00002,00009" << QStringList{"00001.m2ts", "00002.m2ts", "00009.m2ts"} << qint64(41'908'224);
    QTest::newRow("-r: the largest clip in three chunks") << "r" << QStringList{"00003.m2ts"} << qint64(80'225'280);
    QTest::newRow("-r: a small clip whole") << "r m:00009" << QStringList{"00009.m2ts"} << qint64(6144);
    QTest::newRow("a playlist that is not there") << "p:00008" << QStringList{} << qint64(-1);
    QTest::newRow("a playlist cut short, as a copy reads it") << "p:00004" << QStringList{"00001.m2ts"}
                                                              << qint64(20'951'040);
}

void tst_DiscScan::estimate()
{
    QFETCH(QString, options);
    QFETCH(QStringList, clips);
    QFETCH(qint64, bytes);
    const QString root = MakeGeneratedDisc();
    QVERIFY(!root.isEmpty());
    const DiscListing listing = DiscScan::list(root);

    EngineChoice choice;
    choice.run.source = toEnginePath(root);
    choice.run.target = toEnginePath(Temp->filePath("out"));
    for (const QString& option : options.split(' ', Qt::SkipEmptyParts)) {
        if (option == "F")
            choice.run.allClips = true;
        else if (option == "r")
            choice.run.prepareRestore = true;
        else if (option.startsWith("p:"))
            choice.run.playlists = option.mid(2).toStdString();
        else if (option.startsWith("m:"))
            choice.run.clips = option.mid(2).toStdString();
    }
    RunEstimate estimate = estimateRun(choice, listing);
    // Through the disc model the window has read, the same: one rule.
    const DiscDetails details = DiscScan::readDetails(root, listing);
    QVERIFY(details.model);
    RunEstimate throughModel = estimateRun(choice, listing, details.model.get());
    QCOMPARE(throughModel.known, estimate.known);
    QCOMPARE(throughModel.clips, estimate.clips);
    QCOMPARE(throughModel.bytes, estimate.bytes);
    // From what the window has read, without touching the source: the same
    // answer where the model read every chosen playlist; before the model,
    // none where a playlist is chosen.
    bool modelReadThem = true;
    for (const QString& number : QString::fromStdString(choice.run.playlists).split(',', Qt::SkipEmptyParts))
        modelReadThem = modelReadThem && details.model->FindPlaylist(number.toStdString());
    const std::optional<RunEstimate> listed = estimateFromListing(choice, listing, details.model.get());
    QCOMPARE(listed.has_value(), modelReadThem);
    if (listed) {
        QCOMPARE(listed->known, estimate.known);
        QCOMPARE(listed->clips, estimate.clips);
        QCOMPARE(listed->bytes, estimate.bytes);
    }
    const std::optional<RunEstimate> unread = estimateFromListing(choice, listing);
    QCOMPARE(unread.has_value(), choice.run.playlists.empty());
    if (unread) {
        QCOMPARE(unread->clips, estimate.clips);
        QCOMPARE(unread->bytes, estimate.bytes);
    }
    QCOMPARE(estimate.known, bytes >= 0);
    if (bytes >= 0) {
        if (choice.run.allClips)
            estimate.clips.sort();  // -F: as the folder lists them
        QCOMPARE(estimate.clips, clips);
        QCOMPARE(estimate.bytes, bytes);
    }
    // Without a source that passed the check nothing is known.
    QVERIFY(!estimateRun(choice, DiscListing()).known);
}

QTEST_MAIN(tst_DiscScan)
#include "tst_discscan.moc"
