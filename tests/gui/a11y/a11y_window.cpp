// The window as a screen reader meets it, for the accessibility check over
// the AT-SPI bus (check_a11y.py): a sample disc as the source, its details
// shown, and a stand-in engine (SARVO_FAKE_SCRIPT) behind Start. Once the
// details are in, it prints one line of JSON with what the window itself
// shows, for the check to compare with what the bus says:
//   {"status": ..., "playlists": {"00001": description, ...}}
// and runs until it is ended.
//   sarvogui_a11y_window ENGINE
#include "MainWindow.h"

#include "bdgen.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sarvogui_a11y_window ENGINE\n");
        return 2;
    }
    QTemporaryDir temp;
    const QString source = temp.filePath(QStringLiteral("Sample Disc"));
    std::string error;
    if (!temp.isValid() || !bdgen::Write(source.toStdString(), bdgen::SampleDisc(), &error)) {
        std::fprintf(stderr, "no sample disc: %s\n", error.c_str());
        return 1;
    }

    MainWindow window;
    window.setEngineProgram(QString::fromLocal8Bit(argv[1]));
    window.show();
    QObject::connect(&window, &MainWindow::detailsShown, [&] {
        QJsonObject playlists;
        const auto* list = window.findChild<QTreeWidget*>(QStringLiteral("playlistList"));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            playlists.insert(item->text(0), item->data(0, Qt::AccessibleDescriptionRole).toString());
        }
        const QJsonObject shown{{QStringLiteral("status"), window.statusText()},
                                {QStringLiteral("playlists"), playlists}};
        std::printf("%s\n", QJsonDocument(shown).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    });
    window.findChild<QLineEdit*>(QStringLiteral("targetEdit"))
        ->setText(QDir::toNativeSeparators(temp.filePath(QStringLiteral("share"))));
    window.findChild<QLineEdit*>(QStringLiteral("sourceEdit"))->setText(QDir::toNativeSeparators(source));
    // A check that hangs does not leave the window behind.
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec();
}
