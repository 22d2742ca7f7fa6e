// The main window: controls, source check and lists, the command line, drops,
// browsing and opening listed files.
#include "GuiTestSupport.h"
#include "DiscLists.h"
#include "SizeText.h"
#include "rules/ClipBytes.h"
#include "rules/StructureCheck.h"
#include "PathText.h"
#include "ProgramFiles.h"
#include "RunEstimate.h"

#include <QCheckBox>
#include <QCompleter>
#include <QSettings>
#include <QStatusBar>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QScreen>
#include <QToolButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTreeWidget>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowSettings();
    void controls_data();
    void controls();
    void labelsSitOnTheirFields();
    void captionsFit();
    void columnsFit();
    void tabOrder();
    void focusFrameIsVisible();
    void accessibleNames();
    void fullWithHeadsIncludesFullStructure();

    void validSource();
    void windowFollowsTheSource_data();
    void windowFollowsTheSource();
    void reenteringTheSourceClearsSelections();
    void sourceWithoutStructure_data();
    void sourceWithoutStructure();
    void runFolderProblems_data();
    void runFolderProblems();
    void preparedFolder();
    void typingAsksOnlyWhenCommitted_data();
    void typingAsksOnlyWhenCommitted();
    void chooserClickWhileTypingIsNotSwallowed();

    void commandLine_data();
    void commandLine();
    void selectedNumbersInListOrder();
    void lengthsSizesAndTooltips();
    void angleAndSubPathClipsNamed();
    void statusLine();
    void slowEstimateHoldsNothingUp();

    void drops_data();
    void drops();
    void browse();
    void browseToTheShownFolderChangesNothing();
    void sourceMenu();
    void imageSource();
    void imageProblems_data();
    void imageProblems();

    void doubleClickOpensFocusedItem();
    void openFailures_data();
    void openFailures();

    void stopWithoutRunnerDoesNothing();

    void settingsRemembered();
    void pathsFromFields_data();
    void pathsFromFields();
    void pathsComplete();
    void dialogsStartBesideTheSource();
    void discSummary();
    void helpAndAbout();

private:
    // Playlists 00001 (1:00:00 of clips 00001 and 00002), 00002 (10:00:00,
    // the main title), 00003 (cut short); clips of 1 GB, 300 KB and 25 GB as
    // sparse files.
    QString MakeFilmDisc();
    void ShowDetails(const QString& source);
    QString Disc(const QString& name) const { return Native(Temp->filePath(name)); }
    QStringList ItemTexts(const QTreeWidget* list) const;
    void Select(QTreeWidget* list, const QStringList& names);

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
    QString Src;  // a valid disc with a few playlists and clips
};

void tst_MainWindow::init()
{
    // The window writes numbers as the user's locale does; the texts below
    // are those of the C locale, whatever the machine's language.
    QLocale::setDefault(QLocale::c());
    Temp = std::make_unique<QTemporaryDir>();
    QVERIFY(Temp->isValid());
    QVERIFY(MakeDisc(Temp->filePath("disc"), {"00003.mpls", "00001.mpls", "00010.mpls"},
                     {"00012.m2ts", "00009.m2ts"}));
    Src = Disc("disc");
    W = std::make_unique<TestWindow>();
}

void tst_MainWindow::cleanup()
{
    W.reset();
    Temp.reset();
}

QStringList tst_MainWindow::ItemTexts(const QTreeWidget* list) const
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(0));
    return texts;
}

void tst_MainWindow::Select(QTreeWidget* list, const QStringList& names)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (names.contains(list->topLevelItem(i)->text(0)))
            list->topLevelItem(i)->setSelected(true);
    }
}

// ---- The window and its controls -------------------------------------------

void tst_MainWindow::windowSettings()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QCOMPARE(window.objectName(), QStringLiteral("mainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("SarvoGUI"));
    // The window carries the program's icon, at the sizes desktops ask for.
    QCOMPARE(window.windowIcon().availableSizes(),
             QList<QSize>({{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // It opens with room beyond its minimum, as far as the screen has it.
    const QSize room = window.screen()->availableGeometry().size() * 9 / 10;
    QCOMPARE(window.size(), QSize(720, 540).boundedTo(room).expandedTo(QSize(570, 438)));
    QVERIFY(window.width() > 570 && window.height() > 438);
    QCOMPARE(window.minimumSize(), QSize(570, 438));
    // Before any source the status line says where to begin.
    QCOMPARE(window.findChild<QLabel*>("statusLabel")->text(),
             QStringLiteral("Choose a Blu-ray folder or disc image as the source: type it, browse to it or drop it here"));
    // Every option and button says what it does.
    for (const QWidget* control : QList<QWidget*>{ui.fullWithHeadsCheck, ui.fullStructureCheck, ui.prepareRestoreCheck,
                                                  ui.sourceBrowseButton, ui.targetBrowseButton, ui.startButton,
                                                  ui.stopButton})
        QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    QVERIFY(window.acceptDrops());
    QCOMPARE(window.font().family(), QStringLiteral("Arial"));
    QCOMPARE(window.font().pixelSize(), 12);

    // Everything starts empty.
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.stopButton->text(), QStringLiteral("Stop"));
    QVERIFY(ui.sourceEdit->text().isEmpty());
    QVERIFY(ui.targetEdit->text().isEmpty());
    QVERIFY(ui.commandLineEdit->text().isEmpty());
    QVERIFY(ui.outputView->toPlainText().isEmpty());
    QCOMPARE(ui.playlistList->topLevelItemCount(), 0);
    QCOMPARE(ui.clipList->topLevelItemCount(), 0);
    QVERIFY(!window.restoreMode() && !window.fullStructure() && !window.fullWithHeads() && !window.prepareRestore());
    QVERIFY((window.runner() == nullptr));

    // Texts and settings of the controls.
    QCOMPARE(ui.sourceLabel->text(), QStringLiteral("Source - Blu-ray folder"));
    QCOMPARE(ui.targetLabel->text(), QStringLiteral("Target folder"));
    QCOMPARE(ui.commandLineLabel->text(), QStringLiteral("Command-line"));
    QCOMPARE(ui.fullWithHeadsCheck->text(),
             QStringLiteral("-F  full disc structure and a chunk from each m2ts file"));
    QCOMPARE(ui.fullStructureCheck->text(), QStringLiteral("-f  full disc structure without m2ts chunks"));
    QCOMPARE(ui.prepareRestoreCheck->text(),
             QStringLiteral("-r  prepare m2ts files for later restoring"));
    for (QCheckBox* box : {ui.fullWithHeadsCheck, ui.fullStructureCheck, ui.prepareRestoreCheck})
        QVERIFY(!box->isChecked());
    for (QTreeWidget* list : {ui.playlistList, ui.clipList}) {
        QCOMPARE(list->columnCount(), 2);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    QCOMPARE(ui.playlistList->headerItem()->text(0), QStringLiteral("mpls"));
    QCOMPARE(ui.clipList->headerItem()->text(0), QStringLiteral("m2ts"));
    QCOMPARE(ui.playlistList->headerItem()->text(1), QStringLiteral("length"));
    QCOMPARE(ui.clipList->headerItem()->text(1), QStringLiteral("size"));
    QVERIFY(window.statusText().isEmpty());
    QVERIFY(ui.outputView->isReadOnly());
    QCOMPARE(ui.outputView->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(ui.commandLineEdit->isReadOnly());
    for (QToolButton* button : {ui.sourceBrowseButton, ui.targetBrowseButton}) {
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
    }
    // A screen reader names the picture buttons; the pointer shows the same words.
    QCOMPARE(ui.sourceBrowseButton->accessibleName(), QStringLiteral("Choose the source folder"));
    QCOMPARE(ui.sourceBrowseButton->toolTip(), QStringLiteral("Choose the source folder"));
    QCOMPARE(ui.targetBrowseButton->accessibleName(), QStringLiteral("Choose the target folder"));
    QCOMPARE(ui.targetBrowseButton->toolTip(), QStringLiteral("Choose the target folder"));
    // Nothing runs: Start is ready, Stop is not.
    QVERIFY(ui.startButton->isEnabled());
    QVERIFY(!ui.stopButton->isEnabled());
    QVERIFY(!ui.startButton->icon().isNull());
    QVERIFY(!ui.stopButton->icon().isNull());
    QCOMPARE(ui.folderDialog->fileMode(), QFileDialog::Directory);
    QCOMPARE(ui.folderDialog->viewMode(), QFileDialog::Detail);

    // The four pictures are 32 x 32 with alpha.
    for (const char* name : {":/pictures/folder.png", ":/pictures/start.png", ":/pictures/stop.png"}) {
        const QImage picture(QString::fromLatin1(name));
        QCOMPARE(picture.size(), QSize(32, 32));
        QVERIFY(picture.hasAlphaChannel());
    }
}

void tst_MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QRect>("grown");  // after 110 wider and 84 higher

    QTest::newRow("sourceEdit") << "sourceEdit" << "QLineEdit" << QRect(8, 20, 522, 23) << QRect(8, 20, 632, 23);
    QTest::newRow("sourceBrowseButton") << "sourceBrowseButton" << "QToolButton" << QRect(530, 11, 32, 32) << QRect(640, 11, 32, 32);
    QTest::newRow("targetEdit") << "targetEdit" << "QLineEdit" << QRect(8, 65, 522, 23) << QRect(8, 65, 632, 23);
    QTest::newRow("targetBrowseButton") << "targetBrowseButton" << "QToolButton" << QRect(530, 56, 32, 32) << QRect(640, 56, 32, 32);
    QTest::newRow("fullWithHeadsCheck") << "fullWithHeadsCheck" << "QCheckBox" << QRect(8, 104, 308, 19)
                                      << QRect(8, 104, 308, 19);
    QTest::newRow("fullStructureCheck") << "fullStructureCheck" << "QCheckBox" << QRect(8, 136, 242, 19) << QRect(8, 136, 242, 19);
    QTest::newRow("prepareRestoreCheck") << "prepareRestoreCheck" << "QCheckBox" << QRect(332, 136, 230, 19)
                                          << QRect(332, 136, 230, 19);
    // The lists take a quarter each of the width the window gains, the
    // output and the buttons the other half.
    QTest::newRow("playlistList") << "playlistList" << "QTreeWidget" << QRect(8, 184, 134, 165) << QRect(8, 184, 162, 249);
    QTest::newRow("clipList") << "clipList" << "QTreeWidget" << QRect(146, 184, 134, 165)
                              << QRect(174, 184, 161, 249);
    QTest::newRow("outputView") << "outputView" << "OutputView" << QRect(288, 229, 274, 120)
                                << QRect(343, 229, 329, 204);
    QTest::newRow("startButton") << "startButton" << "QPushButton" << QRect(288, 184, 162, 42)
                               << QRect(343, 184, 162, 42);
    QTest::newRow("stopButton") << "stopButton" << "QPushButton" << QRect(456, 184, 106, 42) << QRect(566, 184, 106, 42);
    QTest::newRow("commandLineEdit") << "commandLineEdit" << "QLineEdit" << QRect(8, 376, 554, 23)
                                     << QRect(8, 460, 664, 23);
    QTest::newRow("statusBar") << "statusBar" << "QStatusBar" << QRect(0, 416, 570, 22) << QRect(0, 500, 680, 22);
}

void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, designed);
    QFETCH(QRect, grown);

    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QWidget* control = window.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    // The design holds at the window's minimum size; it opens larger.
    window.resize(window.minimumSize());
    QTRY_COMPARE(control->geometry(), designed);

    window.resize(680, 522);
    QTRY_COMPARE(control->geometry(), grown);

    // Never smaller than designed.
    window.resize(300, 200);
    QTRY_COMPARE(control->geometry(), designed);
    QCOMPARE(window.size(), QSize(570, 438));
}

void tst_MainWindow::labelsSitOnTheirFields()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(640, 480);
    const QList<QPair<QLabel*, QLineEdit*>> pairs{{ui.sourceLabel, ui.sourceEdit},
                                                  {ui.targetLabel, ui.targetEdit},
                                                  {ui.commandLineLabel, ui.commandLineEdit}};
    for (const auto& [label, field] : pairs) {
        QTRY_COMPARE(label->geometry().bottom() + 1, field->geometry().top());  // no gap
        QCOMPARE(label->geometry().left(), field->geometry().left());
        QVERIFY(label->height() > 0);
    }
}

// Every caption needs no more room than its control has, in every caption
// the control shows. Run at 125 % and 150 % too (QT_SCALE_FACTOR), where
// rounded font sizes make text a little wider than the design.
void tst_MainWindow::captionsFit()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QList<QAbstractButton*> controls{ui.fullWithHeadsCheck, ui.fullStructureCheck, ui.prepareRestoreCheck,
                                           ui.startButton, ui.stopButton};
    for (QAbstractButton* control : controls) {
        const QString shown = control->text();
        QStringList captions{shown};
        if (control == ui.startButton)
            captions << QStringLiteral("Start restore") << QStringLiteral("Running…");
        for (const QString& caption : captions) {
            control->setText(caption);
            QVERIFY2(control->sizeHint().width() <= control->width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3 (scale %4)")
                                    .arg(caption)
                                    .arg(control->sizeHint().width())
                                    .arg(control->width())
                                    .arg(window.devicePixelRatio())));
        }
        control->setText(shown);
    }
}

QString tst_MainWindow::MakeFilmDisc()
{
    const QString root = Temp->filePath("film");
    const QString bdmv = root + "/BDMV/";
    const bool ok = MakeDisc(root, {}, {})
                    && WriteTestFile(bdmv + "PLAYLIST/00001.mpls", PlaylistBytes({{"00001", 3000}, {"00002", 600}}))
                    && WriteTestFile(bdmv + "PLAYLIST/00002.mpls", PlaylistBytes({{"00003", 36000}}))
                    && WriteTestFile(bdmv + "PLAYLIST/00003.mpls", PlaylistBytes({{"00003", 1}}).left(50))
                    && WriteSparseFile(bdmv + "STREAM/00001.m2ts", 1'073'741'823)
                    && WriteSparseFile(bdmv + "STREAM/00002.m2ts", 307'200)
                    && WriteSparseFile(bdmv + "STREAM/00003.m2ts", 25'000'000'000);
    return ok ? Native(root) : QString();
}

// Sets the source and waits until the lists show its details.
void tst_MainWindow::ShowDetails(const QString& source)
{
    QSignalSpy shown(W->Window.get(), &MainWindow::detailsShown);
    W->Ui.sourceEdit->setText(source);
    QVERIFY(shown.wait(10000));
}

// The figures fit their columns, and both columns fit the list without a
// horizontal scroll bar, with the vertical one shown, at the window's minimum
// size. Run at 125 % and 150 % too.
void tst_MainWindow::columnsFit()
{
    const QString root = MakeFilmDisc();
    QVERIFY(!root.isEmpty());
    for (int i = 10; i < 40; ++i)  // enough to need the vertical scroll bar
        QVERIFY(WriteTestFile(root + QStringLiteral("/BDMV/PLAYLIST/000%1.mpls").arg(i), PlaylistBytes({{"00002", 1}})));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ShowDetails(root);
    QTRY_VERIFY(ui.playlistList->verticalScrollBar()->isVisible());
    for (QTreeWidget* list : {ui.playlistList, ui.clipList}) {
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int room = list->viewport()->width()
                         - (list->verticalScrollBar()->isVisible() ? 0 : list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QTRY_VERIFY2(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1: columns %2 + %3, room %4").arg(list->objectName()).arg(list->columnWidth(0))
                                .arg(list->columnWidth(1)).arg(list->viewport()->width())));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            for (int column : {0, 1}) {
                const int width = column == 0 ? list->columnWidth(0) : room - list->columnWidth(0);
                const QFont font = item->data(column, Qt::FontRole).isValid() ? item->font(column) : list->font();
                const int needed = QFontMetrics(font).horizontalAdvance(item->text(column)) + margin;
                QVERIFY2(needed <= width, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3 (scale %4)")
                                                         .arg(item->text(column)).arg(needed).arg(width)
                                                         .arg(window.devicePixelRatio())));
            }
        }
        const int headerNeeded = QFontMetrics(list->header()->font()).horizontalAdvance(list->headerItem()->text(1)) + margin;
        QVERIFY(headerNeeded <= room - list->columnWidth(0));
    }
}

void tst_MainWindow::tabOrder()
{
    const WindowControls& ui = W->Ui;
    const QList<QWidget*> controls{ui.sourceEdit,  ui.sourceBrowseButton, ui.targetEdit, ui.targetBrowseButton,
                                   ui.fullWithHeadsCheck, ui.fullStructureCheck,
                                   ui.prepareRestoreCheck, ui.playlistList, ui.clipList,
                                   ui.startButton, ui.stopButton, ui.outputView, ui.commandLineEdit};
    QList<QWidget*> order;
    QWidget* w = ui.sourceEdit;
    do {
        if (controls.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != ui.sourceEdit);
    QCOMPARE(order, controls);

    // The keyboard opens the choosers: Space on the target's button.
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    W->Fake->NextFolder = std::nullopt;
    ui.targetBrowseButton->setFocus();
    QTRY_VERIFY(ui.targetBrowseButton->hasFocus());
    QTest::keyClick(ui.targetBrowseButton, Qt::Key_Space);
    QCOMPARE(W->Fake->FolderTitles, QStringList{"Select a target folder"});
    // Return and Enter as well; on the source's button they open its menu.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(ui.targetBrowseButton, key);
        auto* menu = ui.sourceBrowseButton->menu();
        bool opened = false;
        // The menu runs its own loop: it is looked at and closed from inside.
        QTimer::singleShot(0, menu, [menu, &opened] {
            opened = menu->isVisible();
            menu->close();
        });
        ui.sourceBrowseButton->setFocus();
        QTest::keyClick(ui.sourceBrowseButton, key);
        QVERIFY(opened);
        ui.targetBrowseButton->setFocus();
    }
    QCOMPARE(W->Fake->FolderTitles, QStringList(3, "Select a target folder"));
}

// The focused chooser is ringed plainly: its picture with the focus differs
// from the one without by more than a faint frame.
void tst_MainWindow::focusFrameIsVisible()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ui.sourceEdit->setFocus();
    QTRY_VERIFY(ui.sourceEdit->hasFocus());
    const QImage without = ui.targetBrowseButton->grab().toImage();
    ui.targetBrowseButton->setFocus();
    QTRY_VERIFY(ui.targetBrowseButton->hasFocus());
    const QImage with = ui.targetBrowseButton->grab().toImage();
    QCOMPARE(with.size(), without.size());
    int differing = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QColor a = with.pixelColor(x, y), b = without.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 96;
        }
    }
    // A ring two pixels wide around the button is some 4 × 2 × 30 pixels.
    QVERIFY2(differing >= 4 * 30, qPrintable(QString::number(differing)));
}

// What a screen reader says for the controls that show no caption of their own.
void tst_MainWindow::accessibleNames()
{
    const QList<QPair<const char*, QString>> names{
        {"playlistList", "Playlists"},    {"clipList", "Clips"},
        {"outputView", "Engine output"},  {"statusBar", "Status"},
        {"statusLabel", "Status"},        {"progressBar", "Progress"},
        {"sourceBrowseButton", "Choose the source folder"},
        {"targetBrowseButton", "Choose the target folder"}};
    for (const auto& [name, accessible] : names) {
        const QWidget* control = W->Window->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(control, name);
        QCOMPARE(control->accessibleName(), accessible);
    }
}

// -F takes the whole structure too: -f shows ticked and cannot be changed
// while -F is ticked; unticking -F brings back the user's own -f.
void tst_MainWindow::fullWithHeadsIncludesFullStructure()
{
    const WindowControls& ui = W->Ui;
    for (const bool ownChoice : {false, true}) {
        ui.fullStructureCheck->setChecked(ownChoice);
        ui.fullWithHeadsCheck->setChecked(true);
        QVERIFY(ui.fullStructureCheck->isChecked());
        QVERIFY(!ui.fullStructureCheck->isEnabled());
        QCOMPARE(W->Window->fullStructure(), ownChoice);
        ui.fullWithHeadsCheck->setChecked(false);
        QCOMPARE(ui.fullStructureCheck->isChecked(), ownChoice);
        QVERIFY(ui.fullStructureCheck->isEnabled());
        QCOMPARE(W->Window->fullStructure(), ownChoice);
    }
}

// ---- Source check and lists -----------------------------------------------

void tst_MainWindow::validSource()
{
    const QString root = Temp->filePath("names");
    QVERIFY(MakeDisc(root, {"00010.mpls", "00003.mpls", "00001.mpls", "1.mpls", "000010.mpls"},
                     {"00012.m2ts", "abcde.m2ts", "00009.m2ts", "ABCDD.m2ts", "notes.txt"}));
    QVERIFY(QDir(root).mkpath("BDMV/PLAYLIST/00007.mpls"));  // a folder with a matching name counts

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("/tmp/share");
    ui.sourceEdit->setText(Native(root));

    QVERIFY(W->Fake->Errors.isEmpty());
    QCOMPARE(window.sourcePath(), Native(root));
    QVERIFY(!window.restoreMode());
    const QStringList playlists{"00001", "00001", "00003", "00007", "00010", "1.mpl"};
    const QStringList clips{"00009", "00012", "ABCDD", "abcde"};
    QCOMPARE(window.playlistNames(), playlists);
    QCOMPARE(ItemTexts(ui.playlistList), playlists);
    QCOMPARE(window.clipNames(), clips);
    QCOMPARE(ItemTexts(ui.clipList), clips);
    QVERIFY(ui.playlistList->selectedItems().isEmpty());
    QVERIFY(ui.clipList->selectedItems().isEmpty());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -t " + Shown("/tmp/share") + " " + Shown(Native(root)));
}

void tst_MainWindow::windowFollowsTheSource_data()
{
    QTest::addColumn<bool>("fromPrepared");  // the window showed a prepared folder before
    QTest::addColumn<QString>("text");       // the new text; <tmp> stands for the test's folder
    QTest::addColumn<int>("errors");         // message boxes shown

    for (const bool prepared : {false, true}) {
        const char* from = prepared ? "prepared folder, then " : "disc, then ";
        QTest::addRow("%semptied", from) << prepared << "" << 0;
        QTest::addRow("%sa missing folder", from) << prepared << "<tmp>/nothing-here" << 1;
        QTest::addRow("%sa folder without BDMV", from) << prepared << "<tmp>" << 1;
        QTest::addRow("%sa prepared folder without CLIPINF", from) << prepared << "<tmp>/broken" << 1;
    }
}

// When the text stops being a disc, the window shows nothing of the old one,
// and Start runs on what the command line shows.
void tst_MainWindow::windowFollowsTheSource()
{
    QFETCH(bool, fromPrepared);
    QFETCH(QString, text);
    QFETCH(int, errors);

    const QString prepared = Temp->filePath("prepared");
    const QString broken = Temp->filePath("broken");
    QVERIFY(MakePreparedDisc(prepared));
    QVERIFY(MakePreparedDisc(broken));
    QVERIFY(QDir(QDir(broken).filePath("BDMV/CLIPINF")).removeRecursively());
    text = Native(text.replace("<tmp>", Temp->path()));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("T");
    ui.sourceEdit->setText(fromPrepared ? Native(prepared) : Src);
    Select(ui.playlistList, {"00001"});
    QCOMPARE(window.restoreMode(), fromPrepared);

    ui.sourceEdit->setText(text);
    QCOMPARE(W->Fake->Errors.size(), errors);
    QCOMPARE(window.sourcePath(), text);
    QVERIFY(!window.restoreMode());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QVERIFY(window.playlistNames().isEmpty() && window.clipNames().isEmpty());
    QCOMPARE(ui.playlistList->topLevelItemCount(), 0);
    QCOMPARE(ui.clipList->topLevelItemCount(), 0);
    QCOMPARE(window.engineArguments(), QStringList({"-t", "T", text}));
    QCOMPARE(ui.commandLineEdit->text(),
             text.isEmpty() ? QString() : Shown(ExpectedEnginePath()) + " -t " + Shown("T") + " " + Shown(text));

    // A disc fills everything again.
    ui.sourceEdit->setText(Src);
    QCOMPARE(ItemTexts(ui.playlistList), QStringList({"00001", "00003", "00010"}));
    QCOMPARE(ui.commandLineEdit->text(), Shown(ExpectedEnginePath()) + " -t " + Shown("T") + " " + Shown(Src));
}

void tst_MainWindow::reenteringTheSourceClearsSelections()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Src);
    Select(ui.playlistList, {"00001", "00010"});
    Select(ui.clipList, {"00009"});
    ui.sourceEdit->clear();
    ui.sourceEdit->setText(Src);
    QVERIFY(ui.playlistList->selectedItems().isEmpty());
    QVERIFY(ui.clipList->selectedItems().isEmpty());
    QCOMPARE(window.playlistNames().size(), 3);
}

void tst_MainWindow::typingAsksOnlyWhenCommitted_data()
{
    QTest::addColumn<bool>("aDisc");           // the typed text ends as a Blu-ray folder
    QTest::addColumn<bool>("commitByReturn");  // else by leaving the field

    QTest::newRow("not a disc, Return") << false << true;
    QTest::newRow("not a disc, focus leaves") << false << false;
    QTest::newRow("a disc, Return") << true << true;
    QTest::newRow("a disc, focus leaves") << true << false;
}

// A path typed key by key passes through many texts that are no Blu-ray
// folder; none of them may open a box that takes the keyboard away.
void tst_MainWindow::typingAsksOnlyWhenCommitted()
{
    QFETCH(bool, aDisc);
    QFETCH(bool, commitByReturn);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ui.sourceEdit->setFocus();
    QTRY_VERIFY(ui.sourceEdit->hasFocus());

    const QString typed = aDisc ? Src : Src + QStringLiteral("-nothing");
    QTest::keyClicks(ui.sourceEdit, typed);
    QCOMPARE(ui.sourceEdit->text(), typed);
    QCOMPARE(window.sourcePath(), typed);
    QVERIFY2(W->Fake->Errors.isEmpty(), qPrintable(W->Fake->Errors.join(" | ")));
    // The lists follow the text as it is typed.
    QCOMPARE(ItemTexts(ui.playlistList), aDisc ? QStringList({"00001", "00003", "00010"}) : QStringList());

    if (commitByReturn) {
        QTest::keyClick(ui.sourceEdit, Qt::Key_Return);
    } else {
        ui.targetEdit->setFocus();
        QTRY_VERIFY(!ui.sourceEdit->hasFocus());
    }
    QCOMPARE(W->Fake->Errors, aDisc ? QStringList()
                                    : QStringList{"No Blu-ray struture found!\n\"" + typed
                                                  + "\" does not exist."});
    // After the box the field stays marked with what the box said.
    QCOMPARE(ui.sourceEdit->toolTip(), aDisc ? QString() : W->Fake->Errors.constFirst());
    QCOMPARE(ui.sourceEdit->accessibleDescription(), ui.sourceEdit->toolTip());
    QCOMPARE(ui.sourceEdit->palette().color(QPalette::Base) != ui.targetEdit->palette().color(QPalette::Base), !aDisc);

    // Committing the same text again asks no more.
    ui.sourceEdit->setFocus();
    QTRY_VERIFY(ui.sourceEdit->hasFocus());
    QTest::keyClick(ui.sourceEdit, Qt::Key_Return);
    QCOMPARE(W->Fake->Errors.size(), aDisc ? 0 : 1);
}

// A click on the source's chooser while a partial path is typed goes to the
// chooser: no box opens on the way to take it, and the field is marked.
void tst_MainWindow::chooserClickWhileTypingIsNotSwallowed()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ui.sourceEdit->setFocus();
    QTRY_VERIFY(ui.sourceEdit->hasFocus());
    const QString typed = Src + QStringLiteral("-partial");
    QTest::keyClicks(ui.sourceEdit, typed);

    ui.sourceBrowseButton->setFocus(Qt::MouseFocusReason);  // what the press does first
    QTRY_VERIFY(ui.sourceBrowseButton->hasFocus());
    QVERIFY2(W->Fake->Errors.isEmpty(), qPrintable(W->Fake->Errors.join(" | ")));
    QVERIFY(!ui.sourceEdit->toolTip().isEmpty());
    QCOMPARE(ui.sourceEdit->accessibleDescription(), ui.sourceEdit->toolTip());

    // Committed in the field later, the text gets its box.
    ui.sourceEdit->setFocus();
    QTRY_VERIFY(ui.sourceEdit->hasFocus());
    QTest::keyClick(ui.sourceEdit, Qt::Key_Return);
    QCOMPARE(W->Fake->Errors.size(), 1);
}

void tst_MainWindow::sourceWithoutStructure_data()
{
    QTest::addColumn<QString>("remove");   // what the broken copy lacks; "." the copy itself
    QTest::addColumn<QString>("putBack");  // "folder" or "file" in its place, or nothing
    QTest::addColumn<QString>("problem");  // the message's second line; <S> stands for the path

    const QString none;
    const QString lacks = R"(The folder "<S>" holds no Blu-ray structure: %1 is missing.)";
    QTest::newRow("no such folder") << "." << none << R"("<S>" does not exist.)";
    QTest::newRow("a file") << "." << "file" << R"("<S>" is a file that holds no disc image.)";
    QTest::newRow("no BDMV") << "BDMV" << none << lacks.arg("BDMV");
    QTest::newRow("no CLIPINF") << "BDMV/CLIPINF" << none << lacks.arg(Native("BDMV/CLIPINF"));
    QTest::newRow("no PLAYLIST") << "BDMV/PLAYLIST" << none << lacks.arg(Native("BDMV/PLAYLIST"));
    QTest::newRow("no STREAM") << "BDMV/STREAM" << none << lacks.arg(Native("BDMV/STREAM"));
    // The engine needs neither index.bdmv nor MovieObject.bdmv to run: the window takes such a source.
    QTest::newRow("no index.bdmv: a disc") << "BDMV/index.bdmv" << none << "";
    QTest::newRow("no MovieObject.bdmv: a disc") << "BDMV/MovieObject.bdmv" << none << "";
    QTest::newRow("index.bdmv a folder: a disc") << "BDMV/index.bdmv" << "folder" << "";
    QTest::newRow("STREAM is a file")
        << "BDMV/STREAM" << "file"
        << QString(R"(The folder "<S>" holds no Blu-ray structure: %1 is not a folder.)").arg(Native("BDMV/STREAM"));
}

// The box names the path and what is wrong with it; the window follows the text.
void tst_MainWindow::sourceWithoutStructure()
{
    QFETCH(QString, remove);
    QFETCH(QString, putBack);
    QFETCH(QString, problem);

    const QString broken = Temp->filePath("broken");
    QVERIFY(MakeDisc(broken));
    const QFileInfo entry(remove == "." ? broken : QDir(broken).filePath(remove));
    if (entry.isDir())
        QVERIFY(QDir(entry.filePath()).removeRecursively());
    else
        QVERIFY(QFile::remove(entry.filePath()));
    if (putBack == "file")
        QVERIFY(WriteTestFile(entry.filePath()));
    else if (putBack == "folder")
        QVERIFY(QDir().mkpath(entry.filePath()));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("T");
    ui.sourceEdit->setText(Src);
    Select(ui.playlistList, {"00003"});

    ui.sourceEdit->setText(Native(broken));
    QCOMPARE(window.sourcePath(), Native(broken));
    if (problem.isEmpty()) {
        QCOMPARE(W->Fake->Errors, QStringList());
        QCOMPARE(window.playlistNames(), QStringList{"00001"});
        return;
    }
    QCOMPARE(W->Fake->Errors, QStringList{"No Blu-ray struture found!\n" + problem.replace("<S>", Native(broken))});
    // The window follows the text: no lists, and the line shows what Start runs.
    QVERIFY(window.playlistNames().isEmpty());
    QCOMPARE(ui.playlistList->topLevelItemCount(), 0);
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -t " + Shown("T") + " " + Shown(Native(broken)));
    QCOMPARE(window.engineArguments(), QStringList({"-t", "T", Native(broken)}));
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    // The field keeps the box's words until a disc is in it again.
    QCOMPARE(ui.sourceEdit->toolTip(), W->Fake->Errors.constFirst());
    ui.sourceEdit->setText(Src);
    QCOMPARE(ui.sourceEdit->toolTip(), QString());
    QCOMPARE(ui.sourceEdit->palette().color(QPalette::Base), ui.targetEdit->palette().color(QPalette::Base));
}

void tst_MainWindow::runFolderProblems_data()
{
    QTest::addColumn<QString>("target");       // below the test's folder; "" none, <src> the source
    QTest::addColumn<int>("drive");            // 0 writable, 1 a folder that cannot be written, 2 a read-only drive
    QTest::addColumn<bool>("restore");         // the source is a prepared folder
    QTest::addColumn<QString>("problem");      // <T> the target as typed, <D> the drive's folder, <S> the source

    QTest::newRow("fine") << "out" << 0 << false << "";
    QTest::newRow("the source") << "<src>" << 0 << false
                                << "The target folder \"<S>\" is the source folder \"<S>\"; nothing is written";
    QTest::newRow("a file") << "file" << 0 << false << "The target folder \"<T>\" is not a folder";
    QTest::newRow("folder not writable") << "out" << 1 << false << "The folder \"<D>\" cannot be written";
    QTest::newRow("read-only drive") << "out" << 2 << false << "The folder \"<D>\" is on a read-only drive";
    QTest::newRow("default target, read-only") << "" << 2 << false << "The folder \"<D>\" is on a read-only drive";
    QTest::newRow("restore, read-only") << "" << 2 << true << "The folder to restore \"<D>\" is on a read-only drive";
    QTest::newRow("restore, writable") << "" << 0 << true << "";
}

// What the engine will refuse is in the status line and on the target field
// before Start; once the choice is mended the marks go.
void tst_MainWindow::runFolderProblems()
{
    QFETCH(QString, target);
    QFETCH(int, drive);
    QFETCH(bool, restore);
    QFETCH(QString, problem);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QVERIFY(WriteTestFile(Temp->filePath("file")));
    const QString driveFolder = Temp->path();
    window.setDriveSpaceSource([&](const QString&) {
        DriveSpace space{5'000'000'000, false};
        space.folder = driveFolder;
        space.writable = drive == 0;
        space.readOnly = drive == 2;
        return space;
    });
    QString source = Src;
    if (restore) {
        QVERIFY(MakePreparedDisc(Temp->filePath("prepared")));
        source = Disc("prepared");
    }
    ui.sourceEdit->setText(source);
    const QString typed = target == "<src>" ? Src : target.isEmpty() ? QString() : Disc(target);
    ui.targetEdit->setText(typed);
    problem.replace("<T>", typed).replace("<S>", Src).replace("<D>", Native(driveFolder));

    if (problem.isEmpty()) {
        QVERIFY2(!window.statusText().startsWith("Start will fail"), qPrintable(window.statusText()));
        QCOMPARE(ui.targetEdit->toolTip(), QString());
        return;
    }
    QCOMPARE(window.statusText(), "Start will fail: " + problem);
    QCOMPARE(ui.targetEdit->toolTip(), problem);
    QCOMPARE(ui.targetEdit->accessibleDescription(), problem);
    if (drive == 0) {
        ui.targetEdit->setText(Disc("out"));
        QVERIFY2(!window.statusText().startsWith("Start will fail"), qPrintable(window.statusText()));
        QCOMPARE(ui.targetEdit->toolTip(), QString());
    }
}

void tst_MainWindow::preparedFolder()
{
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(prepared));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.fullWithHeadsCheck->setChecked(true);
    ui.prepareRestoreCheck->setChecked(true);
    ui.sourceEdit->setText(Native(prepared));
    QVERIFY(window.restoreMode());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start restore"));
    // No target is needed, and options, target and selections are left out.
    QCOMPARE(ui.commandLineEdit->text(), Shown(ExpectedEnginePath()) + " -R " + Shown(Native(prepared)));
    ui.targetEdit->setText("T");
    Select(ui.clipList, {"00001"});
    QCOMPARE(ui.commandLineEdit->text(), Shown(ExpectedEnginePath()) + " -R " + Shown(Native(prepared)));
    QCOMPARE(window.engineArguments(), QStringList({"-R", Native(prepared)}));
    // What the restore ignores cannot be set for it; the ticks stay for the next copy.
    for (const QWidget* ignored : QList<QWidget*>{ui.fullWithHeadsCheck, ui.fullStructureCheck, ui.prepareRestoreCheck,
                                                  ui.targetEdit, ui.targetBrowseButton})
        QVERIFY2(!ignored->isEnabled(), qPrintable(ignored->objectName()));
    QVERIFY(ui.fullWithHeadsCheck->isChecked() && ui.prepareRestoreCheck->isChecked());

    // An ordinary disc ends restore mode.
    ui.sourceEdit->setText(Src);
    QVERIFY(!window.restoreMode());
    for (const QWidget* used : QList<QWidget*>{ui.fullWithHeadsCheck, ui.prepareRestoreCheck, ui.targetEdit,
                                               ui.targetBrowseButton})
        QVERIFY2(used->isEnabled(), qPrintable(used->objectName()));
    QVERIFY(!ui.fullStructureCheck->isEnabled());  // -F includes it
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -F -r -t " + Shown("T") + " " + Shown(Src));
}

// ---- Command line -----------------------------------------------------------

void tst_MainWindow::commandLine_data()
{
    QTest::addColumn<QString>("boxes");  // letters of the ticked boxes: F, f, r
    QTest::addColumn<QStringList>("playlists");
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("preview");  // after the engine path; <T>, <S> stand for the folders
    QTest::addColumn<QStringList>("args");

    const QStringList none;
    QTest::newRow("nothing ticked") << "" << none << none << "D:\\Share" << R"( -t <T> <S>)"
                                    << QStringList{"-t", "<T>", "<S>"};
    QTest::newRow("-f") << "f" << none << none << "D:\\Share" << R"( -f -t <T> <S>)"
                        << QStringList{"-f", "-t", "<T>", "<S>"};
    QTest::newRow("-F") << "F" << none << none << "D:\\Share" << R"( -F -t <T> <S>)"
                        << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-F outranks -f") << "Ff" << none << none << "D:\\Share" << R"( -F -t <T> <S>)"
                                    << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-F with -r: the engine gets -r too")
        << "Fr" << none << none << "D:\\Share" << R"( -F -r -t <T> <S>)"
        << QStringList{"-F", "-r", "-t", "<T>", "<S>"};
    QTest::newRow("-F -f -r and selections: -F and -r")
        << "Ffr" << QStringList{"00001"} << QStringList{"00009"} << "D:\\Share" << R"( -F -r -t <T> <S>)"
        << QStringList{"-F", "-r", "-t", "<T>", "<S>"};
    QTest::newRow("-F ignores selections")
        << "F" << QStringList{"00001"} << QStringList{"00009"} << "D:\\Share" << R"( -F -t <T> <S>)"
        << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-r") << "r" << none << none << "D:\\Share" << R"( -r -t <T> <S>)"
                        << QStringList{"-r", "-t", "<T>", "<S>"};
    QTest::newRow("-f with playlists")
        << "f" << QStringList{"00001", "00003"} << none << "D:\\Share"
        << R"( -f -p 00001,00003 -t <T> <S>)"
        << QStringList{"-f", "-p", "00001,00003", "-t", "<T>", "<S>"};
    QTest::newRow("clips") << "" << none << QStringList{"00009", "00012"} << "D:\\Share"
                           << R"( -m 00009,00012 -t <T> <S>)"
                           << QStringList{"-m", "00009,00012", "-t", "<T>", "<S>"};
    QTest::newRow("-f -r playlists and clips: in the preview's order")
        << "fr" << QStringList{"00010"} << QStringList{"00012"} << "D:\\Share"
        << R"( -f -p 00010 -m 00012 -r -t <T> <S>)"
        << QStringList{"-f", "-p", "00010", "-m", "00012", "-r", "-t", "<T>", "<S>"};
    QTest::newRow("target with blanks") << "" << none << none << "/srv/my share" << R"( -t <T> <S>)"
                                        << QStringList{"-t", "<T>", "<S>"};
    QTest::newRow("empty target: no preview, still an argument")
        << "f" << QStringList{"00001"} << none << "" << "" << QStringList{"-f", "-p", "00001", "-t", "", "<S>"};
}

void tst_MainWindow::commandLine()
{
    QFETCH(QString, boxes);
    QFETCH(QStringList, playlists);
    QFETCH(QStringList, clips);
    QFETCH(QString, target);
    QFETCH(QString, preview);
    QFETCH(QStringList, args);

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Src);
    ui.targetEdit->setText(target);
    // -f first: once -F is ticked, -f cannot be changed.
    ui.fullStructureCheck->setChecked(boxes.contains('f'));
    ui.fullWithHeadsCheck->setChecked(boxes.contains('F'));
    ui.prepareRestoreCheck->setChecked(boxes.contains('r'));
    QCOMPARE(window.fullWithHeads(), boxes.contains('F'));
    QCOMPARE(window.fullStructure(), boxes.contains('f'));
    QCOMPARE(window.prepareRestore(), boxes.contains('r'));
    Select(ui.playlistList, playlists);
    Select(ui.clipList, clips);

    const auto fill = [&](QString text) {
        return text.replace("<T>", target).replace("<S>", Src);
    };
    const QString expected = preview.isEmpty() ? QString()
                                               : Shown(ExpectedEnginePath())
                                                     + preview.replace("<T>", Shown(target)).replace("<S>", Shown(Src));
    QCOMPARE(ui.commandLineEdit->text(), expected);

    QStringList expectedArgs;
    for (const QString& arg : args)
        expectedArgs.append(fill(arg));
    QCOMPARE(window.engineArguments(), expectedArgs);
}

void tst_MainWindow::selectedNumbersInListOrder()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.targetEdit->setText("T");
    ui.sourceEdit->setText(Src);
    // Whole lines and argument lists: the folders' random names may hold any text.
    const auto shown = [&](const QString& options) {
        return Shown(ExpectedEnginePath()) + options + " -t " + Shown("T") + " " + Shown(Src);
    };
    QTreeWidget* list = ui.playlistList;
    list->topLevelItem(1)->setSelected(true);  // 00003 first
    QCOMPARE(ui.commandLineEdit->text(), shown(" -p 00003"));
    QCOMPARE(window.engineArguments(), QStringList({"-p", "00003", "-t", "T", Src}));
    list->topLevelItem(0)->setSelected(true);  // then 00001
    QCOMPARE(window.selectedNumbers(MainWindow::ListKind::Playlists), QStringLiteral("00001,00003"));
    QCOMPARE(ui.commandLineEdit->text(), shown(" -p 00001,00003"));
    QCOMPARE(window.engineArguments(), QStringList({"-p", "00001,00003", "-t", "T", Src}));
    QCOMPARE(window.selectedNumbers(MainWindow::ListKind::Clips), QString());

    list->clearSelection();
    QCOMPARE(ui.commandLineEdit->text(), shown(QString()));
    QCOMPARE(window.engineArguments(), QStringList({"-t", "T", Src}));
}

void tst_MainWindow::lengthsSizesAndTooltips()
{
    const QString root = MakeFilmDisc();
    QVERIFY(!root.isEmpty());
    const WindowControls& ui = W->Ui;
    ShowDetails(root);
    QCOMPARE(ItemTexts(ui.playlistList), QStringList({"00001", "00002", "00003"}));
    QStringList lengths, sizes;
    for (int i = 0; i < 3; ++i) {
        lengths << ui.playlistList->topLevelItem(i)->text(1);
        sizes << ui.clipList->topLevelItem(i)->text(1);
    }
    QCOMPARE(lengths, QStringList({"1:00:00", "10:00:00", ""}));
    // As the platform's file manager shows them.
#ifdef Q_OS_WIN
    QCOMPARE(sizes, QStringList({"1.0 GB", "300.0 KB", "23.3 GB"}));
#else
    QCOMPARE(sizes, QStringList({"1.1 GB", "307.2 kB", "25.0 GB"}));
#endif

    // The main title stands out and says why; the other steps back and says why.
    const QTreeWidgetItem* film = ui.playlistList->topLevelItem(1);
    const QTreeWidgetItem* other = ui.playlistList->topLevelItem(0);
    QVERIFY(film->font(0).bold() && film->font(1).bold());
    QVERIFY(!other->font(0).bold());
    QCOMPARE(other->foreground(0).color(), ui.playlistList->palette().color(QPalette::Disabled, QPalette::Text));
    QStringList filmTip = film->toolTip(0).split('\n');
    QCOMPARE(filmTip.size(), 5);
    QVERIFY2(filmTip.takeAt(1).startsWith("Main title: "), qPrintable(film->toolTip(0)));
    QCOMPARE(filmTip, QStringList({"00002: 10:00:00, main title", "Chapters: 1", "PlayItems: 1", "  00003.m2ts"}));
    QStringList otherTip = other->toolTip(1).split('\n');
    QCOMPARE(otherTip.size(), 6);
    QVERIFY2(otherTip.takeAt(1).startsWith("Passed over: "), qPrintable(other->toolTip(1)));
    QCOMPARE(otherTip, QStringList({"00001: 1:00:00", "Chapters: 2", "PlayItems: 2", "  00001.m2ts", "  00002.m2ts"}));
    QCOMPARE(ui.playlistList->topLevelItem(2)->toolTip(0), QStringLiteral("00003: the playlist cannot be read"));
    // A screen reader gets the same state and reason with each row, in both columns.
    const auto spoken = [&](int row, int column) {
        return ui.playlistList->topLevelItem(row)->data(column, Qt::AccessibleDescriptionRole).toString();
    };
    const QString mainReason = film->toolTip(0).split('\n').at(1).mid(QStringLiteral("Main title: ").size());
    const QString passedReason = other->toolTip(0).split('\n').at(1).mid(QStringLiteral("Passed over: ").size());
    for (int column : {0, 1}) {
        QCOMPARE(spoken(1, column), "Main title, 10:00:00: " + mainReason);
        QCOMPARE(spoken(0, column), "Passed over, 1:00:00: " + passedReason);
        QCOMPARE(spoken(2, column), QStringLiteral("The playlist cannot be read"));
    }
    QCOMPARE(ui.clipList->topLevelItem(2)->toolTip(0),
             QStringLiteral("00003: %1 bytes\nIn playlists: 00002").arg(QLocale().toString(25'000'000'000)));
    QCOMPARE(ui.clipList->topLevelItem(1)->toolTip(0), QStringLiteral("00002: %1 bytes\nIn playlists: 00001")
                                                           .arg(QLocale().toString(307'200)));

    // The numbers that -p gets stay in name order.
    ui.targetEdit->setText("T");
    Select(ui.playlistList, {"00002", "00001"});
    QVERIFY(ui.commandLineEdit->text().contains(" -p 00001,00002 "));
}

// A playlist's tooltip names its angle and SubPath clips; a clip's names how
// each playlist uses it.
void tst_MainWindow::angleAndSubPathClipsNamed()
{
    PlaylistDetails playlist;
    playlist.readable = true;
    playlist.duration = 90 * 45000;
    playlist.chapters = 3;
    playlist.angles = 2;
    playlist.items = {{"00010", 45 * 45000, {"00011"}}, {"00012", 45 * 45000, {"00013"}}};
    playlist.main = true;  // no reason given: no line for it
    playlist.subPathClips = {"00020", "00020"};
    QCOMPARE(DiscLists::playlistToolTip("00800", playlist),
             QStringLiteral("00800: 0:01:30, main title\nChapters: 3\nAngles: 2\nPlayItems: 2\n  00010.m2ts\n  00012.m2ts\n"
                            "Angle clips:\n  00011.m2ts\n  00013.m2ts\nSubPath clips:\n  00020.m2ts (2 items)"));

    ClipDetails clip;
    clip.isFile = true;
    clip.size = 1'500;
    clip.uses = {{"00001", ClipUse::Kind::PlayItem}, {"00800", ClipUse::Kind::Angle}, {"00900", ClipUse::Kind::SubPath}};
    QCOMPARE(DiscLists::clipToolTip("00011", clip),
             QStringLiteral("00011: %1 bytes\nIn playlists: 00001, 00800 (an angle), 00900 (a SubPath)")
                 .arg(QLocale().toString(1'500)));
    clip.uses.clear();
    QCOMPARE(DiscLists::clipToolTip("00011", clip),
             QStringLiteral("00011: %1 bytes\nIn no playlist").arg(QLocale().toString(1'500)));
}

// What Start will write, by the engine's rules, and the free space of the
// target's drive (a fake source of it here).
void tst_MainWindow::statusLine()
{
    const QString root = MakeFilmDisc();
    QVERIFY(!root.isEmpty());
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    QString asked;
    window.setDriveSpaceSource([&asked](const QString& path) {
        asked = path;
        return DriveSpace{5'000'000'000, false};
    });
    const QLabel* status = window.findChild<QLabel*>("statusLabel");
    QVERIFY(status);
    const auto size = [](qint64 bytes) { return sizeText(bytes); };
    const QString free = QStringLiteral(", %1 free on the target's drive").arg(size(5'000'000'000));
    // Without a target, the engine's default target inside the source.
    ShowDetails(root);
    QCOMPARE(status->text(), "00003.m2ts: " + size(20'951'040) + " to write" + free);
    QCOMPARE(QDir::fromNativeSeparators(asked), QDir::fromNativeSeparators(root) + "/Sarvo - film");
    ui.targetEdit->setText(Native(Temp->filePath("out")));
    QCOMPARE(status->text(), "00003.m2ts: " + size(20'951'040) + " to write" + free);
    QCOMPARE(asked, Native(Temp->filePath("out")));
    Select(ui.playlistList, {"00001"});
    QCOMPARE(status->text(), "00001.m2ts, 00002.m2ts: " + size(20'951'040 + 307'200) + " to write" + free);
    ui.prepareRestoreCheck->setChecked(true);
    const qint64 prepared = qint64(sv::ClipBytesWritten(1'073'741'823, true)) + 307'200;
    // The end chunk takes the short rest with the last whole chunk.
    QCOMPARE(prepared, 2 * 20'951'040 + (1'073'741'823 - 50 * 20'951'040) + 307'200);
    QCOMPARE(status->text(), "00001.m2ts, 00002.m2ts: " + size(prepared) + " to write" + free);
    ui.prepareRestoreCheck->setChecked(false);
    ui.fullWithHeadsCheck->setChecked(true);
    // -F: every clip, in the order the folder lists them, as the engine takes them.
    const QString allClips = status->text().section(": ", 0, 0);
    QStringList named = allClips.split(", ");
    named.sort();
    QCOMPARE(named, QStringList({"00001.m2ts", "00002.m2ts", "00003.m2ts"}));
    QCOMPARE(status->text(), allClips + ": " + size(2 * 20'951'040 + 307'200) + " to write" + free);
    QCOMPARE(window.statusText(), status->text());
}

// ---- Dropping and browsing ---------------------------------------------------

void tst_MainWindow::drops_data()
{
    QTest::addColumn<QString>("where");  // a control's name, or "free" for the window's free area
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("field");  // the field that takes the first name

    const QString disc = "disc";     // has BDMV
    const QString plain = "plain";   // has none
    QTest::newRow("source field") << "sourceEdit" << QStringList{disc} << "sourceEdit";
    QTest::newRow("source button") << "sourceBrowseButton" << QStringList{disc} << "sourceEdit";
    QTest::newRow("target field, even a disc") << "targetEdit" << QStringList{disc} << "targetEdit";
    QTest::newRow("target button") << "targetBrowseButton" << QStringList{plain} << "targetEdit";
    QTest::newRow("free area, disc") << "free" << QStringList{disc} << "sourceEdit";
    QTest::newRow("free area, other folder") << "free" << QStringList{plain} << "targetEdit";
    QTest::newRow("label above the source, disc") << "sourceEditLabel" << QStringList{disc} << "sourceEdit";
    QTest::newRow("label above the source, other") << "sourceEditLabel" << QStringList{plain} << "targetEdit";
    QTest::newRow("list view, disc") << "playlistList" << QStringList{disc} << "sourceEdit";
    if (CanMakeImages)
        QTest::newRow("free area, disc image") << "free" << QStringList{"disc.iso"} << "sourceEdit";
    QTest::newRow("free area, other file") << "free" << QStringList{"notes.iso"} << "targetEdit";
}

void tst_MainWindow::drops()
{
    QFETCH(QString, where);
    QFETCH(QStringList, names);
    QFETCH(QString, field);

    QVERIFY(QDir().mkpath(Temp->filePath("plain")));
    if (names.contains("disc.iso"))
        QVERIFY(MakeImage(Src, Temp->filePath("disc.iso")));
    if (names.contains("notes.iso"))
        QVERIFY(WriteTestFile(Temp->filePath("notes.iso"), QByteArray(64 * 1024, 'n')));
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPoint position(400, 112);  // between the check boxes: no control there
    if (where != "free") {
        const QWidget* control = window.findChild<QWidget*>(where);
        QVERIFY(control);
        position = control->geometry().center();
    } else {
        QVERIFY(window.childAt(position) == nullptr);
    }

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(Temp->filePath(name)));
    data.setUrls(urls);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());

    const QString first = Disc(names.first());
    QLineEdit* taking = window.findChild<QLineEdit*>(field);
    QLineEdit* other = taking == ui.sourceEdit ? ui.targetEdit : ui.sourceEdit;
    QCOMPARE(taking->text(), first);
    QVERIFY(other->text().isEmpty());
    if (taking == ui.sourceEdit && (names.first() == "disc" || names.first() == "disc.iso"))
        QCOMPARE(window.playlistNames().size(), 3);  // the field's change handler did the rest
    else if (taking == ui.targetEdit)
        QCOMPARE(window.targetPath(), first);
}

void tst_MainWindow::browse()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    FakeDialogs& fake = *W->Fake;

    fake.NextFolder = Src;
    ui.sourceFolderAction->trigger();
    QCOMPARE(ui.sourceEdit->text(), Src);
    QCOMPARE(window.playlistNames().size(), 3);

    fake.NextFolder = QStringLiteral("/srv/share");
    ui.targetBrowseButton->click();
    QCOMPARE(ui.targetEdit->text(), QStringLiteral("/srv/share"));
    QCOMPARE(window.targetPath(), QStringLiteral("/srv/share"));

    // Cancelled: nothing changes.
    fake.NextFolder.reset();
    ui.sourceFolderAction->trigger();
    ui.targetBrowseButton->click();
    QCOMPARE(ui.sourceEdit->text(), Src);
    QCOMPARE(ui.targetEdit->text(), QStringLiteral("/srv/share"));

    QCOMPARE(fake.FolderTitles, QStringList({"Select a folder with a Blu-ray sturcture", "Select a target folder",
                                             "Select a folder with a Blu-ray sturcture", "Select a target folder"}));
    // One dialog serves both buttons.
    for (const QFileDialog* dialog : std::as_const(fake.FolderDialogs))
        QCOMPARE(dialog, ui.folderDialog);
    QVERIFY(fake.Errors.isEmpty());
}

void tst_MainWindow::browseToTheShownFolderChangesNothing()
{
    const WindowControls& ui = W->Ui;
    FakeDialogs& fake = *W->Fake;
    ui.sourceEdit->setText(Src);
    Select(ui.playlistList, {"00003"});
    // A source that fails the check: checking it again would show the message again.
    ui.targetEdit->setText("T");
    const QString nothing = Disc("nothing-here");
    ui.sourceEdit->setText(nothing);
    QCOMPARE(fake.Errors.size(), 1);

    fake.NextFolder = nothing;
    ui.sourceFolderAction->trigger();
    QCOMPARE(fake.Errors.size(), 1);

    // The same for a valid source: no rescan, so the selection stays.
    ui.sourceEdit->setText(Src);
    Select(ui.playlistList, {"00003"});
    fake.NextFolder = Src;
    ui.sourceFolderAction->trigger();
    QCOMPARE(ui.playlistList->selectedItems().size(), 1);
}

// The source button's menu chooses a folder, as the button did, or a disc
// image with a file dialog of its own; the button keeps its names.
void tst_MainWindow::sourceMenu()
{
    const WindowControls& ui = W->Ui;
    FakeDialogs& fake = *W->Fake;
    QVERIFY(ui.sourceBrowseButton->menu());
    QCOMPARE(ui.sourceBrowseButton->popupMode(), QToolButton::InstantPopup);
    // The two choosers, then (after a separator) the disc report and the queue.
    const QList<QAction*> actions = ui.sourceBrowseButton->menu()->actions();
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions.mid(0, 2), QList<QAction*>({ui.sourceFolderAction, ui.sourceImageAction}));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->objectName(), QStringLiteral("reportAction"));
    QCOMPARE(actions.at(3)->text(), QStringLiteral("Save disc report…"));
    QCOMPARE(actions.at(4)->objectName(), QStringLiteral("addDiscsAction"));
    QCOMPARE(actions.at(4)->text(), QStringLiteral("Add discs to a queue…"));
    QCOMPARE(ui.sourceFolderAction->text(), QStringLiteral("Folder…"));
    QCOMPARE(ui.sourceImageAction->text(), QStringLiteral("Disc image…"));
    QCOMPARE(ui.sourceBrowseButton->accessibleName(), QStringLiteral("Choose the source folder"));
    QVERIFY(!ui.targetBrowseButton->menu());

    QCOMPARE(ui.imageDialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(ui.imageDialog->nameFilters(), QStringList({"Disc images (*.iso)", "All files (*)"}));
    QVERIFY(ui.imageDialog != ui.folderDialog);

    SKIP_WITHOUT_IMAGES();
    const QString image = Disc("disc.iso");
    QVERIFY(MakeImage(Src, image));
    fake.NextFolder = image;
    ui.sourceImageAction->trigger();
    QCOMPARE(fake.FolderDialogs, QList<const QFileDialog*>({ui.imageDialog}));
    QCOMPARE(ui.sourceEdit->text(), image);
    QCOMPARE(W->Window->playlistNames(), QStringList({"00001", "00003", "00010"}));
    // Cancelled: nothing changes.
    fake.NextFolder.reset();
    ui.sourceImageAction->trigger();
    QCOMPARE(ui.sourceEdit->text(), image);
    fake.NextFolder = Src;
    ui.sourceFolderAction->trigger();
    QCOMPARE(fake.FolderDialogs.constLast(), ui.folderDialog);
    QCOMPARE(ui.sourceEdit->text(), Src);
    QVERIFY(fake.Errors.isEmpty());
}

// A dropped image is a source like its folder: the lists, their sizes, the
// command line and the status line. A restore.disc inside does not make it a
// restore: the engine restores prepared folders only.
void tst_MainWindow::imageSource()
{
    SKIP_WITHOUT_IMAGES();
    const QString root = MakeFilmDisc();
    QVERIFY(!root.isEmpty());
    QVERIFY(WriteTestFile(root + "/BDMV/STREAM/restore.disc", "1073741823\n"));
    // The film's 1 GB and 25 GB clips are more than a test image should hold.
    QVERIFY(WriteSparseFile(root + "/BDMV/STREAM/00001.m2ts", 40'000'000));
    QVERIFY(WriteSparseFile(root + "/BDMV/STREAM/00003.m2ts", 30'000'000));
    const QString image = Disc("Film Disc.iso");
    QVERIFY(MakeImage(root, image));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.setDriveSpaceSource([](const QString&) { return DriveSpace{5'000'000'000, false}; });
    ui.targetEdit->setText("T");
    QSignalSpy shown(&window, &MainWindow::detailsShown);
    window.dropFiles({image}, QPoint(400, 112));
    QCOMPARE(ui.sourceEdit->text(), image);
    QCOMPARE(window.sourcePath(), image);
    QVERIFY(!window.restoreMode());
    QCOMPARE(ui.startButton->text(), QStringLiteral("Start"));
    QCOMPARE(ItemTexts(ui.playlistList), QStringList({"00001", "00002", "00003"}));
    QCOMPARE(ItemTexts(ui.clipList), QStringList({"00001", "00002", "00003"}));
    QCOMPARE(ui.commandLineEdit->text(), Shown(ExpectedEnginePath()) + " -t " + Shown("T") + " " + Shown(image));
    QCOMPARE(window.engineArguments(), QStringList({"-t", "T", image}));
    QVERIFY(shown.wait(10000));

    // The sizes and lengths read from inside the image.
    const auto size = [](qint64 bytes) { return sizeText(bytes); };
    QCOMPARE(ui.clipList->topLevelItem(2)->text(1), size(30'000'000));
    QCOMPARE(ui.playlistList->topLevelItem(1)->text(1), QStringLiteral("10:00:00"));
    Select(ui.clipList, {"00003"});
    QCOMPARE(ui.commandLineEdit->text(),
             Shown(ExpectedEnginePath()) + " -m 00003 -t " + Shown("T") + " " + Shown(image));
    QCOMPARE(window.statusText(), "00003.m2ts: " + size(qint64(sv::HeadSize)) + " to write, "
                                      + size(5'000'000'000) + " free on the target's drive");
    QVERIFY(W->Fake->Errors.isEmpty());
}

// A playlist larger than the disc model reads is read for the estimate on a
// thread of the window's estimator: while the disk keeps it waiting the
// window goes on, says it is reading, and answers other choices at once; an
// answer that comes late for an old choice is not shown.
void tst_MainWindow::slowEstimateHoldsNothingUp()
{
    const QString root = Disc("Slow");
    QVERIFY(MakeDisc(root, {}, {"00001.m2ts"}));
    QVERIFY(WriteTestFile(root + "/BDMV/PLAYLIST/00001.mpls", PlaylistBytes({{"00001", 10}})));
    QByteArray large = PlaylistBytes({{"00002", 10}});
    large.resize(qsizetype(sv::MaxPlaylistFile) + 1024, '\0');
    QVERIFY(WriteTestFile(root + "/BDMV/PLAYLIST/00002.mpls", large));
    QVERIFY(WriteSparseFile(root + "/BDMV/STREAM/00002.m2ts", 30'000'000));

    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.setDriveSpaceSource([](const QString&) { return DriveSpace{5'000'000'000, false}; });
    ui.targetEdit->setText(Disc("T"));
    auto* estimator = window.findChild<RunEstimator*>(QStringLiteral("runEstimator"));
    QVERIFY(estimator);
    QSemaphore started;
    QSemaphore gates[2];
    std::atomic<int> calls{0};
    std::atomic<bool> onWindowThread{false};
    estimator->setReader([&](const EngineChoice& choice, const DiscListing& listing,
                             const std::shared_ptr<const sv::DiscModel>& model) {
        const int call = std::min(calls++, 1);
        onWindowThread = onWindowThread || QThread::currentThread() == window.thread();
        started.release();
        gates[call].tryAcquire(1, 60'000);
        return estimateRun(choice, listing, model.get());
    });
    QSignalSpy shown(&window, &MainWindow::detailsShown);
    ui.sourceEdit->setText(root);
    QVERIFY(shown.wait(10000));
    const QString free = ", " + sizeText(5'000'000'000) + " free on the target's drive";

    Select(ui.playlistList, {"00002"});
    QVERIFY(started.tryAcquire(1, 30'000));
    QVERIFY(!onWindowThread);
    QCOMPARE(window.statusText(), QStringLiteral("Reading the disc…"));
    ui.playlistList->clearSelection();
    Select(ui.playlistList, {"00001"});  // read by the model: answered at once
    const QString small = "00001.m2ts: " + sizeText(6144) + " to write" + free;
    QCOMPARE(window.statusText(), small);
    gates[0].release();
    QTRY_COMPARE_WITH_TIMEOUT(estimator->threadsRunning(), 0, 30'000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(window.statusText(), small);

    ui.playlistList->clearSelection();
    Select(ui.playlistList, {"00002"});
    QCOMPARE(window.statusText(), QStringLiteral("Reading the disc…"));
    gates[1].release();
    QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), "00002.m2ts: " + sizeText(qint64(sv::HeadSize)) + " to write" + free,
                              30'000);
    QCOMPARE(calls.load(), 2);
}

void tst_MainWindow::imageProblems_data()
{
    QTest::addColumn<QString>("remove");  // what the image's folder lacks; "." for a file that is no image
    QTest::addColumn<QString>("problem");  // the message's second line; <S> stands for the path

    QTest::newRow("no image") << "." << R"("<S>" is a file that holds no disc image.)";
    // Inside an image the paths are the engine's, with '/'.
    QTest::newRow("no STREAM") << "BDMV/STREAM"
                               << R"(The disc image "<S>" holds no Blu-ray structure: BDMV/STREAM is missing.)";
    QTest::newRow("no BDMV") << "BDMV"
                             << R"(The disc image "<S>" holds no Blu-ray structure: BDMV is missing.)";
}

// An image that is no disc of Blu-ray gets the box for a source that is no
// Blu-ray folder, naming the image and its case.
void tst_MainWindow::imageProblems()
{
    QFETCH(QString, remove);
    QFETCH(QString, problem);

    const QString image = Disc("broken.iso");
    if (remove != ".")
        SKIP_WITHOUT_IMAGES();
    if (remove == ".") {
        QVERIFY(WriteTestFile(image, QByteArray(1024 * 1024, '\0')));
    } else {
        const QString broken = Temp->filePath("broken");
        QVERIFY(MakeDisc(broken));
        QVERIFY(WriteTestFile(broken + "/CERTIFICATE", "x"));  // the image holds something
        QVERIFY(QDir(broken + "/" + remove).removeRecursively());
        QVERIFY(MakeImage(broken, image));
    }
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(image);
    QCOMPARE(W->Fake->Errors, QStringList{"No Blu-ray struture found!\n" + problem.replace("<S>", image)});
    QVERIFY(window.playlistNames().isEmpty());
    QVERIFY(!window.restoreMode());
}

// ---- Opening listed files -----------------------------------------------------

void tst_MainWindow::doubleClickOpensFocusedItem()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.sourceEdit->setText(Src);

    // A double click on the second playlist, as the mouse sends it.
    QTreeWidget* list = ui.playlistList;
    const QPoint item = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, item);
    QVERIFY(W->Fake->Opened.isEmpty());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, item);
    const QString sep = QDir::separator();
    QCOMPARE(W->Fake->Opened, QStringList{Src + sep + "BDMV" + sep + "PLAYLIST" + sep + "00003.mpls"});

    // The clip list opens from STREAM; the focused item counts, not the selection.
    ui.clipList->setCurrentItem(ui.clipList->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    DoubleClickList(ui.clipList);
    QCOMPARE(W->Fake->Opened.last(), Src + sep + "BDMV" + sep + "STREAM" + sep + "00012.m2ts");
    QVERIFY(ui.clipList->selectedItems().isEmpty());
    QVERIFY(W->Fake->Errors.isEmpty());
}

void tst_MainWindow::openFailures_data()
{
    QTest::addColumn<QString>("playlist");  // the one playlist file of the disc
    QTest::addColumn<bool>("desktopAccepts");
    QTest::addColumn<bool>("clipList");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("desktop refuses a playlist") << "00001.mpls" << false << false
                                                << QStringList{"mpls file could not be opened"};
    QTest::newRow("desktop refuses a clip") << "00001.mpls" << false << true
                                            << QStringList{"m2ts file could not be opened"};
    QTest::newRow("short name: the built path does not exist")
        << "1.mpls" << true << false << QStringList{"mpls file could not be opened"};
}

void tst_MainWindow::openFailures()
{
    QFETCH(QString, playlist);
    QFETCH(bool, desktopAccepts);
    QFETCH(bool, clipList);
    QFETCH(QStringList, errors);

    const QString root = Temp->filePath("one");
    QVERIFY(MakeDisc(root, {playlist}, {"00001.m2ts"}));
    const WindowControls& ui = W->Ui;
    W->Fake->OpenResult = desktopAccepts;
    ui.sourceEdit->setText(Native(root));

    QTreeWidget* list = clipList ? ui.clipList : ui.playlistList;
    // Nothing focused yet: nothing happens.
    clipList ? DoubleClickList(ui.clipList) : DoubleClickList(ui.playlistList);
    QVERIFY(W->Fake->Errors.isEmpty());

    list->setCurrentItem(list->topLevelItem(0));
    clipList ? DoubleClickList(ui.clipList) : DoubleClickList(ui.playlistList);
    QCOMPARE(W->Fake->Errors, errors);
}

void tst_MainWindow::stopWithoutRunnerDoesNothing()
{
    MainWindow& window = *W->Window;
    const WindowControls& ui = W->Ui;
    ui.outputView->setPlainText("kept");
    ui.stopButton->click();
    QVERIFY((window.runner() == nullptr));
    QCOMPARE(ui.outputView->toPlainText(), QStringLiteral("kept"));
}


// ---- Comforts -------------------------------------------------------------------

// The last folders, options and window geometry come back in the next
// session, from the settings file the window is given (never the user's own
// in a test); folders that are gone give a fresh start, without a box.
void tst_MainWindow::settingsRemembered()
{
    const QString file = Temp->filePath("settings.ini");
    const QString target = Temp->filePath("share");
    QVERIFY(QDir().mkpath(target));
    const auto session = [&](const std::function<void(TestWindow&)>& use) {
        TestWindow w;
        w.Window->rememberIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
        use(w);
        QVERIFY(w.Window->close());
    };
    session([&](TestWindow& w) {
        QVERIFY(w.Ui.sourceEdit->text().isEmpty());
        w.Ui.sourceEdit->setText(Src);
        w.Ui.targetEdit->setText(Native(target));
        w.Ui.fullStructureCheck->setChecked(true);
        w.Ui.prepareRestoreCheck->setChecked(true);
        w.Window->resize(650, 500);
    });
    session([&](TestWindow& w) {
        QCOMPARE(w.Window->sourcePath(), Src);
        QCOMPARE(w.Window->playlistNames(), QStringList({"00001", "00003", "00010"}));
        QCOMPARE(w.Window->targetPath(), Native(target));
        QVERIFY(w.Window->fullStructure() && w.Window->prepareRestore() && !w.Window->fullWithHeads());
        QCOMPARE(w.Window->size(), QSize(650, 500));
        QVERIFY(w.Fake->Errors.isEmpty());
    });
    QVERIFY(QDir(Temp->filePath("disc")).removeRecursively());
    QVERIFY(QDir(target).removeRecursively());
    session([&](TestWindow& w) {
        QVERIFY(w.Ui.sourceEdit->text().isEmpty());
        QVERIFY(w.Ui.targetEdit->text().isEmpty());
        QVERIFY2(w.Fake->Errors.isEmpty(), qPrintable(w.Fake->Errors.join(" | ")));
        QVERIFY(w.Window->fullStructure());  // options point at nothing: they stay
    });
    // Without settings nothing is read or written.
    TestWindow fresh;
    QVERIFY(fresh.Ui.sourceEdit->text().isEmpty() && !fresh.Window->fullStructure());
}

void tst_MainWindow::pathsFromFields_data()
{
    QTest::addColumn<QString>("typed");  // <S> the test's disc folder, <U> its file URL, <H> the home folder
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "<S>" << "<S>";
    QTest::newRow("pasted with blanks") << "  <S>\t " << "<S>";
    QTest::newRow("file URL") << "<U>" << "<S>";
    QTest::newRow("home alone") << "~" << "<H>";
    QTest::newRow("below home") << "~/Discs/Film" << "<H>/Discs/Film";
    QTest::newRow("a tilde inside stays") << "a~b" << "a~b";
    QTest::newRow("blank") << "   " << "";
}

// What a field takes: trimmed, a file URL as its file, "~" as the home
// folder. The source's check and the command line go by the path; a
// committed field shows it.
void tst_MainWindow::pathsFromFields()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);

    const auto expand = [&](QString text) {
        return text.replace("<S>", Src)
            .replace("<U>", QUrl::fromLocalFile(QDir::fromNativeSeparators(Src)).toString())
            .replace("<H>", QDir::homePath());
    };
    const QString expected = QDir::toNativeSeparators(expand(path));
    QCOMPARE(pathFromField(expand(typed)), expected);

    const WindowControls& ui = W->Ui;
    MainWindow& window = *W->Window;
    ui.targetEdit->setText(expand(typed));
    QCOMPARE(window.targetPath(), expected);
    emit ui.targetEdit->editingFinished();
    QCOMPARE(ui.targetEdit->text(), expected);
    if (path == "<S>") {
        ui.sourceEdit->setText(expand(typed));
        QCOMPARE(window.sourcePath(), Src);
        QCOMPARE(window.playlistNames(), QStringList({"00001", "00003", "00010"}));
        QVERIFY(W->Fake->Errors.isEmpty());
    }
}

// Paths complete from the file system as they are typed.
void tst_MainWindow::pathsComplete()
{
    const WindowControls& ui = W->Ui;
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QDir().mkpath(Temp->filePath("discography")));
    const QString prefix = QDir::toNativeSeparators(Temp->path() + "/dis");
    for (QLineEdit* field : {ui.sourceEdit, ui.targetEdit}) {
        QCompleter* completer = field->completer();
        QVERIFY2(completer, qPrintable(field->objectName()));
        field->setFocus();
        QTest::keyClicks(field, prefix);
        QStringList found;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     completer->setCompletionPrefix(prefix);
                                     found.clear();
                                     for (int i = 0; completer->setCurrentRow(i); ++i)
                                         found << QFileInfo(completer->currentCompletion()).fileName();
                                     found.sort();
                                     return found == QStringList({"disc", "discography"});
                                 }()),
                                 10000);
        completer->popup()->hide();
    }
}

// A dialog's first use starts beside the source; later ones keep their place.
void tst_MainWindow::dialogsStartBesideTheSource()
{
    const WindowControls& ui = W->Ui;
    ui.sourceEdit->setText(Src);
    W->Fake->NextFolder = std::nullopt;
    ui.targetBrowseButton->click();
    QCOMPARE(W->Fake->FolderDialogs.size(), 1);
    QCOMPARE(QDir(ui.folderDialog->directory()).canonicalPath(), QDir(Temp->path()).canonicalPath());
    // The user went elsewhere in it: the next use opens there, whatever the source.
    ui.folderDialog->setDirectory(QDir::homePath());
    QVERIFY(QDir().mkpath(Temp->filePath("inner/more")));
    QVERIFY(MakeDisc(Temp->filePath("inner/more/other")));
    ui.sourceEdit->setText(Disc("inner/more/other"));
    ui.targetBrowseButton->click();
    QCOMPARE(QDir(ui.folderDialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    // The image dialog's first use is beside the source of then.
    ui.sourceImageAction->trigger();
    QCOMPARE(QDir(ui.imageDialog->directory()).canonicalPath(), QDir(Temp->filePath("inner/more")).canonicalPath());
}

// The disc at a glance once its details are read: its main title with the
// length and the counts, as the label shows it and a screen reader reads it.
void tst_MainWindow::discSummary()
{
    const QString root = MakeFilmDisc();
    QVERIFY(!root.isEmpty());
    MainWindow& window = *W->Window;
    const QLabel* summary = window.findChild<QLabel*>("discSummary");
    QVERIFY(summary);
    QCOMPARE(summary->text(), QString());
    ShowDetails(root);
    QCOMPARE(window.discSummary(), QStringLiteral("main title 00002, 10:00:00; 3 playlists, 3 clips"));
    QCOMPARE(summary->text(), window.discSummary());
    QCOMPARE(summary->accessibleName(), window.discSummary());
    // Another source: the summary goes until its details are in.
    W->Ui.sourceEdit->setText(Src);
    QCOMPARE(summary->text(), QString());
}

// Help and About say what the program is, its version and licences, and
// where the README is; F1 opens Help.
void tst_MainWindow::helpAndAbout()
{
    MainWindow& window = *W->Window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(W->Fake->Infos.size(), 1);
    QVERIFY(W->Fake->Infos.first().startsWith("SarvoGUI Help\n"));
    QVERIFY(W->Fake->Infos.first().contains(readmeAddress()));
    window.findChild<QAction*>("aboutAction")->trigger();
    QCOMPARE(W->Fake->Infos.size(), 2);
    const QString about = W->Fake->Infos.last();
    QVERIFY2(QRegularExpression(R"(^About SarvoGUI\nSarvoGUI \d+\.\d+\.\d+\n)").match(about).hasMatch(),
             qPrintable(about));
    for (const QString& words : {QStringLiteral("GNU General Public License, version 3"), QStringLiteral("Qt "),
                                 QStringLiteral("libudfread"), readmeAddress()})
        QVERIFY2(about.contains(words), qPrintable(words));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
