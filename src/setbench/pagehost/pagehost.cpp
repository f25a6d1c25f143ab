/*
 * Lets a page send and show messages through functions its host supplies, with a fallback for a
 * missing one: no send, or a real message box.
 */
#include "setbench/pagehost/pagehost.h"

#include <QMessageBox>

namespace ruvo::setbench {

bool PageConnection::sendIfOpen(ByteView bytes) const
{
    // Calling an empty std::function throws, so a missing send counts as closed.
    if (!open() || !send)
        return false;
    send(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    return true;
}

void showPageBox(const PageBoxFunction& f, QWidget* parent, const QString& text, const QString& caption, PageIcon icon)
{
    if (f) {
        f(parent, text, caption, icon);
        return;
    }
    const auto qtIcon = icon == PageIcon::Warning ? QMessageBox::Warning
        : icon == PageIcon::Error                 ? QMessageBox::Critical
                                                  : QMessageBox::NoIcon;
    QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, parent);
    // Blocks until the box is closed, unlike a replacement that returns at once.
    box.exec();
}

} // namespace ruvo::setbench
