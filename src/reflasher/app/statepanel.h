#pragma once
// The main window's state text: the lines of a run, the colour of its outcome,
// and the echo of both to standard output in batch mode (the progress in steps
// of 10 %).
#include <QColor>
#include <QString>

#include <functional>

class QPlainTextEdit;

namespace ruvo::reflasher {

class StatePanel {
public:
    using LineEcho = std::function<void(const QString& line)>;

    explicit StatePanel(QPlainTextEdit& view) : view_(view) { }

    void setEcho(LineEcho echo) { echo_ = std::move(echo); }
    // A line to standard output only (batch mode); nothing in a window.
    void echo(const QString& line) const;

    // A message's lines in the text, and the message echoed.
    void addLine(const QString& line);
    // The background of a run under way, or of a failed one.
    void showRunning();
    void showFailed();
    // "Progress N %" echoed each time the percent reaches another tenth.
    void echoProgress(int percent);
    // The next run echoes its progress from its first step.
    void restartProgress() { echoedProgressStep_ = -1; }

private:
    void setBackground(const QColor& colour, const QColor& text);

    QPlainTextEdit& view_;
    LineEcho echo_;
    int echoedProgressStep_ = -1;
};

} // namespace ruvo::reflasher
