// SarvoGUI: the desktop front-end that drives the Sarvo engine.
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Qt scales for high-DPI screens on its own: the window is laid out in
    // pixels at 96 DPI and drawn at the screen's resolution.
    QApplication app(argc, argv);
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.sarvo.SarvoGUI"));
    MainWindow window;
    window.show();
    return app.exec();
}
