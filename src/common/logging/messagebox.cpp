#include "common/logging/reporter.h"

#include "common/core/replaceable.h"

#include <cstdio>

namespace ruvo {

namespace {

Replaceable<MessageBoxFunction> boxFunction;

// Without a window layer the box text and caption go to standard error.
void writeBoxToStandardError(const QString& text, const QString& caption, BoxIcon icon)
{
    const QByteArray line = (QLatin1Char('[') + caption + (icon == BoxIcon::Warning ? QStringLiteral(", warning") : QString())
        + QStringLiteral("] ") + text + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void setMessageBoxFunction(MessageBoxFunction f)
{
    boxFunction.set(std::move(f));
}

void showMessageBox(const QString& text, const QString& caption, BoxIcon icon)
{
    const MessageBoxFunction f = boxFunction.get();
    // Called outside the lock: a real box runs an event loop that may report again.
    if (f)
        f(text, caption, icon);
    else
        writeBoxToStandardError(text, caption, icon);
}

} // namespace ruvo
