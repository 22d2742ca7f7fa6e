// The queue of discs beside the current one: what it lists and where each
// run goes, drops and "Add discs…", the runs one after another with the fake
// and the real engine, Stop and closing in the middle, and its CSV report.
#include "GuiTestSupport.h"

#include "QueueModel.h"
#include "QueuePanel.h"
#include "RunEnding.h"
#include "bdgen.h"
#include "rules/DefaultTarget.h"
#include "rules/EngineOutput.h"

#include <QAbstractItemModel>
#include <QMimeData>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString FakeEngine()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" SARVO_FAKE_ENGINE_NAME);
}

void SetScript(const QStringList& steps)
{
    qputenv("SARVO_FAKE_SCRIPT", steps.join('\n').toUtf8());
}

// The engine's final report, as the fake writes it, with `code`.
QString Report(int code)
{
    return QStringLiteral(R"(out \n\rExit Code: %1\n\rSarvo done!\r\n)").arg(code);
}

// A small disc: one playlist of `seconds` with the given languages, one clip.
bool WriteDisc(const QString& root, std::uint32_t seconds = 600, std::vector<std::string> audio = {"eng", "deu"},
               std::vector<std::string> subtitles = {"eng"})
{
    bdgen::Disc disc;
    disc.clips = {{"00001", 6144 * 40, seconds}};
    bdgen::Playlist playlist;
    playlist.number = "00001";
    playlist.items = {{"00001", {}}};
    playlist.audioLanguages = std::move(audio);
    playlist.subtitleLanguages = std::move(subtitles);
    disc.playlists = {playlist};
    std::string error;
    if (!bdgen::Write(root.toStdString(), disc, &error)) {
        qWarning("%s", error.c_str());
        return false;
    }
    return true;
}

// Fields of an RFC 4180 text, read independently of the writer: quoted
// fields may hold commas, doubled quotes and line breaks.
QList<QStringList> ReadCsv(const QString& text, bool* wellFormed)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldWasQuoted = false;
    *wellFormed = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            if (!field.isEmpty())
                *wellFormed = false;
            quoted = fieldWasQuoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
            fieldWasQuoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldWasQuoted = false;
            ++i;
        } else if (c == '\n' || c == '\r') {
            *wellFormed = false;  // a bare line break outside quotes
        } else {
            if (fieldWasQuoted)
                *wellFormed = false;
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !row.isEmpty())
        *wellFormed = false;  // the last line has no CR LF
    return rows;
}

QStringList LogLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class tst_Queue : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void whereEachDiscGoes_data();
    void whereEachDiscGoes();
    void discsOfOneNameGoIntoFoldersOfTheirOwn();
    void csvFields_data();
    void csvFields();
    void dropsOfSeveralFillTheQueue();
    void oneDropLeavesTheWindowAsItIs();
    void addDiscsFromALibraryFolder();
    void queueWithAFailingDisc();
    void stopInTheMiddle();
    void spaceQuestionsBeforeTheQueue_data();
    void spaceQuestionsBeforeTheQueue();
    void closeDuringAQueue_data();
    void closeDuringAQueue();
    void realEngineQueue();

private:
    void Drop(const QStringList& paths);
    void WaitUntilRead();
    QueueModel& Model() { return W->Window->queue()->model(); }
    QPushButton* Button(const char* name) { return W->Window->findChild<QPushButton*>(name); }
    void RunQueue();

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
    QString Log;
};

void tst_Queue::init()
{
    qunsetenv("SARVO_FAKE_SCRIPT");
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
    Log = Temp->filePath("runs.log");
    qputenv("SARVO_FAKE_LOG", QFile::encodeName(Log));
    W = std::make_unique<TestWindow>();
    // Plenty of room: no space question unless a test asks for one.
    W->Window->setDriveSpaceSource([](const QString&) { return DriveSpace{}; });
}

void tst_Queue::cleanup()
{
    W.reset();
    Temp.reset();
    qunsetenv("SARVO_FAKE_SCRIPT");
    qunsetenv("SARVO_FAKE_LOG");
}

void tst_Queue::Drop(const QStringList& paths)
{
    MainWindow& window = *W->Window;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint position(400, 112);  // the window's free area
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());
}

void tst_Queue::WaitUntilRead()
{
    QTRY_VERIFY_WITH_TIMEOUT(!W->Window->queue()->isReading(), 30000);
}

void tst_Queue::RunQueue()
{
    QPushButton* start = Button("queueStartButton");
    QVERIFY(start && start->isEnabled());
    start->click();
    QVERIFY(W->Window->queue()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!W->Window->queue()->isRunning(), 60000);
    QVERIFY(W->Window->runner() == nullptr);
}

// Each disc's target: `<target>/<disc name>` under a target folder, else the
// engine's default target; the options as the command line shows them.
void tst_Queue::whereEachDiscGoes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("targetFolder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");  // empty: the engine's default target

    const QString root = QDir::tempPath() + "/Films";
    QTest::newRow("folder into the target") << root + "/Heat" << false << root + "/Out" << "Heat" << root + "/Out/Heat";
    QTest::newRow("image into the target") << root + "/Alien.ISO" << true << root + "/Out" << "Alien" << root + "/Out/Alien";
    QTest::newRow("folder, no target") << root + "/Heat" << false << "" << "Heat" << "";
    QTest::newRow("image, no target") << root + "/Alien.iso" << true << "" << "Alien" << "";
    QTest::newRow("a dot in a folder's name") << root + "/Dr. No" << false << root + "/Out" << "Dr. No"
                                              << root + "/Out/Dr. No";
}

void tst_Queue::whereEachDiscGoes()
{
    QFETCH(QString, source);
    QFETCH(bool, image);
    QFETCH(QString, targetFolder);
    QFETCH(QString, name);
    QFETCH(QString, target);

    QueueEntry entry;
    entry.source = Native(source);
    entry.isImage = image;
    QCOMPARE(entry.name(), name);
    const QString expected = target.isEmpty()
                                 ? fromEnginePath(sv::DefaultTargetFolder(toEnginePath(Native(source)), image))
                                 : target;
    QCOMPARE(entry.target(Native(targetFolder)), Native(QFileInfo(expected).absoluteFilePath()));
    const EngineChoice choice = entry.choice(Native(targetFolder));
    QCOMPARE(choice.sourcePath(), Native(source));
    QCOMPARE(choice.sourceIsImage, image);
    QCOMPARE(choice.targetPath(), target.isEmpty() ? QString() : Native(target));

    // The options it runs with, as a single Start would hand them over.
    QCOMPARE(entry.optionsText(), QStringLiteral("the largest clip"));
    entry.fullStructure = entry.prepareRestore = true;
    QCOMPARE(entry.optionsText(), QStringLiteral("-f -r"));
    entry.allClips = true;
    QCOMPARE(entry.optionsText(), QStringLiteral("-F -r"));
    entry.listing.restoreMode = true;
    QCOMPARE(entry.optionsText(), QStringLiteral("-R"));
    QCOMPARE(entry.choice(Native(targetFolder)).run.restore, true);
}

// Discs of one name (in any case, an image's beside a folder's) would write
// into one folder of the target: each after the first gets its number.
void tst_Queue::discsOfOneNameGoIntoFoldersOfTheirOwn()
{
    const QString root = QDir::tempPath() + "/Films";
    QueueModel model;
    model.setTargetFolder(Native(root + "/Out"));
    const struct {
        QString source;
        bool image;
        QString target;
    } discs[] = {
        {root + "/A/Heat", false, root + "/Out/Heat"},
        {root + "/B/heat", false, root + "/Out/heat (2)"},
        {root + "/C/Heat.iso", true, root + "/Out/Heat (3)"},
        {root + "/C/Alien.iso", true, root + "/Out/Alien"},
    };
    for (const auto& disc : discs)
        model.append(Native(disc.source), disc.image, false, false, false);
    for (int row = 0; row < int(std::size(discs)); ++row) {
        QCOMPARE(model.entry(row).target(model.targetFolder()), Native(discs[row].target));
        QCOMPARE(model.entry(row).choice(model.targetFolder()).targetPath(), Native(discs[row].target));
    }
    // A disc added after one of its name left takes the free name.
    model.removeRows({0});
    model.append(Native(root + "/D/Heat"), false, false, false, false);
    QCOMPARE(model.entries().last().target(model.targetFolder()), Native(root + "/Out/Heat"));
}

void tst_Queue::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Heat" << "Heat";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "Heat, Part 2" << "\"Heat, Part 2\"";
    QTest::newRow("quote") << "The \"Cut\"" << "\"The \"\"Cut\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("blanks stay bare") << " a b " << " a b ";
}

void tst_Queue::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvField(text), field);
    bool wellFormed = false;
    const QList<QStringList> rows = ReadCsv(field + ",x\r\n", &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(rows, QList<QStringList>({{text, "x"}}));
}

// Several names dropped fill the queue with the discs among them, library
// folders searched; the fields and the current disc stay as they were.
void tst_Queue::dropsOfSeveralFillTheQueue()
{
    const QString library = Temp->filePath("Library");
    QVERIFY(WriteDisc(library + "/Heat", 6123, {"eng"}, {}));
    QVERIFY(WriteDisc(library + "/Crime/Ronin"));
    QVERIFY(QDir().mkpath(library + "/Empty"));
    QVERIFY(WriteDisc(Temp->filePath("Alien"), 7000, {"eng", "fra"}, {"eng", "fra"}));
    QVERIFY(QDir().mkpath(Temp->filePath("Notes")));

    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    const int stopRight = W->Ui.stopButton->geometry().right();
    QWidget* panel = window.findChild<QWidget*>("queuePanel");
    QVERIFY(panel && !panel->isVisible());

    Drop({Temp->filePath("Alien"), library, Temp->filePath("Notes")});
    WaitUntilRead();
    QCOMPARE(Model().rowCount(), 3);
    QVERIFY(panel->isVisible());
    // Beside the controls, which keep their width as far as the screen has room.
    QCOMPARE(panel->geometry(), QRect(window.width() - QueuePanel::DesignWidth, 0, QueuePanel::DesignWidth, window.height()));
    QVERIFY(W->Ui.stopButton->geometry().right() < panel->x());
    QVERIFY(window.width() > before.width());
    // A wider window widens the queue, not the controls; a narrower one
    // takes from the queue no further than its least width.
    window.resize(before.width() + QueuePanel::DesignWidth + 100, window.height());
    QTRY_COMPARE(panel->width(), QueuePanel::DesignWidth + 100);
    QCOMPARE(W->Ui.stopButton->geometry().right(), stopRight);
    window.resize(before.width() + QueuePanel::DesignWidth - 100, window.height());
    QTRY_COMPARE(panel->width(), QueuePanel::DesignWidth);
    QCOMPARE(W->Ui.stopButton->geometry().right(), stopRight - 100);
    QVERIFY(W->Ui.sourceEdit->text().isEmpty());
    QVERIFY(W->Ui.targetEdit->text().isEmpty());
    QVERIFY(W->Fake->Errors.isEmpty());

    // Sorted by path; each with its details as the disc model reads them.
    QCOMPARE(Model().entry(0).source, Native(Temp->filePath("Alien")));
    QCOMPARE(Model().entry(1).source, Native(library + "/Crime/Ronin"));
    QCOMPARE(Model().entry(2).source, Native(library + "/Heat"));
    const auto cell = [&](int row, int column) { return Model().data(Model().index(row, column), Qt::DisplayRole).toString(); };
    QCOMPARE(cell(0, QueueModel::Disc), QStringLiteral("Alien"));
    QCOMPARE(cell(0, QueueModel::MainTitle), QStringLiteral("00001"));
    QCOMPARE(cell(0, QueueModel::Length), QStringLiteral("1:56:40"));
    QCOMPARE(cell(0, QueueModel::Languages), QStringLiteral("audio eng (AC-3), fra (AC-3); subtitles eng, fra"));
    QCOMPARE(cell(2, QueueModel::Length), QStringLiteral("1:42:03"));
    QCOMPARE(cell(2, QueueModel::Languages), QStringLiteral("audio eng (AC-3)"));
    QVERIFY(Model().entry(2).size().has_value());
    QCOMPARE(*Model().entry(2).size(), qint64(6144 * 40));
    QCOMPARE(cell(2, QueueModel::State), QStringLiteral("Waiting"));
    // Without a target folder each goes to its default target; with one, into it.
    QCOMPARE(cell(1, QueueModel::Target), Native(library + "/Crime/Ronin/Sarvo - Ronin"));
    W->Ui.targetEdit->setText(Native(Temp->filePath("Out")));
    QCOMPARE(cell(1, QueueModel::Target), Native(Temp->filePath("Out/Ronin")));
    // A screen reader hears the row's state and where it goes.
    const QString spoken = Model().data(Model().index(1, QueueModel::Disc), Qt::AccessibleDescriptionRole).toString();
    QVERIFY2(spoken.startsWith("Ronin; ") && spoken.contains("into \"" + Native(Temp->filePath("Out/Ronin")) + "\"")
                 && spoken.endsWith("; Waiting"),
             qPrintable(spoken));

    // The same again adds nothing; a drop of nothing that is a disc says so.
    Drop({Temp->filePath("Alien"), library + "/Heat"});
    WaitUntilRead();
    QCOMPARE(Model().rowCount(), 3);
    Drop({Temp->filePath("Notes"), library + "/Empty"});
    QTRY_COMPARE(W->Fake->Errors.size(), 1);
    QVERIFY2(W->Fake->Errors.at(0).startsWith("No disc was found in"), qPrintable(W->Fake->Errors.at(0)));

    // Per row: the options change, rows go, and an empty queue hides again.
    QTableView* view = window.findChild<QTableView*>("queueView");
    QVERIFY(view);
    // The keyboard reaches the queue after the command line, and Space ticks a row's option.
    QList<QWidget*> order;
    const QList<QWidget*> queueControls{view, Button("queueAddButton"), Button("queueRemoveButton"),
                                        Button("queueClearButton"), Button("queueStartButton"),
                                        Button("queueReportButton")};
    QWidget* w = W->Ui.commandLineEdit;
    do {
        if ((w == W->Ui.commandLineEdit || queueControls.contains(w)) && (w->focusPolicy() & Qt::TabFocus))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != W->Ui.sourceEdit);
    QCOMPARE(order, QList<QWidget*>{W->Ui.commandLineEdit} + queueControls);
    view->setCurrentIndex(Model().index(0, QueueModel::Prepare));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(Model().entry(0).optionsText(), QStringLiteral("-r"));
    QCOMPARE(Model().data(Model().index(0, QueueModel::Prepare), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    view->selectRow(0);
    Button("queueRemoveButton")->click();
    QCOMPARE(Model().rowCount(), 2);
    QCOMPARE(Model().entry(0).name(), QStringLiteral("Ronin"));
    Button("queueClearButton")->click();
    QCOMPARE(Model().rowCount(), 0);
    QVERIFY(!panel->isVisible());
    QCOMPARE(window.size(), before);
}

// One dropped disc is the current disc as ever: no queue, the same size.
void tst_Queue::oneDropLeavesTheWindowAsItIs()
{
    QVERIFY(WriteDisc(Temp->filePath("Heat")));
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize size = window.size();
    const QSize minimum = window.minimumSize();
    Drop({Temp->filePath("Heat")});
    QCOMPARE(W->Ui.sourceEdit->text(), Native(Temp->filePath("Heat")));
    QCOMPARE(window.playlistNames(), QStringList{"00001"});
    QVERIFY(!window.queue()->isReading());
    QCOMPARE(Model().rowCount(), 0);
    QVERIFY(!window.findChild<QWidget*>("queuePanel")->isVisible());
    QCOMPARE(window.size(), size);
    QCOMPARE(window.minimumSize(), minimum);
}

// "Add discs…" takes a library folder, whose discs the library rule finds,
// with the options ticked when they were added.
void tst_Queue::addDiscsFromALibraryFolder()
{
    const QString library = Temp->filePath("Shelf");
    QVERIFY(WriteDisc(library + "/A/Heat"));
    QVERIFY(WriteDisc(library + "/Ronin"));
    QVERIFY(WriteDisc(library + "/Ronin/Extras/Inner"));  // inside a disc: not looked for
    W->Ui.fullStructureCheck->setChecked(true);
    W->Fake->NextFolder = Native(library);
    QAction* add = W->Window->findChild<QAction*>("addDiscsAction");
    QVERIFY(add);
    add->trigger();
    WaitUntilRead();
    QCOMPARE(Model().rowCount(), 2);
    QCOMPARE(Model().entry(0).name(), QStringLiteral("Heat"));
    QCOMPARE(Model().entry(1).name(), QStringLiteral("Ronin"));
    QCOMPARE(W->Fake->FolderTitles, QStringList{"Add a disc folder, or a library folder of discs"});
    for (const QueueEntry& entry : Model().entries())
        QCOMPARE(entry.optionsText(), QStringLiteral("-f"));
    // Ticked later: the queued discs keep theirs.
    W->Ui.prepareRestoreCheck->setChecked(true);
    QCOMPARE(Model().entry(0).optionsText(), QStringLiteral("-f"));
}

// Three discs, the second of which the engine refuses: the queue goes on,
// each run with the arguments a single Start gives, and the report tells it.
void tst_Queue::queueWithAFailingDisc()
{
    for (const char* name : {"Alien", "Broken", "Heat"})
        QVERIFY(WriteDisc(Temp->filePath(name)));
    SetScript({"log", "out Sarvo Start\\r\\n", "progress 1 4", "sleep 300", "progress 3 4", "sleep 100",
               "if Broken out -\\n\\rExit Code: 3\\r\\nError Text:\\r\\nno room\\n\\rSarvo done!\\r\\n", "if Broken exit 3",
               Report(0)});
    MainWindow& window = *W->Window;
    window.setEngineProgram(FakeEngine());
    window.show();
    W->Ui.targetEdit->setText(Native(Temp->filePath("Out")));
    Drop({Temp->filePath("Alien"), Temp->filePath("Broken"), Temp->filePath("Heat")});
    WaitUntilRead();
    QCOMPARE(Model().rowCount(), 3);

    QPushButton* start = Button("queueStartButton");
    start->click();
    QVERIFY(window.queue()->isRunning());
    // While it runs the choice is locked and the queue cannot change.
    QVERIFY(!W->Ui.sourceEdit->isEnabled());
    QVERIFY(!W->Ui.fullStructureCheck->isEnabled());
    QVERIFY(!Button("queueAddButton")->isEnabled());
    QVERIFY(!Button("queueClearButton")->isEnabled());
    QVERIFY(!start->isEnabled());
    QVERIFY(!Model().setData(Model().index(2, QueueModel::FullStructure), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(Model().entry(0).state == QueueEntry::State::Running);
    // The command line is the running disc's.
    QVERIFY2(W->Ui.commandLineEdit->text().contains(Native(Temp->filePath("Out/Alien"))),
             qPrintable(W->Ui.commandLineEdit->text()));
    // The status line tells the queue's progress.
    QLabel* status = window.findChild<QLabel*>("statusLabel");
    QVERIFY(status);
    QTRY_VERIFY2_WITH_TIMEOUT(status->text().startsWith("Queue: disc 1 of 3, 8%"), qPrintable(status->text()), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(status->text().startsWith("Queue: disc 3 of 3, 91%"), qPrintable(status->text()), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.queue()->isRunning(), 60000);

    const QList<QueueEntry>& rows = Model().entries();
    QVERIFY(rows.at(0).state == QueueEntry::State::Finished);
    QVERIFY(rows.at(1).state == QueueEntry::State::Failed);
    QVERIFY(rows.at(2).state == QueueEntry::State::Finished);
    QCOMPARE(rows.at(1).ending, QStringLiteral("Failed (exit code 3): %1: no room").arg(exitCodeMeaning(3)));
    QVERIFY2(rows.at(0).ending.startsWith("Finished (exit code 0): the copy is in \"" + Native(Temp->filePath("Out/Alien"))),
             qPrintable(rows.at(0).ending));
    const QString summary = window.queue()->statusText();
    QVERIFY2(summary.startsWith("Queue ended: 2 done, 1 failed, 0 stopped; "), qPrintable(summary));
    QCOMPARE(window.findChild<QLabel*>("queueSummary")->text(), summary);
    QCOMPARE(status->text(), summary);
    QVERIFY2(!W->Ui.commandLineEdit->text().contains(Native(Temp->filePath("Heat"))),
             qPrintable(W->Ui.commandLineEdit->text()));  // the window's own choice again: no source
    QVERIFY(W->Ui.sourceEdit->isEnabled());
    QVERIFY(start->isEnabled());  // the failed disc can run again

    // Each run got what a single Start of that disc with its options hands over.
    const QStringList runs = LogLines(Log);
    QCOMPARE(runs.size(), 3);
    const QStringList names{"Alien", "Broken", "Heat"};
    for (int i = 0; i < 3; ++i) {
        W->Ui.sourceEdit->setText(Native(Temp->filePath(names.at(i))));
        W->Ui.targetEdit->setText(Native(Temp->filePath("Out/" + names.at(i))));
        const QStringList single = QStringList{QString::fromLatin1(sv::output::MachineProgressOption)}
                                   + window.engineArguments();
        QCOMPARE(runs.at(i), single.join('\t'));
    }

    // The report, read back by a CSV reader.
    W->Fake->NextFolder = Native(Temp->filePath("queue.csv"));
    Button("queueReportButton")->click();
    QFile file(Temp->filePath("queue.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool wellFormed = false;
    const QList<QStringList> table = ReadCsv(QString::fromUtf8(file.readAll()), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(table.size(), 4);
    QCOMPARE(table.at(0), QStringList({"source", "name", "title", "main playlist", "length", "languages", "clip bytes",
                                       "options", "target", "state", "ending", "bytes written"}));
    for (int i = 0; i < 3; ++i) {
        const QStringList& line = table.at(i + 1);
        QCOMPARE(line.size(), 12);
        QCOMPARE(line.at(0), Native(Temp->filePath(names.at(i))));
        QCOMPARE(line.at(1), names.at(i));
        QCOMPARE(line.at(4), QStringLiteral("0:10:00"));
        QCOMPARE(line.at(5), QStringLiteral("audio eng (AC-3), deu (AC-3); subtitles eng"));
        QCOMPARE(line.at(6), QString::number(6144 * 40));
        QCOMPARE(line.at(7), QStringLiteral("the largest clip"));
        QCOMPARE(line.at(10), rows.at(i).ending);
    }
    QCOMPARE(table.at(1).at(9), QStringLiteral("finished"));
    QCOMPARE(table.at(2).at(9), QStringLiteral("failed"));
    QCOMPARE(table.at(3).at(9), QStringLiteral("finished"));
}

// Stop ends the current run; the rest do not start.
void tst_Queue::stopInTheMiddle()
{
    for (const char* name : {"Alien", "Hang", "Heat"})
        QVERIFY(WriteDisc(Temp->filePath(name)));
    SetScript({"log", "out Sarvo Start\\r\\n", "progress 1 2", "if Hang hang", Report(0)});
    MainWindow& window = *W->Window;
    window.setEngineProgram(FakeEngine());
    Drop({Temp->filePath("Alien"), Temp->filePath("Hang"), Temp->filePath("Heat")});
    WaitUntilRead();
    Button("queueStartButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Model().entry(1).state == QueueEntry::State::Running && window.runner() != nullptr, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(Log).size(), 2, 20000);  // the second engine is under way
    W->Ui.stopButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.queue()->isRunning(), 20000);
    QVERIFY(window.runner() == nullptr);
    QVERIFY(Model().entry(0).state == QueueEntry::State::Finished);
    QVERIFY(Model().entry(1).state == QueueEntry::State::Stopped);
    QVERIFY(Model().entry(2).state == QueueEntry::State::NotStarted);
    QVERIFY2(Model().entry(1).ending.startsWith("Stopped: "), qPrintable(Model().entry(1).ending));
    QCOMPARE(Model().entry(2).ending, QStringLiteral("Not started: the queue was stopped"));
    QVERIFY2(window.queue()->statusText().startsWith("Queue ended: 1 done, 0 failed, 1 stopped, 1 not started; "),
             qPrintable(window.queue()->statusText()));
    QCOMPARE(LogLines(Log).size(), 2);

    // Started again, the discs that did not finish run; the one that did stays done.
    SetScript({"log", "out Sarvo Start\\r\\n", Report(0)});
    RunQueue();
    QCOMPARE(LogLines(Log).size(), 4);
    for (const QueueEntry& entry : Model().entries())
        QVERIFY(entry.state == QueueEntry::State::Finished);
}

void tst_Queue::spaceQuestionsBeforeTheQueue_data()
{
    QTest::addColumn<qint64>("available");  // on the drive written to
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("runs");
    QTest::newRow("room enough: no question") << (qint64(1) << 40) << false << 0 << 2;
    QTest::newRow("too small, Yes: both run") << qint64(100) << true << 2 << 2;
    QTest::newRow("too small, No: none runs") << qint64(100) << false << 2 << 0;
    QTest::newRow("free space unknown: no question") << qint64(-1) << false << 0 << 2;
}

// The question a single Start asks before a run that will not fit is asked
// for each disc before the queue starts; No leaves that disc out.
void tst_Queue::spaceQuestionsBeforeTheQueue()
{
    QFETCH(qint64, available);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(int, runs);
    for (const char* name : {"Alien", "Heat"})
        QVERIFY(WriteDisc(Temp->filePath(name)));
    SetScript({"log", "out Sarvo Start\\r\\n", Report(0)});
    MainWindow& window = *W->Window;
    window.setEngineProgram(FakeEngine());
    window.setDriveSpaceSource([=](const QString&) { return DriveSpace{available}; });
    W->Fake->Answer = answer;
    Drop({Temp->filePath("Alien"), Temp->filePath("Heat")});
    WaitUntilRead();
    Button("queueStartButton")->click();
    QCOMPARE(W->Fake->Questions.size(), questions);
    for (const QString& question : W->Fake->Questions)
        QVERIFY2(question.endsWith("Start anyway?") && (question.startsWith("Alien:\n") || question.startsWith("Heat:\n")),
                 qPrintable(question));
    QTRY_VERIFY_WITH_TIMEOUT(!window.queue()->isRunning(), 20000);
    QCOMPARE(LogLines(Log).size(), runs);
    for (const QueueEntry& entry : Model().entries()) {
        QVERIFY(entry.state == (runs > 0 ? QueueEntry::State::Finished : QueueEntry::State::NotStarted));
        if (runs == 0)
            QCOMPARE(entry.ending, QStringLiteral("Not started: No was the answer before the queue started"));
    }
}

void tst_Queue::closeDuringAQueue_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: stopped and closed") << true;
    QTest::newRow("No: the queue goes on") << false;
}

// Closing asks, as during a single run; Yes stops the run and the rest.
void tst_Queue::closeDuringAQueue()
{
    QFETCH(bool, yes);
    for (const char* name : {"Hang", "Heat"})
        QVERIFY(WriteDisc(Temp->filePath(name)));
    SetScript({"log", "out Sarvo Start\\r\\n", "if Hang sleep 1500", Report(0)});
    MainWindow& window = *W->Window;
    window.setEngineProgram(FakeEngine());
    window.show();
    Drop({Temp->filePath("Hang"), Temp->filePath("Heat")});
    WaitUntilRead();
    Button("queueStartButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(Log).size(), 1, 20000);
    QVERIFY(window.runner() != nullptr);
    W->Fake->Answer = yes;
    QCOMPARE(window.close(), yes);
    QCOMPARE(W->Fake->Questions, QStringList{"A queue is running. Stop it and close?"});
    if (yes) {
        QVERIFY(!window.queue()->isRunning());
        QVERIFY(window.runner() == nullptr);
        QVERIFY(Model().entry(0).state == QueueEntry::State::Stopped);
        QVERIFY(Model().entry(1).state == QueueEntry::State::NotStarted);
        QCOMPARE(LogLines(Log).size(), 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!window.queue()->isRunning(), 20000);
        QVERIFY(Model().entry(0).state == QueueEntry::State::Finished);
        QVERIFY(Model().entry(1).state == QueueEntry::State::Finished);
        QCOMPARE(LogLines(Log).size(), 2);
    }
}

// The real engine on three discs, one without STREAM, into a target folder:
// the two copies are made, the broken one fails with the engine's words.
void tst_Queue::realEngineQueue()
{
#ifndef SARVO_REAL_ENGINE
    QSKIP("the engine is not built");
#endif
    QVERIFY(WriteDisc(Temp->filePath("Alien")));
    QVERIFY(WriteDisc(Temp->filePath("Broken")));
    QVERIFY(QDir(Temp->filePath("Broken/BDMV/STREAM")).removeRecursively());
    QVERIFY(WriteDisc(Temp->filePath("Heat"), 900));
    MainWindow& window = *W->Window;
    const QString out = Temp->filePath("Out");
    QVERIFY(QDir().mkpath(out));
    W->Ui.targetEdit->setText(Native(out));
    Drop({Temp->filePath("Alien"), Temp->filePath("Broken"), Temp->filePath("Heat")});
    WaitUntilRead();
    QVERIFY2(Model().entry(1).stateText().startsWith("Waiting: "), qPrintable(Model().entry(1).stateText()));
    RunQueue();

    const QList<QueueEntry>& rows = Model().entries();
    QVERIFY2(rows.at(0).state == QueueEntry::State::Finished, qPrintable(rows.at(0).ending));
    QVERIFY2(rows.at(1).state == QueueEntry::State::Failed, qPrintable(rows.at(1).ending));
    QVERIFY2(rows.at(2).state == QueueEntry::State::Finished, qPrintable(rows.at(2).ending));
    QVERIFY2(rows.at(1).ending.startsWith("Failed (exit code "), qPrintable(rows.at(1).ending));
    qint64 written = 0;
    for (const char* name : {"Alien", "Heat"}) {
        QVERIFY(QFileInfo::exists(out + "/" + name + "/BDMV/STREAM/00001.m2ts"));
        const std::optional<qint64> size = copySize(Native(out + "/" + name));
        QVERIFY(size && *size > 0);
        written += *size;
    }
    QVERIFY(!QFileInfo::exists(out + "/Broken/BDMV/STREAM"));
    QCOMPARE(Model().summary().written, written);
    QCOMPARE(Model().summary().finished, 2);
    QCOMPARE(Model().summary().failed, 1);
    QVERIFY2(window.queue()->statusText().startsWith("Queue ended: 2 done, 1 failed, 0 stopped; "),
             qPrintable(window.queue()->statusText()));
}

QTEST_MAIN(tst_Queue)
#include "tst_queue.moc"
