#pragma once
// The UART terminal page (port 8000): sends a line typed as text, hexadecimal
// or decimal bytes with optional end bytes and checksum, and shows every
// received byte as text and in a table. The main window hosts it in its page
// group box, lends it the connection and hands it every block read while the
// port chooser shows "Serial - 8000".
#include "setbench/pagehost/pagehost.h"
#include "setbench/uart/uartlogic.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;

namespace Ui {
class UartTerminalPage;
}

namespace ruvo::setbench {

class UartTerminalPage : public QWidget {
    Q_OBJECT
public:
    explicit UartTerminalPage(QWidget* parent = nullptr);
    ~UartTerminalPage() override;

    void setConnection(PageConnection connection) { connection_ = std::move(connection); }
    void setBoxFunction(PageBoxFunction f) { box_ = std::move(f); }

    // The receive routine: one block of bytes read from the connection.
    void receive(const QByteArray& bytes);

    void AsciiBClick();
    void HexBClick();
    void DecBClick();
    void ClearBClick();

    // Lines a memo holds (an empty memo holds none; a last line break opens no new line).
    static int memoLines(const QPlainTextEdit* memo);

private:
    void send(UartSendMode mode, const QString& text);
    UartEndBytes endBytes() const;

    std::unique_ptr<Ui::UartTerminalPage> ui;
    PageConnection connection_;
    PageBoxFunction box_;
};

} // namespace ruvo::setbench
