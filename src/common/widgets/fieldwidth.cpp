/*
 * Works out a line edit's width from a sample text and keeps it up to date. fitFieldTo makes a
 * FieldFitter, which sets the width at once and then watches the field as an event filter,
 * measuring again at each change of font or style.
 */
#include "common/widgets/fieldwidth.h"

#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace ruvo::widgets {

namespace {

// The margin QLineEdit keeps on each side of its text, and room for the cursor.
constexpr int kTextMargin = 2;
constexpr int kCursor = 2;

int widthFor(const QLineEdit* field, const QString& text, int extra)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    // A field without a frame passes 0, so that no room is asked for a frame that is not drawn.
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = field->textMargins();
    // A text 24 pixels wide, with no text margins and no extra, asks for 24 + 4 + 2 = 30; the
    // style then adds its frame.
    const QSize content(field->fontMetrics().horizontalAdvance(text) + 2 * kTextMargin + kCursor + margins.left()
            + margins.right() + extra,
        field->fontMetrics().height());
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, field).width();
}

class FieldFitter : public QObject {
public:
    FieldFitter(QLineEdit* field, const QString& widest, FieldFit fit, int extra)
        : QObject(field)
        , field_(field)
        , widest_(widest)
        , fit_(fit)
        , extra_(extra)
    {
        field->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == field_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const int width = widthFor(field_, widest_, extra_);
        if (fit_ == FieldFit::Exactly)
            field_->setFixedWidth(width);
        else
            field_->setMinimumWidth(width);
    }

    QLineEdit* field_;
    QString widest_;
    FieldFit fit_;
    int extra_;
};

} // namespace

void fitFieldTo(QLineEdit* field, const QString& widest, FieldFit fit, int extra)
{
    // The field is the fitter's QObject parent and deletes it, so no pointer is kept. A second
    // call for the same field adds another fitter and does not replace the first.
    new FieldFitter(field, widest, fit, extra);
}

} // namespace ruvo::widgets
