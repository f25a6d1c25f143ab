#pragma once
// A label for a text that may not fit, such as a file name: what does not fit
// is left out in the middle ("ruvo-db-mod…release.bin"), so both ends stay
// readable; the tooltip carries what the caller gives (the full path, say).
// Its text is set with setFullText only.
#include <QLabel>

namespace ruvo::widgets {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text to show, shortened to the label's width, and the tooltip (none when empty).
    void setFullText(const QString& text, const QString& tooltip = {});
    const QString& fullText() const { return full_; }
    // Where what does not fit is left out: the middle (a file name), or the
    // start (a message whose reason stands at its end).
    void setElideMode(Qt::TextElideMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_ = Qt::ElideMiddle;
};

} // namespace ruvo::widgets
