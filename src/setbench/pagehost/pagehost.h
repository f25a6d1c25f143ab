#pragma once
// What a page of Setbench's main window needs of the window that hosts it:
// the one connection (is it open, send bytes, close it as "Close" does) and
// the message boxes, which go through a replaceable function so that tests
// answer them without blocking.
#include "common/core/bytes.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace ruvo::setbench {

struct PageConnection {
    std::function<bool()> isOpen;
    std::function<void(const QByteArray& bytes)> send;
    // A graceful close: bytes already sent still reach the module.
    std::function<void()> close;

    bool open() const { return isOpen && isOpen(); }
    // Sends when the connection is open; otherwise the bytes are dropped
    // without a message. True when they went out.
    bool sendIfOpen(ByteView bytes) const;
};

enum class PageIcon { None, Warning, Error };
using PageBoxFunction
    = std::function<void(QWidget* parent, const QString& text, const QString& caption, PageIcon icon)>;

// A box with an OK button: through `f` when set, else a real message box.
void showPageBox(const PageBoxFunction& f, QWidget* parent, const QString& text, const QString& caption, PageIcon icon);

} // namespace ruvo::setbench
