#pragma once
// The I2C page of the settings page: the "Read - Write" tab sends one
// write-then-read transaction, the "Scan Bus" tab lists the addresses that
// acknowledge. The main window hosts it under "I2C port:", lends it the main
// port's connection and hands it the I2C answers of its frame dispatch.
#include "protocol/frame.h"
#include "setbench/i2cpage/i2cpagelogic.h"
#include "setbench/pagehost/pagehost.h"

#include <QWidget>

#include <memory>

namespace Ui {
class I2CPage;
}

namespace ruvo::setbench {

class I2CPage : public QWidget {
    Q_OBJECT
public:
    explicit I2CPage(QWidget* parent = nullptr);
    ~I2CPage() override;

    void setConnection(PageConnection connection) { connection_ = std::move(connection); }
    void setBoxFunction(PageBoxFunction f) { box_ = std::move(f); }
    // The count of transaction requests, whose low 16 bits are each request's id.
    const I2CRequestCounter& requestCounter() const { return counter_; }

    // A new connection: the device list, its count and the answers of another
    // module are emptied.
    void clearModuleValues();
    // A frame of the main port: true when it was an I2C answer and the page took it.
    bool receiveFrame(const protocol::Frame& frame);

    void HexaBClick();
    void ScanI2CBClick();
    void I2C_PageControlChange(int index);
    void I2CDeviceListBClick();
    void EI2CAddrChange();
    void CSI2CAddrChange();

private:
    void addAnswerLine(const QString& line);

    std::unique_ptr<Ui::I2CPage> ui;
    PageConnection connection_;
    PageBoxFunction box_;
    I2CRequestCounter counter_;
    // A tab switch made by the page itself runs no scan.
    bool switchingTab_ = false;
};

} // namespace ruvo::setbench
