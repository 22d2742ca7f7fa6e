// SarvoGUI: the desktop front-end that drives the Sarvo engine.
#include "MainWindow.h"

#include <QApplication>
#include <QSettings>

#include <memory>

int main(int argc, char* argv[])
{
    // Qt scales for high-DPI screens on its own: the window is laid out in
    // pixels at 96 DPI and drawn at the screen's resolution.
    QApplication app(argc, argv);
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sarvo.SarvoGUI"));
    // Settings in an INI file of the user's (never the registry): the last
    // folders, options and the window's place.
    QCoreApplication::setOrganizationName(QStringLiteral("Sarvo"));
    QCoreApplication::setApplicationName(QStringLiteral("SarvoGUI"));
    MainWindow window;
    window.rememberIn(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("Sarvo"), QStringLiteral("SarvoGUI")));
    window.show();
    return app.exec();
}
