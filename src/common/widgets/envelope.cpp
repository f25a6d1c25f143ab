/*
 * Draws a filled rectangle with a V-shaped flap on a transparent square, its measures taken as
 * shares of the size so that the picture scales.
 */
#include "common/widgets/envelope.h"

#include <QPainter>
#include <QPainterPath>

namespace ruvo::widgets {

QPixmap envelopePixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal m = size * 0.08;
    // Size 32 gives a margin of 2.56 and a body of 26.88 by 17.92.
    const QRectF body(m, size * 0.22, size - 2 * m, size * 0.56);
    p.setPen(QPen(QColor(0x30, 0x30, 0x60), qMax(1.0, size / 24.0)));
    p.setBrush(QColor(0xFF, 0xF4, 0xC8));
    p.drawRect(body);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.6);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    return pixmap;
}

} // namespace ruvo::widgets
