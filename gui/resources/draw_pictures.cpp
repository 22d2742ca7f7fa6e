// Draws the window's four button pictures (32 x 32, with alpha) into the
// folder given as the only argument. Run it only to redraw them; the PNG
// files it writes are kept beside this file and built in as resources.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

bool Draw(const QString& file, const std::function<void(QPainter&)>& paint)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return image.save(file, "PNG");
}

void Folder(QPainter& p)
{
    QPainterPath back;
    back.moveTo(2.5, 8.5);
    back.lineTo(2.5, 5.5);
    back.quadTo(2.5, 4.5, 3.5, 4.5);
    back.lineTo(11.5, 4.5);
    back.lineTo(14.5, 7.5);
    back.lineTo(27.5, 7.5);
    back.quadTo(28.5, 7.5, 28.5, 8.5);
    back.lineTo(28.5, 26.5);
    back.lineTo(2.5, 26.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(0xA0, 0x72, 0x10), 1));
    p.setBrush(QColor(0xE8, 0xB0, 0x30));
    p.drawPath(back);

    QPainterPath front;
    front.moveTo(2.5, 27.5);
    front.lineTo(6.5, 12.5);
    front.lineTo(30.5, 12.5);
    front.lineTo(26.5, 27.5);
    front.closeSubpath();
    QLinearGradient shade(0, 12, 0, 28);
    shade.setColorAt(0, QColor(0xFF, 0xDC, 0x6E));
    shade.setColorAt(1, QColor(0xF2, 0xBC, 0x3C));
    p.setBrush(shade);
    p.drawPath(front);
}

void CheckMark(QPainter& p)
{
    p.setPen(QPen(QColor(0x1E, 0x7A, 0x2E), 1));
    QLinearGradient shade(0, 2, 0, 30);
    shade.setColorAt(0, QColor(0x4C, 0xC8, 0x5C));
    shade.setColorAt(1, QColor(0x24, 0x96, 0x38));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 5, 5);
    QPen tick(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(8.5, 16.5), QPointF(14, 22), QPointF(24, 10)}));
}

void Cross(QPainter& p)
{
    p.setPen(QPen(QColor(0x9C, 0x16, 0x16), 1));
    QRadialGradient shade(QPointF(13, 11), 18);
    shade.setColorAt(0, QColor(0xF0, 0x50, 0x50));
    shade.setColorAt(1, QColor(0xC8, 0x20, 0x20));
    p.setBrush(shade);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool ok = Draw(folder.filePath(QStringLiteral("folder.png")), Folder)
                    && Draw(folder.filePath(QStringLiteral("start.png")), CheckMark)
                    && Draw(folder.filePath(QStringLiteral("stop.png")), Cross);
    return ok ? 0 : 1;
}
