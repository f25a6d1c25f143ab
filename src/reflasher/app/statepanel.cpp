#include "reflasher/app/statepanel.h"

#include "reflasher/app/statetext.h"

#include <QApplication>
#include <QPalette>
#include <QPlainTextEdit>

namespace ruvo::reflasher {

void StatePanel::echo(const QString& line) const
{
    if (echo_)
        echo_(line);
}

void StatePanel::addLine(const QString& line)
{
    // A line break a module sent with its text makes no empty line.
    for (const QString& part : stateLinesOf(line))
        view_.appendPlainText(part);
    echo(line);
}

void StatePanel::showRunning()
{
    const QPalette palette = QApplication::palette();
    setBackground(palette.color(QPalette::Base), palette.color(QPalette::Text));
}

void StatePanel::showFailed()
{
    // The text stays readable on the red of a failure under any palette.
    setBackground(QColor(255, 80, 80), QColor(Qt::black));
}

void StatePanel::setBackground(const QColor& colour, const QColor& text)
{
    QPalette p = view_.palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Text, text);
    view_.setPalette(p);
}

void StatePanel::echoProgress(int percent)
{
    if (!echo_)
        return;
    const int step = percent / 10;
    if (step == echoedProgressStep_)
        return;
    echoedProgressStep_ = step;
    echo_(QStringLiteral("Progress %1 %").arg(percent));
}

} // namespace ruvo::reflasher
