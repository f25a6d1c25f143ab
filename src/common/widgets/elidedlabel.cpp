#include "common/widgets/elidedlabel.h"

#include <QEvent>
#include <QResizeEvent>

namespace ruvo::widgets {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // The label takes the width the layout gives; its text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedLabel::setFullText(const QString& text, const QString& tooltip)
{
    full_ = text;
    setToolTip(tooltip);
    elide();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    if (full_.isNull())
        return; // the form's own text, until setFullText
    const int room = contentsRect().width() - 2 * margin();
    setText(room > 0 ? fontMetrics().elidedText(full_, mode_, room) : full_);
}

} // namespace ruvo::widgets
