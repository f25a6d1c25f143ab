// I2C pass-through on the control port and over UDP, and the I2C device's boot
// registers: block write, read-back, start of flashing.
#include "i2cboot.h"
#include "testsupport.h"

#include "protocol/i2c.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using namespace ruvo::vmod::test;

namespace {

constexpr std::uint8_t A = 0x50;

// The device at 0x52 is added before the one at 0x50, so a scan that merely followed the
// configuration order would be noticed. It is pushed before type, version and flashing time are
// set and so keeps the defaults for them.
ModuleConfig withDevices()
{
    ModuleConfig cfg = dbModule();
    I2CDeviceConfig d;
    d.address = 0x52;
    d.name = "Second";
    cfg.i2cDevices.push_back(d);
    d.address = A;
    d.type = 0x00300002;
    d.version = { 1, 2, 3, 4 };
    d.name = "Sensor";
    d.flashMs = 1000;
    cfg.i2cDevices.push_back(d);
    return cfg;
}

// Sends the sub-transactions as one request and returns its single answer, or a default Frame when
// there is not exactly one. The request is dereferenced unchecked, so `subs` has to be something
// buildI2CRequest can encode.
Frame transact(VirtualModule& m, const std::vector<I2CSubTransaction>& subs, Port port = Port::Control)
{
    const auto answers = ask(m, *buildI2CRequest(subs), port);
    return answers.size() == 1 ? answers[0] : Frame {};
}

// The upload buffer of a device image: 55 AA, the file, padding to a multiple of 64 (at least one more block).
ByteBuffer uploadBufferOf(const ByteBuffer& file)
{
    // For a 100-byte file the division gives 102 / 64 = 1, so the buffer has 64 + 64 = 128 bytes.
    // A 62-byte file fills 64 bytes exactly with its prefix and still gets another 64 of padding,
    // so it comes to 128 too.
    ByteBuffer b(64 * ((file.size() + 2) / 64) + 64, 0x00);
    b[0] = 0x55;
    b[1] = 0xAA;
    std::copy(file.begin(), file.end(), b.begin() + 2);
    return b;
}

} // namespace

TEST(VirtualModuleI2C, ScanListsTheDevicesInAddressOrderOnBothPorts)
{
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    for (Port port : { Port::Control, Port::Udp }) {
        const auto answers = ask(m, buildI2CScanRequest(), port);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].function, fn::I2CScanAnswer);
        EXPECT_EQ(answers[0].data, (ByteBuffer { 0x50, 0x52 }));
    }
}

TEST(VirtualModuleI2C, InformationReadGivesTypeVersionsAndName)
{
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    // Each sub-transaction names the device, the bytes to write (here the register) and the number
    // of bytes to read.
    const Frame f = transact(m, { { A, { 0x00 }, 4 }, { A, { 0x01 }, 4 }, { A, { 0x15 }, 16 } }, Port::Udp);
    EXPECT_EQ(f.function, fn::I2CAnswer);
    // For each sub-transaction the answer holds the bytes read and then one status byte: 4 + 1, 4
    // + 1 and 16 + 1, 27 in all. The name is filled up to 16 characters with spaces.
    const ByteBuffer expected = { 0x00, 0x30, 0x00, 0x02, 0x87, 1,   2,   3,   4,   0x87, 'S', 'e', 'n', 's',
                                  'o',  'r',  ' ',  ' ',  ' ',  ' ', ' ', ' ', ' ', ' ',  ' ', ' ', 0x87 };
    EXPECT_EQ(f.data, expected);
}

TEST(VirtualModuleI2C, AbsentDeviceIsNotAcknowledged)
{
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    const Frame f = transact(m, { { 0x10, { 0x00 }, 2 }, { A, { 0x00 }, 0 } });
    // The absent device still takes up its two read bytes before its status at index 2, so later
    // positions do not shift. The second sub-transaction runs all the same and reports its own
    // status at index 3.
    ASSERT_EQ(f.data.size(), 4u);
    EXPECT_NE(f.data[2], kI2CStatusOk);
    EXPECT_EQ(f.data[3], kI2CStatusOk);
}

TEST(VirtualModuleI2C, MalformedOrOversizeRequestsGetTheTooLongError)
{
    // The first request below announces three bytes to write and brings none. Both requests must
    // get a single error frame with code 3 and no partial answer.
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    // Cut inside a sub-transaction.
    EXPECT_EQ(ask(m, buildFrame(fn::I2CTransaction, 0, ByteBuffer { A, 3, 1 }), Port::Control).at(0).data,
              ByteBuffer { 3 });
    // 300 sub-transactions each reading 255 bytes: the answer would not fit a frame.
    ByteBuffer data;
    // The request itself is small, 300 * 3 = 900 bytes, but its answer would need 300 * (255 + 1)
    // = 76,800. The limit therefore has to be checked against the answer, not just the request.
    for (int i = 0; i < 300; ++i)
        data.insert(data.end(), { A, 0, 255 });
    const auto answer = ask(m, buildFrame(fn::I2CTransaction, 0, data), Port::Control);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].function, fn::I2CError);
    EXPECT_EQ(answer[0].data, ByteBuffer { 3 });
}

TEST(VirtualModuleI2C, BusErrorFaultAnswersEveryRequestWithTheError)
{
    for (std::uint8_t code : { std::uint8_t(1), std::uint8_t(2), std::uint8_t(3) }) {
        FakeClock clock;
        ModuleConfig cfg = withDevices();
        cfg.faults.i2cBusError = code;
        VirtualModule m(cfg, clock.clock());
        // Both the scan and an ordinary transaction have to return the configured code, although
        // the addressed device exists.
        for (const ByteBuffer& request : { buildI2CScanRequest(), *buildI2CRequest({ { A, { 0 }, 4 } }) }) {
            const auto answers = ask(m, request, Port::Control);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].function, fn::I2CError);
            EXPECT_EQ(answers[0].data, ByteBuffer { code });
        }
    }
}

TEST(VirtualModuleI2C, BootRegistersTakeAnImageAndTheDeviceReportsItsVersionAfterFlashing)
{
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    // The 100-byte file becomes 128 bytes with prefix and padding, so the loop writes and reads
    // back two blocks, at 0 and 64.
    const ByteBuffer file = firmwareFile(0x00300002, { 1, 2, 3, 9 }, 100);
    const ByteBuffer image = uploadBufferOf(file);
    ASSERT_EQ(image.size(), 128u);
    for (std::size_t offset = 0; offset < image.size(); offset += 64) {
        const Frame written = transact(m, writeBlock(A, image, offset));
        // Writing a block takes six sub-transactions that read nothing, so the answer is just six
        // status bytes.
        EXPECT_EQ(written.data, ByteBuffer(6, kI2CStatusOk)) << offset;
        const Frame read = transact(m, readBlock(A, offset));
        // A read-back has 64 data bytes and six status bytes. After two statuses at 0 and 1 come
        // four pieces of 16 bytes, each followed by its status: data at 2 to 17, status at 18, and
        // so on up to 69.
        ASSERT_EQ(read.data.size(), 70u);
        for (std::size_t at : { 0, 1, 18, 35, 52, 69 })
            EXPECT_EQ(read.data[at], kI2CStatusOk) << at;
        // blockFromReadBack takes out the status bytes and puts the data back into image order, so
        // the result can be compared with the image directly.
        EXPECT_EQ(blockFromReadBack(read.data),
                  ByteBuffer(image.begin() + static_cast<std::ptrdiff_t>(offset),
                             image.begin() + static_cast<std::ptrdiff_t>(offset + 64)));
    }
    // Start flashing with the padded length: command word L + 6 = 134.
    const Frame started = transact(m, { bootCommand(A, 128 + 6), { A, { 0x1D }, 0 } });
    // One status each for the command word and for the access to 0x1D that starts the flashing;
    // both have to be acknowledged.
    EXPECT_EQ(started.data, ByteBuffer(2, kI2CStatusOk));
    // While it flashes the device neither answers nor shows in a scan.
    EXPECT_EQ(transact(m, { { A, { 0x01 }, 4 } }).data.back(), kI2CStatusNack);
    EXPECT_EQ(ask(m, buildI2CScanRequest(), Port::Control).at(0).data, ByteBuffer { 0x52 });
    // This is the flashMs that withDevices gives the sensor. Afterwards register 0x01 shows the
    // image's firmware 3 9 behind the device's own hardware 1 2.
    clock.advance(1000);
    EXPECT_EQ(transact(m, { { A, { 0x01 }, 4 } }).data, (ByteBuffer { 1, 2, 3, 9, 0x87 }));
}

TEST(VirtualModuleI2C, NewFirmwareKeepsTheDevicesOwnHardwareVersion)
{
    struct Case {
        const char* what;
        VersionBytes imageWord;
        ByteBuffer after; // register 0x01, then the status byte
    };
    // The device runs hardware 1.2, firmware 3.4.
    const Case cases[] = {
        { "image for hardware up to 3.0", { 3, 0, 3, 9 }, { 1, 2, 3, 9, 0x87 } },
        { "image in the firmware-only form", { 0, 4, 0x01, 0x00 }, { 0, 4, 0x01, 0x00, 0x87 } },
    };
    // As with the module itself, an image for hardware 3.0 changes only the last two version
    // bytes, while one whose word starts with 0 replaces all four.
    for (const Case& c : cases) {
        FakeClock clock;
        VirtualModule m(withDevices(), clock.clock());
        // The 100-byte file makes two blocks, and both are written before the start because the
        // command word announces 128 bytes.
        const ByteBuffer image = uploadBufferOf(firmwareFile(0x00300002, c.imageWord, 100));
        transact(m, writeBlock(A, image, 0));
        transact(m, writeBlock(A, image, 64));
        EXPECT_EQ(transact(m, { bootCommand(A, 128 + 6), { A, { 0x1D }, 0 } }).data, ByteBuffer(2, kI2CStatusOk)) << c.what;
        clock.advance(1000);
        EXPECT_EQ(transact(m, { { A, { 0x01 }, 4 } }).data, c.after) << c.what;
    }
}

TEST(VirtualModuleI2C, FlashingRefusesAStoreWithoutImageHeader)
{
    FakeClock clock;
    VirtualModule m(withDevices(), clock.clock());
    // The store has the same 128 bytes as a valid image and the same command word, so only its
    // content can cause the refusal.
    const ByteBuffer junk(128, 0x11);
    transact(m, writeBlock(A, junk, 0));
    transact(m, writeBlock(A, junk, 64));
    const Frame started = transact(m, { bootCommand(A, 128 + 6), { A, { 0x1D }, 0 } });
    // Index 1 is the status of the access to 0x1D, where the refusal is reported.
    EXPECT_EQ(started.data[1], kI2CStatusNack);
    // The clock has not moved, so an answer with the old version shows that the device never went
    // into flashing.
    EXPECT_EQ(transact(m, { { A, { 0x01 }, 4 } }).data, (ByteBuffer { 1, 2, 3, 4, 0x87 }));
    // A command word that passes the store is refused too.
    EXPECT_EQ(transact(m, { bootCommand(A, 0x00FFFFC2), { A, { 0x1D }, 0 } }).data[1], kI2CStatusNack);
}

TEST(VirtualModuleI2C, FaultsChangeReadBackAndVersionAfterFlashing)
{
    FakeClock clock;
    ModuleConfig cfg = withDevices();
    cfg.faults.i2cCorrupt = true;
    cfg.faults.versionAfterFlash = VersionBytes { 1, 2, 9, 9 };
    VirtualModule m(cfg, clock.clock());
    const ByteBuffer image = uploadBufferOf(firmwareFile(0x00300002, { 1, 2, 3, 9 }, 100));
    transact(m, writeBlock(A, image, 0));
    const Frame read = transact(m, readBlock(A, 0));
    ByteBuffer expected(image.begin(), image.begin() + 64);
    // Checked before `expected` is altered, to show that the fault really changes what is read
    // back.
    EXPECT_NE(blockFromReadBack(read.data), expected);
    expected[15] ^= 0xFF; // the first byte on the wire is byte 15 of piece 0
    EXPECT_EQ(blockFromReadBack(read.data), expected);
    // The second block completes the image. The corrupted read-back does not keep the flashing
    // from starting, so the version fault can be checked in the same run.
    transact(m, writeBlock(A, image, 64));
    transact(m, { bootCommand(A, 128 + 6), { A, { 0x1D }, 0 } });
    clock.advance(1000);
    // The last two bytes come from the fault's version, not from the image's 3 9.
    EXPECT_EQ(transact(m, { { A, { 0x01 }, 4 } }).data, (ByteBuffer { 1, 2, 9, 9, 0x87 }));
}
