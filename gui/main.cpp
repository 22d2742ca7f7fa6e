// SarvoGUI: the desktop front-end that drives the Sarvo engine.
#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Qt scales for high-DPI screens on its own: the window is laid out in
    // pixels at 96 DPI and drawn at the screen's resolution.
    QApplication app(argc, argv);
    TFrm_SV Frm_SV;
    Frm_SV.show();
    return app.exec();
}
