// Saves a picture of the window for the documentation: a sample disc as the
// source and a finished engine run in the output memo.
//   sarvogui_screenshot OUTPUT.png   (run with QT_QPA_PLATFORM=offscreen)
#include "MainWindow.h"
#include "EngineRunner.h"

#include "bdgen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sarvogui_screenshot OUTPUT.png\n");
        return 2;
    }
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/discs-XXXXXX"));
    const QString source = temp.filePath(QStringLiteral("Sample Disc"));
    std::string error;
    if (!temp.isValid() || !bdgen::Write(source.toStdString(), bdgen::SampleDisc(), &error)) {
        std::fprintf(stderr, "no sample disc: %s\n", error.c_str());
        return 1;
    }

    MainWindow window;
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"))->setText(QDir::toNativeSeparators(source));
    window.findChild<QLineEdit*>(QStringLiteral("targetEdit"))
        ->setText(QDir::toNativeSeparators(temp.filePath(QStringLiteral("Sample Disc - share"))));
    window.findChild<QCheckBox*>(QStringLiteral("fullStructureCheck"))->setChecked(true);
    window.findChild<QTreeWidget*>(QStringLiteral("playlistList"))->topLevelItem(1)->setSelected(true);
    window.findChild<QTreeWidget*>(QStringLiteral("clipList"))->setFocus();
    window.findChild<QPushButton*>(QStringLiteral("startButton"))->click();

    const QDeadlineTimer deadline(60000);
    while (window.runner() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    if (window.runner()) {
        std::fprintf(stderr, "the engine did not finish\n");
        return 1;
    }
    return window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
