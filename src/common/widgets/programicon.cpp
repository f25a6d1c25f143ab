/*
 * Maps each window program to one id and uses that string as theme icon name, resource file name
 * and desktop file name. `presentAs` applies the result to the whole application. The icon is
 * looked up in the desktop's theme first and rendered from the built-in SVG only when the theme
 * lacks it.
 */
#include "common/widgets/programicon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ruvo::widgets {

namespace {

// Drawn once per size, so that small sizes come from the drawing and not from a
// scaled-down large picture.
QIcon builtInIcon(const QString& id)
{
    QSvgRenderer drawing(QStringLiteral(":/icons/%1.svg").arg(id));
    QIcon icon;
    // A drawing that cannot be loaded gives a null icon instead of eight transparent pictures.
    if (!drawing.isValid())
        return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawing.render(&painter);
        // Painting ends before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QString programId(Program program)
{
    return program == Program::Reflasher ? QStringLiteral("com.varnok.Reflasher")
                                         : QStringLiteral("com.varnok.Setbench");
}

QIcon programIcon(Program program)
{
    const QString id = programId(program);
    if (QIcon::hasThemeIcon(id))
        return QIcon::fromTheme(id);
    return builtInIcon(id);
}

void presentAs(Program program)
{
    QGuiApplication::setWindowIcon(programIcon(program));
    QGuiApplication::setDesktopFileName(programId(program));
}

} // namespace ruvo::widgets
