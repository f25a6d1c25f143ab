/*
 * Paints two module pictures with QPainter onto transparent pixmaps. Both picture functions work
 * in a fixed 300 by 300 coordinate system that the painter maps to the requested size, so a size
 * that is not square stretches the picture. Shapes go down from back to front, and later ones
 * cover earlier ones. The jack and LED helpers leave their own pen and brush on the painter, so a
 * caller sets its colours again before it draws on.
 */
#include "setbench/startpictures.h"

#include <QLinearGradient>
#include <QPainter>

namespace ruvo::setbench {

namespace {

// The opening is placed by fractions of r, so it follows the jack's size: for (200, 110, 56, 60)
// it starts at (211.2, 125) and is 33.6 by 36.
void drawRj45(QPainter& p, QRectF r)
{
    p.setBrush(QColor(0xC8, 0xC8, 0xC8));
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25, r.width() * 0.6, r.height() * 0.6));
}

void drawLed(QPainter& p, QPointF c, QColor color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, 4, 4);
}

QPixmap canvas(QSize size)
{
    QPixmap pm(size);
    // A new pixmap's pixels are undefined until filled; this keeps the area around the module
    // see-through.
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap dbModulePicture(QSize size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setViewport(0, 0, size.width(), size.height());
    p.setWindow(0, 0, 300, 300);
    // The green board with its pin header rows.
    QLinearGradient g(0, 40, 0, 260);
    g.setColorAt(0, QColor(0x2E, 0x8B, 0x57));
    g.setColorAt(1, QColor(0x1E, 0x5E, 0x3A));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x10, 0x40, 0x20), 2));
    p.drawRoundedRect(QRectF(30, 60, 240, 180), 8, 8);
    p.setBrush(QColor(0xD4, 0xAF, 0x37));
    p.setPen(Qt::NoPen);
    // The last pin starts at 48 + 18 * 11 = 246 and ends at 252, which leaves 18 units to the
    // board's edge on both sides.
    for (int i = 0; i < 19; ++i) {
        p.drawRect(QRectF(48 + i * 11, 72, 6, 6));
        p.drawRect(QRectF(48 + i * 11, 222, 6, 6));
    }
    // Processor and Ethernet jack.
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRect(QRectF(120, 115, 60, 60));
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(126 + i * 7, 110), QPointF(126 + i * 7, 115));
        p.drawLine(QPointF(126 + i * 7, 175), QPointF(126 + i * 7, 180));
    }
    drawRj45(p, QRectF(200, 110, 56, 60));
    drawLed(p, QPointF(60, 200), QColor(0x30, 0xE0, 0x30));
    drawLed(p, QPointF(76, 200), QColor(0xF0, 0xA0, 0x20));
    p.setPen(QColor(0xF0, 0xF0, 0xF0));
    QFont f = p.font();
    // Pixel sizes count in the 300-unit system here, so the lettering scales with the drawing.
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(40, 96, 70, 20), Qt::AlignLeft, QStringLiteral("TCP DB"));
    return pm;
}

QPixmap boxModulePicture(QSize size)
{
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setViewport(0, 0, size.width(), size.height());
    p.setWindow(0, 0, 300, 300);
    // The grey housing with terminal blocks on both long sides.
    QLinearGradient g(0, 30, 0, 270);
    g.setColorAt(0, QColor(0xE6, 0xE6, 0xE6));
    g.setColorAt(1, QColor(0xA8, 0xA8, 0xA8));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2));
    p.drawRoundedRect(QRectF(40, 30, 220, 240), 12, 12);
    p.setBrush(QColor(0x1F, 0x6F, 0xB5));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i) {
        p.drawRect(QRectF(52 + i * 12.5, 40, 9, 14));
        p.drawRect(QRectF(52 + i * 12.5, 246, 9, 14));
    }
    // Front label, LEDs and jack.
    p.setBrush(QColor(0x20, 0x3A, 0x60));
    p.drawRoundedRect(QRectF(62, 80, 176, 70), 6, 6);
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(62, 80, 176, 70), Qt::AlignCenter, QStringLiteral("TCP BOX"));
    // LEDs 0, 3 and 6 are drawn lit, the other five dim.
    for (int i = 0; i < 8; ++i)
        drawLed(p, QPointF(78 + i * 20, 172), i % 3 == 0 ? QColor(0x30, 0xE0, 0x30) : QColor(0x50, 0x60, 0x50));
    drawRj45(p, QRectF(122, 190, 56, 44));
    return pm;
}

} // namespace ruvo::setbench
