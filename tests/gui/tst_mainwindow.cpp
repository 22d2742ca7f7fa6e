// The main window: controls, source check and lists, the command line, drops,
// browsing and opening listed files.
#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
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
    void tabOrder();

    void validSource();
    void emptyingTheSourceChangesNothing();
    void reenteringTheSourceClearsSelections();
    void sourceWithoutStructure_data();
    void sourceWithoutStructure();
    void preparedFolder();
    void preparedFolderThatFailsTheCheck();

    void commandLine_data();
    void commandLine();
    void selectedNumbersInListOrder();

    void drops_data();
    void drops();
    void browse();
    void browseToTheShownFolderChangesNothing();

    void doubleClickOpensFocusedItem();
    void openFailures_data();
    void openFailures();

    void stopWithoutRunnerDoesNothing();

private:
    QString Disc(const QString& name) const { return Native(Temp->filePath(name)); }
    QStringList ItemTexts(const QTreeWidget* list) const;
    void Select(QTreeWidget* list, const QStringList& names);

    std::unique_ptr<QTemporaryDir> Temp;
    std::unique_ptr<TestWindow> W;
    QString Src;  // a valid disc with a few playlists and clips
};

void tst_MainWindow::init()
{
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
    TFrm_SV& frm = *W->Frm;
    QCOMPARE(frm.objectName(), QStringLiteral("Frm_SV"));
    QCOMPARE(frm.windowTitle(), QStringLiteral("SarvoGUI"));
    QCOMPARE(frm.size(), QSize(570, 416));
    QCOMPARE(frm.minimumSize(), QSize(570, 416));
    QVERIFY(frm.acceptDrops());
    QCOMPARE(frm.font().family(), QStringLiteral("Arial"));
    QCOMPARE(frm.font().pixelSize(), 12);

    // Everything starts empty.
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start"));
    QCOMPARE(frm.BiB_Stop->text(), QStringLiteral("Stop"));
    QVERIFY(frm.LaE_Src->text().isEmpty());
    QVERIFY(frm.LaE_Trg->text().isEmpty());
    QVERIFY(frm.LaE_CommandLine->text().isEmpty());
    QVERIFY(frm.Mem_Output->toPlainText().isEmpty());
    QCOMPARE(frm.LiV_mpls->topLevelItemCount(), 0);
    QCOMPARE(frm.LiV_m2ts->topLevelItemCount(), 0);
    QVERIFY(!frm.RestoreMode && !frm.OptionFull && !frm.OptionFullFiles && !frm.OptionPrepare);
    QVERIFY(frm.Runner.isNull());

    // Texts and settings of the controls.
    QCOMPARE(frm.LaE_SrcLabel->text(), QStringLiteral("Source - Blu-ray folder"));
    QCOMPARE(frm.LaE_TrgLabel->text(), QStringLiteral("Target folder"));
    QCOMPARE(frm.LaE_CommandLineLabel->text(), QStringLiteral("Command-line"));
    QCOMPARE(frm.ChB_F_Full_files->text(),
             QStringLiteral("-F  full disc structure and a chunk from each m2ts file"));
    QCOMPARE(frm.ChB_f_full->text(), QStringLiteral("-f  full disc structure without m2ts chunks"));
    QCOMPARE(frm.ChB_r_PrepareRestore->text(),
             QStringLiteral("-r  prepare m2ts files for later restoring"));
    for (QCheckBox* box : {frm.ChB_F_Full_files, frm.ChB_f_full, frm.ChB_r_PrepareRestore})
        QVERIFY(!box->isChecked());
    for (QTreeWidget* list : {frm.LiV_mpls, frm.LiV_m2ts}) {
        QCOMPARE(list->columnCount(), 1);
        QCOMPARE(list->columnWidth(0), 55);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    QCOMPARE(frm.LiV_mpls->headerItem()->text(0), QStringLiteral("mpls"));
    QCOMPARE(frm.LiV_m2ts->headerItem()->text(0), QStringLiteral("m2ts"));
    QVERIFY(frm.Mem_Output->isReadOnly());
    QCOMPARE(frm.Mem_Output->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(frm.LaE_CommandLine->isReadOnly());
    for (QToolButton* button : {frm.SpB_Src, frm.SpB_Trg}) {
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
    }
    QVERIFY(!frm.BiB_Start->icon().isNull());
    QVERIFY(!frm.BiB_Stop->icon().isNull());
    QCOMPARE(frm.DiD->fileMode(), QFileDialog::Directory);
    QCOMPARE(frm.DiD->viewMode(), QFileDialog::Detail);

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

    QTest::newRow("LaE_Src") << "LaE_Src" << "QLineEdit" << QRect(8, 20, 522, 23) << QRect(8, 20, 632, 23);
    QTest::newRow("SpB_Src") << "SpB_Src" << "QToolButton" << QRect(530, 11, 32, 32) << QRect(640, 11, 32, 32);
    QTest::newRow("LaE_Trg") << "LaE_Trg" << "QLineEdit" << QRect(8, 65, 522, 23) << QRect(8, 65, 632, 23);
    QTest::newRow("SpB_Trg") << "SpB_Trg" << "QToolButton" << QRect(530, 56, 32, 32) << QRect(640, 56, 32, 32);
    QTest::newRow("ChB_F_Full_files") << "ChB_F_Full_files" << "QCheckBox" << QRect(8, 104, 308, 19)
                                      << QRect(8, 104, 308, 19);
    QTest::newRow("ChB_f_full") << "ChB_f_full" << "QCheckBox" << QRect(8, 136, 242, 19) << QRect(8, 136, 242, 19);
    QTest::newRow("ChB_r_PrepareRestore") << "ChB_r_PrepareRestore" << "QCheckBox" << QRect(332, 136, 230, 19)
                                          << QRect(332, 136, 230, 19);
    QTest::newRow("LiV_mpls") << "LiV_mpls" << "QTreeWidget" << QRect(8, 184, 110, 165) << QRect(8, 184, 110, 249);
    QTest::newRow("LiV_m2ts") << "LiV_m2ts" << "QTreeWidget" << QRect(120, 184, 110, 165)
                              << QRect(120, 184, 110, 249);
    QTest::newRow("Mem_Output") << "Mem_Output" << "QPlainTextEdit" << QRect(246, 229, 316, 120)
                                << QRect(246, 229, 426, 204);
    QTest::newRow("BiB_Start") << "BiB_Start" << "QPushButton" << QRect(246, 184, 162, 42)
                               << QRect(246, 184, 162, 42);
    QTest::newRow("BiB_Stop") << "BiB_Stop" << "QPushButton" << QRect(456, 184, 106, 42) << QRect(456, 184, 106, 42);
    QTest::newRow("LaE_CommandLine") << "LaE_CommandLine" << "QLineEdit" << QRect(8, 376, 554, 23)
                                     << QRect(8, 460, 664, 23);
}

void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, designed);
    QFETCH(QRect, grown);

    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    const QWidget* control = frm.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), designed);

    frm.resize(680, 500);
    QTRY_COMPARE(control->geometry(), grown);

    // Never smaller than designed.
    frm.resize(300, 200);
    QTRY_COMPARE(control->geometry(), designed);
    QCOMPARE(frm.size(), QSize(570, 416));
}

void tst_MainWindow::labelsSitOnTheirFields()
{
    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.resize(640, 480);
    const QList<QPair<QLabel*, QLineEdit*>> pairs{{frm.LaE_SrcLabel, frm.LaE_Src},
                                                  {frm.LaE_TrgLabel, frm.LaE_Trg},
                                                  {frm.LaE_CommandLineLabel, frm.LaE_CommandLine}};
    for (const auto& [label, field] : pairs) {
        QTRY_COMPARE(label->geometry().bottom() + 1, field->geometry().top());  // no gap
        QCOMPARE(label->geometry().left(), field->geometry().left());
        QVERIFY(label->height() > 0);
    }
}

void tst_MainWindow::tabOrder()
{
    TFrm_SV& frm = *W->Frm;
    const QList<QWidget*> controls{frm.LaE_Src,  frm.LaE_Trg,   frm.ChB_F_Full_files, frm.ChB_f_full,
                                   frm.ChB_r_PrepareRestore, frm.LiV_mpls, frm.LiV_m2ts, frm.Mem_Output,
                                   frm.BiB_Start, frm.BiB_Stop, frm.LaE_CommandLine};
    QList<QWidget*> order;
    QWidget* w = frm.LaE_Src;
    do {
        if (controls.contains(w) && (w->focusPolicy() & Qt::TabFocus))
            order.append(w);
        w = w->nextInFocusChain();
    } while (w != frm.LaE_Src);
    QCOMPARE(order, controls);
    QCOMPARE(frm.SpB_Src->focusPolicy(), Qt::NoFocus);
    QCOMPARE(frm.SpB_Trg->focusPolicy(), Qt::NoFocus);
}

// ---- Source check and lists -----------------------------------------------

void tst_MainWindow::validSource()
{
    const QString root = Temp->filePath("names");
    QVERIFY(MakeDisc(root, {"00010.mpls", "00003.mpls", "00001.mpls", "1.mpls", "000010.mpls"},
                     {"00012.m2ts", "abcde.m2ts", "00009.m2ts", "ABCDD.m2ts", "notes.txt"}));
    QVERIFY(QDir(root).mkpath("BDMV/PLAYLIST/00007.mpls"));  // a folder with a matching name counts

    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText("/tmp/share");
    frm.LaE_Src->setText(Native(root));

    QVERIFY(W->Fake->Errors.isEmpty());
    QCOMPARE(frm.SourcePath, Native(root));
    QVERIFY(!frm.RestoreMode);
    const QStringList playlists{"00001", "00001", "00003", "00007", "00010", "1.mpl"};
    const QStringList clips{"00009", "00012", "ABCDD", "abcde"};
    QCOMPARE(frm.MplsNames, playlists);
    QCOMPARE(ItemTexts(frm.LiV_mpls), playlists);
    QCOMPARE(frm.M2tsNames, clips);
    QCOMPARE(ItemTexts(frm.LiV_m2ts), clips);
    QVERIFY(frm.LiV_mpls->selectedItems().isEmpty());
    QVERIFY(frm.LiV_m2ts->selectedItems().isEmpty());
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start"));
    QCOMPARE(frm.LaE_CommandLine->text(),
             "\"" + ExpectedEnginePath() + "\" -t \"/tmp/share\" \"" + Native(root) + "\"");
}

void tst_MainWindow::emptyingTheSourceChangesNothing()
{
    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText("T");
    frm.LaE_Src->setText(Src);
    Select(frm.LiV_mpls, {"00003"});
    const QString preview = frm.LaE_CommandLine->text();
    QVERIFY(!preview.isEmpty());

    frm.LaE_Src->clear();
    QVERIFY(frm.SourcePath.isEmpty());
    QCOMPARE(frm.LaE_CommandLine->text(), preview);
    QCOMPARE(frm.MplsNames, QStringList({"00001", "00003", "00010"}));
    QCOMPARE(frm.LiV_mpls->selectedItems().size(), 1);
    QVERIFY(W->Fake->Errors.isEmpty());
}

void tst_MainWindow::reenteringTheSourceClearsSelections()
{
    TFrm_SV& frm = *W->Frm;
    frm.LaE_Src->setText(Src);
    Select(frm.LiV_mpls, {"00001", "00010"});
    Select(frm.LiV_m2ts, {"00009"});
    frm.LaE_Src->clear();
    frm.LaE_Src->setText(Src);
    QVERIFY(frm.LiV_mpls->selectedItems().isEmpty());
    QVERIFY(frm.LiV_m2ts->selectedItems().isEmpty());
    QCOMPARE(frm.MplsNames.size(), 3);
}

void tst_MainWindow::sourceWithoutStructure_data()
{
    QTest::addColumn<QString>("remove");  // what the broken copy lacks
    QTest::addColumn<bool>("asFolder");   // put a folder in its place

    QTest::newRow("no BDMV") << "BDMV" << false;
    QTest::newRow("no CLIPINF") << "BDMV/CLIPINF" << false;
    QTest::newRow("no PLAYLIST") << "BDMV/PLAYLIST" << false;
    QTest::newRow("no STREAM") << "BDMV/STREAM" << false;
    QTest::newRow("no index.bdmv") << "BDMV/index.bdmv" << false;
    QTest::newRow("no MovieObject.bdmv") << "BDMV/MovieObject.bdmv" << false;
    QTest::newRow("index.bdmv is a folder") << "BDMV/index.bdmv" << true;
    QTest::newRow("STREAM is a file") << "BDMV/STREAM" << true;
}

void tst_MainWindow::sourceWithoutStructure()
{
    QFETCH(QString, remove);
    QFETCH(bool, asFolder);

    const QString broken = Temp->filePath("broken");
    QVERIFY(MakeDisc(broken));
    const QFileInfo entry(QDir(broken).filePath(remove));
    if (entry.isDir())
        QVERIFY(QDir(entry.filePath()).removeRecursively());
    else
        QVERIFY(QFile::remove(entry.filePath()));
    if (asFolder) {
        if (entry.fileName() == "STREAM")
            QVERIFY(WriteTestFile(entry.filePath()));
        else
            QVERIFY(QDir().mkpath(entry.filePath()));
    }

    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText("T");
    frm.LaE_Src->setText(Src);
    Select(frm.LiV_mpls, {"00003"});
    const QString preview = frm.LaE_CommandLine->text();

    frm.LaE_Src->setText(Native(broken));
    QCOMPARE(W->Fake->Errors, QStringList{"No Blu-ray struture found!"});
    QCOMPARE(frm.SourcePath, Native(broken));
    QCOMPARE(frm.LaE_CommandLine->text(), preview);
    QCOMPARE(frm.MplsNames, QStringList({"00001", "00003", "00010"}));
    QCOMPARE(ItemTexts(frm.LiV_mpls), frm.MplsNames);
    QCOMPARE(frm.LiV_mpls->selectedItems().size(), 1);
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start"));
}

void tst_MainWindow::preparedFolder()
{
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(prepared));

    TFrm_SV& frm = *W->Frm;
    frm.ChB_F_Full_files->setChecked(true);
    frm.ChB_r_PrepareRestore->setChecked(true);
    frm.LaE_Src->setText(Native(prepared));
    QVERIFY(frm.RestoreMode);
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start restore"));
    // No target is needed, and options, target and selections are left out.
    QCOMPARE(frm.LaE_CommandLine->text(), "\"" + ExpectedEnginePath() + "\" -R \"" + Native(prepared) + "\"");
    frm.LaE_Trg->setText("T");
    Select(frm.LiV_m2ts, {"00001"});
    QCOMPARE(frm.LaE_CommandLine->text(), "\"" + ExpectedEnginePath() + "\" -R \"" + Native(prepared) + "\"");
    frm.BuildEngineArgs();
    QCOMPARE(frm.EngineArgs, QStringList({"-R", Native(prepared)}));
    // The boxes are left alone.
    QVERIFY(frm.ChB_F_Full_files->isEnabled() && frm.ChB_F_Full_files->isChecked());

    // An ordinary disc ends restore mode.
    frm.LaE_Src->setText(Src);
    QVERIFY(!frm.RestoreMode);
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start"));
    QCOMPARE(frm.LaE_CommandLine->text(),
             "\"" + ExpectedEnginePath() + "\" -F -r -t \"T\" \"" + Src + "\"");
}

void tst_MainWindow::preparedFolderThatFailsTheCheck()
{
    // restore.disc is noted whenever BDMV exists, even when the check fails;
    // the source is still refused and the window keeps what it showed.
    const QString prepared = Temp->filePath("prepared");
    QVERIFY(MakePreparedDisc(prepared));
    QVERIFY(QFile::remove(QDir(prepared).filePath("BDMV/MovieObject.bdmv")));

    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText("T");
    frm.LaE_Src->setText(Src);
    const QString preview = frm.LaE_CommandLine->text();
    frm.LaE_Src->setText(Native(prepared));
    QCOMPARE(W->Fake->Errors, QStringList{"No Blu-ray struture found!"});
    QVERIFY(frm.RestoreMode);
    QCOMPARE(frm.BiB_Start->text(), QStringLiteral("Start"));
    QCOMPARE(frm.LaE_CommandLine->text(), preview);
    QCOMPARE(frm.MplsNames.size(), 3);
}

// ---- Command line -----------------------------------------------------------

void tst_MainWindow::commandLine_data()
{
    QTest::addColumn<QString>("boxes");  // letters of the ticked boxes: F, f, r
    QTest::addColumn<QStringList>("playlists");
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("preview");  // after the quoted engine path; <T>, <S> stand for the folders
    QTest::addColumn<QStringList>("args");

    const QStringList none;
    QTest::newRow("nothing ticked") << "" << none << none << "D:\\Share" << R"( -t "<T>" "<S>")"
                                    << QStringList{"-t", "<T>", "<S>"};
    QTest::newRow("-f") << "f" << none << none << "D:\\Share" << R"( -f -t "<T>" "<S>")"
                        << QStringList{"-f", "-t", "<T>", "<S>"};
    QTest::newRow("-F") << "F" << none << none << "D:\\Share" << R"( -F -t "<T>" "<S>")"
                        << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-F outranks -f") << "Ff" << none << none << "D:\\Share" << R"( -F -t "<T>" "<S>")"
                                    << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-F with -r: -r only in the preview")
        << "Fr" << none << none << "D:\\Share" << R"( -F -r -t "<T>" "<S>")"
        << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-F ignores selections")
        << "F" << QStringList{"00001"} << QStringList{"00009"} << "D:\\Share" << R"( -F -t "<T>" "<S>")"
        << QStringList{"-F", "-t", "<T>", "<S>"};
    QTest::newRow("-r") << "r" << none << none << "D:\\Share" << R"( -r -t "<T>" "<S>")"
                        << QStringList{"-r", "-t", "<T>", "<S>"};
    QTest::newRow("-f with playlists")
        << "f" << QStringList{"00001", "00003"} << none << "D:\\Share"
        << R"( -f -p 00001,00003 -t "<T>" "<S>")"
        << QStringList{"-f", "-p", "00001,00003", "-t", "<T>", "<S>"};
    QTest::newRow("clips") << "" << none << QStringList{"00009", "00012"} << "D:\\Share"
                           << R"( -m 00009,00012 -t "<T>" "<S>")"
                           << QStringList{"-m", "00009,00012", "-t", "<T>", "<S>"};
    QTest::newRow("-f -r playlists and clips: -r placed differently")
        << "fr" << QStringList{"00010"} << QStringList{"00012"} << "D:\\Share"
        << R"( -f -p 00010 -m 00012 -r -t "<T>" "<S>")"
        << QStringList{"-f", "-r", "-p", "00010", "-m", "00012", "-t", "<T>", "<S>"};
    QTest::newRow("target with blanks") << "" << none << none << "/srv/my share" << R"( -t "<T>" "<S>")"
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

    TFrm_SV& frm = *W->Frm;
    frm.LaE_Src->setText(Src);
    frm.LaE_Trg->setText(target);
    frm.ChB_F_Full_files->setChecked(boxes.contains('F'));
    frm.ChB_f_full->setChecked(boxes.contains('f'));
    frm.ChB_r_PrepareRestore->setChecked(boxes.contains('r'));
    QCOMPARE(frm.OptionFullFiles, boxes.contains('F'));
    QCOMPARE(frm.OptionFull, boxes.contains('f'));
    QCOMPARE(frm.OptionPrepare, boxes.contains('r'));
    Select(frm.LiV_mpls, playlists);
    Select(frm.LiV_m2ts, clips);

    const auto fill = [&](QString text) {
        return text.replace("<T>", target).replace("<S>", Src);
    };
    const QString expected = preview.isEmpty() ? QString() : "\"" + ExpectedEnginePath() + "\"" + fill(preview);
    QCOMPARE(frm.LaE_CommandLine->text(), expected);

    frm.BuildEngineArgs();
    QStringList expectedArgs;
    for (const QString& arg : args)
        expectedArgs.append(fill(arg));
    QCOMPARE(frm.EngineArgs, expectedArgs);
}

void tst_MainWindow::selectedNumbersInListOrder()
{
    TFrm_SV& frm = *W->Frm;
    frm.LaE_Trg->setText("T");
    frm.LaE_Src->setText(Src);
    QTreeWidget* list = frm.LiV_mpls;
    list->topLevelItem(1)->setSelected(true);  // 00003 first
    QVERIFY(frm.LaE_CommandLine->text().contains(" -p 00003 -t"));
    list->topLevelItem(0)->setSelected(true);  // then 00001
    QCOMPARE(frm.SelectedNumbers(TFrm_SV::ListKind::Playlists), QStringLiteral("00001,00003"));
    QVERIFY(frm.LaE_CommandLine->text().contains(" -p 00001,00003 -t"));
    QCOMPARE(frm.SelectedNumbers(TFrm_SV::ListKind::Clips), QString());

    list->clearSelection();
    QVERIFY(!frm.LaE_CommandLine->text().contains("-p"));
}

// ---- Dropping and browsing ---------------------------------------------------

void tst_MainWindow::drops_data()
{
    QTest::addColumn<QString>("where");  // a control's name, or "free" for the window's free area
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("field");  // the field that takes the first name

    const QString disc = "disc";     // has BDMV
    const QString plain = "plain";   // has none
    QTest::newRow("source field") << "LaE_Src" << QStringList{disc} << "LaE_Src";
    QTest::newRow("source button") << "SpB_Src" << QStringList{disc} << "LaE_Src";
    QTest::newRow("target field, even a disc") << "LaE_Trg" << QStringList{disc} << "LaE_Trg";
    QTest::newRow("target button") << "SpB_Trg" << QStringList{plain} << "LaE_Trg";
    QTest::newRow("free area, disc") << "free" << QStringList{disc} << "LaE_Src";
    QTest::newRow("free area, other folder") << "free" << QStringList{plain} << "LaE_Trg";
    QTest::newRow("label above the source, disc") << "LaE_SrcLabel" << QStringList{disc} << "LaE_Src";
    QTest::newRow("label above the source, other") << "LaE_SrcLabel" << QStringList{plain} << "LaE_Trg";
    QTest::newRow("list view, disc") << "LiV_mpls" << QStringList{disc} << "LaE_Src";
    QTest::newRow("several: only the first") << "free" << QStringList{plain, disc} << "LaE_Trg";
}

void tst_MainWindow::drops()
{
    QFETCH(QString, where);
    QFETCH(QStringList, names);
    QFETCH(QString, field);

    QVERIFY(QDir().mkpath(Temp->filePath("plain")));
    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    QPoint position(400, 112);  // between the check boxes: no control there
    if (where != "free") {
        const QWidget* control = frm.findChild<QWidget*>(where);
        QVERIFY(control);
        position = control->geometry().center();
    } else {
        QVERIFY(frm.childAt(position) == nullptr);
    }

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(Temp->filePath(name)));
    data.setUrls(urls);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frm, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frm, &drop);
    QVERIFY(drop.isAccepted());

    const QString first = Disc(names.first());
    QLineEdit* taking = frm.findChild<QLineEdit*>(field);
    QLineEdit* other = taking == frm.LaE_Src ? frm.LaE_Trg : frm.LaE_Src;
    QCOMPARE(taking->text(), first);
    QVERIFY(other->text().isEmpty());
    if (taking == frm.LaE_Src && names.first() == "disc")
        QCOMPARE(frm.MplsNames.size(), 3);  // the field's change handler did the rest
    else if (taking == frm.LaE_Trg)
        QCOMPARE(frm.TargetPath, first);
}

void tst_MainWindow::browse()
{
    TFrm_SV& frm = *W->Frm;
    FakeDialogs& fake = *W->Fake;

    fake.NextFolder = Src;
    frm.SpB_Src->click();
    QCOMPARE(frm.LaE_Src->text(), Src);
    QCOMPARE(frm.MplsNames.size(), 3);

    fake.NextFolder = QStringLiteral("/srv/share");
    frm.SpB_Trg->click();
    QCOMPARE(frm.LaE_Trg->text(), QStringLiteral("/srv/share"));
    QCOMPARE(frm.TargetPath, QStringLiteral("/srv/share"));

    // Cancelled: nothing changes.
    fake.NextFolder.reset();
    frm.SpB_Src->click();
    frm.SpB_Trg->click();
    QCOMPARE(frm.LaE_Src->text(), Src);
    QCOMPARE(frm.LaE_Trg->text(), QStringLiteral("/srv/share"));

    QCOMPARE(fake.FolderTitles, QStringList({"Select a folder with a Blu-ray sturcture", "Select a target folder",
                                             "Select a folder with a Blu-ray sturcture", "Select a target folder"}));
    // One dialog serves both buttons.
    for (const QFileDialog* dialog : std::as_const(fake.FolderDialogs))
        QCOMPARE(dialog, frm.DiD);
    QVERIFY(fake.Errors.isEmpty());
}

void tst_MainWindow::browseToTheShownFolderChangesNothing()
{
    TFrm_SV& frm = *W->Frm;
    FakeDialogs& fake = *W->Fake;
    frm.LaE_Src->setText(Src);
    Select(frm.LiV_mpls, {"00003"});
    // A source that fails the check: checking it again would show the message again.
    frm.LaE_Trg->setText("T");
    const QString nothing = Disc("nothing-here");
    frm.LaE_Src->setText(nothing);
    QCOMPARE(fake.Errors.size(), 1);

    fake.NextFolder = nothing;
    frm.SpB_Src->click();
    QCOMPARE(fake.Errors.size(), 1);

    // The same for a valid source: no rescan, so the selection stays.
    frm.LaE_Src->setText(Src);
    Select(frm.LiV_mpls, {"00003"});
    fake.NextFolder = Src;
    frm.SpB_Src->click();
    QCOMPARE(frm.LiV_mpls->selectedItems().size(), 1);
}

// ---- Opening listed files -----------------------------------------------------

void tst_MainWindow::doubleClickOpensFocusedItem()
{
    TFrm_SV& frm = *W->Frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.LaE_Src->setText(Src);

    // A double click on the second playlist, as the mouse sends it.
    QTreeWidget* list = frm.LiV_mpls;
    const QPoint item = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, item);
    QVERIFY(W->Fake->Opened.isEmpty());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, item);
    const QString sep = QDir::separator();
    QCOMPARE(W->Fake->Opened, QStringList{Src + sep + "BDMV" + sep + "PLAYLIST" + sep + "00003.mpls"});

    // The clip list opens from STREAM; the focused item counts, not the selection.
    frm.LiV_m2ts->setCurrentItem(frm.LiV_m2ts->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    frm.LiV_m2tsDblClick();
    QCOMPARE(W->Fake->Opened.last(), Src + sep + "BDMV" + sep + "STREAM" + sep + "00012.m2ts");
    QVERIFY(frm.LiV_m2ts->selectedItems().isEmpty());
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
    TFrm_SV& frm = *W->Frm;
    W->Fake->OpenResult = desktopAccepts;
    frm.LaE_Src->setText(Native(root));

    QTreeWidget* list = clipList ? frm.LiV_m2ts : frm.LiV_mpls;
    // Nothing focused yet: nothing happens.
    clipList ? frm.LiV_m2tsDblClick() : frm.LiV_mplsDblClick();
    QVERIFY(W->Fake->Errors.isEmpty());

    list->setCurrentItem(list->topLevelItem(0));
    clipList ? frm.LiV_m2tsDblClick() : frm.LiV_mplsDblClick();
    QCOMPARE(W->Fake->Errors, errors);
}

void tst_MainWindow::stopWithoutRunnerDoesNothing()
{
    TFrm_SV& frm = *W->Frm;
    frm.Mem_Output->setPlainText("kept");
    frm.BiB_Stop->click();
    QVERIFY(frm.Runner.isNull());
    QCOMPARE(frm.Mem_Output->toPlainText(), QStringLiteral("kept"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
