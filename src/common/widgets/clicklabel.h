#pragma once
// A label that reports a left click: the pictures and link texts of the windows.
#include <QLabel>

namespace ruvo::widgets {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace ruvo::widgets
