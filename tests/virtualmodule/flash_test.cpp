// Port 8004: erase, 64-byte blocks and their status words, the web image the
// flash then holds (both layouts), activate and the flashing after a reset.
#include "testsupport.h"

#include "protocol/requests.h"
#include "webcontent/firmwarewrap.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using namespace ruvo::vmod::test;

namespace {

// Returns the status word of the flash port's answer, or "(none)" unless there is exactly one
// answer and it is a FlashStatus frame. A silent module thus shows up as a wrong word in the
// comparison.
std::string answerWord(VirtualModule& m, const ByteBuffer& request)
{
    const auto answers = ask(m, request, Port::Flash);
    return answers.size() == 1 && answers[0].function == fn::FlashStatus ? statusWord(answers[0]) : "(none)";
}

// Erase and every block of `image`; the status words in order.
std::vector<std::string> upload(VirtualModule& m, const ByteBuffer& image)
{
    // The erase comes first, so words[0] belongs to it and words[k + 1] to block k. The loop also
    // sends a last block that is only partly filled, and it carries on after a refusal: every
    // block is sent and its word recorded, whatever the module answered.
    std::vector<std::string> words { answerWord(m, eraseRequest()) };
    for (std::size_t k = 0; k * kUploadBlockSize < image.size(); ++k)
        words.push_back(answerWord(m, blockFrame(image, k)));
    return words;
}

// Builds a block frame by hand so that tests can choose addresses and counts that a normal upload
// would not use. The payload length follows `count`, so header and data agree here.
ByteBuffer blockAt(std::uint32_t address, std::uint32_t count)
{
    // Address and count take three bytes each, high byte first: 64 bytes at 4032 become 00 0F C0
    // 00 00 40, followed by the data.
    ByteBuffer data = { static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
                        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(count >> 16),
                        static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count) };
    data.resize(6 + count, 0xAB);
    return buildFrame(fn::FlashBlock, 1, data);
}

// The size goes out low byte first, the opposite of the block header: 500 = 0x1F4 becomes F4 01
// 00.
ByteBuffer activateRequest(std::size_t size)
{
    return buildFrame(fn::FlashActivate, 0,
                      ByteBuffer { static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                   static_cast<std::uint8_t>(size >> 16) });
}

// Content counts up from `seed` and wraps at 256, so files with different seeds differ from their
// first byte on and a mixed-up entry is noticed. `length` has to be set along with the content.
CWWWFile file(std::string name, std::size_t size, std::uint8_t seed)
{
    CWWWFile f;
    f.fileName = std::move(name);
    for (std::size_t i = 0; i < size; ++i)
        f.content.push_back(static_cast<std::uint8_t>(seed + i));
    f.length = static_cast<std::int32_t>(size);
    return f;
}

} // namespace

TEST(VirtualModuleFlash, StatusWordsOfEraseAndBlocks)
{
    struct Case {
        const char* what;
        ByteBuffer request;
        std::string word;
    };
    // The expected words assume the 4096-byte flash set below. A 64-byte block at 4032 ends
    // exactly at 4096 and fits, while one at 4064 would end at 4128 and is refused as a whole. The
    // block whose count disagrees announces 64 bytes but brings two.
    const Case cases[] = {
        { "erase", eraseRequest(), "MemoryErased" },
        { "block 0", blockAt(0, 64), "BytesWritten" },
        { "8-byte block at 8", blockAt(8, 8), "BytesWritten" },
        { "address not 8-aligned", blockAt(4, 64), "Not8BytesAligned" },
        { "count not 8-aligned", blockAt(0, 12), "Not8BytesAligned" },
        { "last block that fits", blockAt(4096 - 64, 64), "BytesWritten" },
        { "block past the flash", blockAt(4096, 64), "FlashMemoryExceded" },
        { "block over the end", blockAt(4096 - 32, 64), "FlashMemoryExceded" },
        { "count disagrees with the data", buildFrame(fn::FlashBlock, 1, ByteBuffer { 0, 0, 0, 0, 0, 64, 1, 2 }),
          "BadBlockLength" },
        { "no block header", buildFrame(fn::FlashBlock, 1, ByteBuffer { 0, 0 }), "BadBlockLength" },
    };
    // Each case gets a fresh module, so no block or erase of an earlier row can influence the next
    // word.
    for (const Case& c : cases) {
        FakeClock clock;
        ModuleConfig cfg = dbModule();
        cfg.flashSize = 4096;
        VirtualModule m(cfg, clock.clock());
        EXPECT_EQ(answerWord(m, c.request), c.word) << c.what;
    }
}

TEST(VirtualModuleFlash, StatusAnswerCarriesTwoBytesBehindTheWord)
{
    FakeClock clock;
    VirtualModule m(dbModule(), clock.clock());
    const auto answers = ask(m, eraseRequest(), Port::Flash);
    ASSERT_EQ(answers.size(), 1u);
    // "MemoryErased" has 12 characters, so the answer carries 14 data bytes. Code that reads the
    // word has to leave the last two out.
    EXPECT_EQ(answers[0].data.size(), std::string("MemoryErased").size() + 2);
}

TEST(VirtualModuleFlash, UploadedWebImageIsServedEntryByEntryInBothLayouts)
{
    // The sizes cover a file that spans many blocks, one of 100 bytes and an empty one. The empty
    // file must be found with empty content, which differs from the missing entry checked further
    // down.
    const std::vector<CWWWFile> files = { file("a.gif", 3000, 1), file("index.html", 100, 7), file("empty.txt", 0, 0) };
    for (WebLayout layout : { WebLayout::Standard, WebLayout::Fat24 }) {
        FakeClock clock;
        VirtualModule m(dbModule(), clock.clock());
        ByteBuffer image;
        ASSERT_TRUE(buildWebImage(files, layout, image).ok);
        // Only the set of words is checked here, since the number of blocks depends on the layout.
        for (const std::string& w : upload(m, image))
            EXPECT_TRUE(w == "MemoryErased" || w == "BytesWritten") << w;
        for (const CWWWFile& f : files)
            EXPECT_EQ(m.webEntry("/" + f.fileName), f.content) << f.fileName;
        EXPECT_FALSE(m.webEntry("/missing.html"));
        // A new erase forgets the image.
        answerWord(m, eraseRequest());
        EXPECT_FALSE(m.webEntry("/index.html"));
    }
}

TEST(VirtualModuleFlash, ActivateAndResetInstallTheFirmwareAfterTheFlashingTime)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    // A flashing time set here lets the test check both sides of the boundary, 2499 and 2500 ms.
    cfg.flashMs = 2500;
    VirtualModule m(cfg, clock.clock());
    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 1000);
    upload(m, *wrapFirmwareImage(bin));
    // The image entry /hex.hex holds the two bytes 55 AA and then the file, so the 1000-byte
    // firmware is read back as 1002 bytes.
    ByteBuffer readBack = { 0x55, 0xAA };
    readBack.insert(readBack.end(), bin.begin(), bin.end());
    EXPECT_EQ(m.webEntry("/hex.hex"), readBack);

    EXPECT_TRUE(ask(m, activateRequest(bin.size()), Port::Flash).empty()); // no answer to activate
    // Activating only prepares the installation; the reset on the control port starts it. The
    // frame goes through handleFrame directly because the test needs the restart flag of the
    // result.
    const auto reset = m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    EXPECT_TRUE(reset.restart);
    // One millisecond before the time is up the module is still unavailable and leaves requests
    // unanswered; the next millisecond brings it back.
    clock.advance(2499);
    EXPECT_FALSE(m.available());
    EXPECT_TRUE(ask(m, versionCheckRequest(), Port::Control).empty());
    clock.advance(1);
    const auto answer = ask(m, versionCheckRequest(), Port::Control);
    ASSERT_EQ(answer.size(), 1u);
    // The answer holds 0x00, the four type bytes 00 01 00 02, 0x01 and the four version bytes.
    // They are those of the installed image, 1 0 2 11.
    EXPECT_EQ(answer[0].data, (ByteBuffer { 0x00, 0, 1, 0, 2, 0x01, 1, 0, 2, 11 }));
}

TEST(VirtualModuleFlash, ABrickedModuleNeverComesBackAfterFlashingButAfterAPlainRestart)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    // The brick fault must take effect only after a flashing, so the test first shows a plain
    // restart that succeeds and then installs an image on the same module.
    cfg.faults.brick = true;
    VirtualModule m(cfg, clock.clock());
    // A reset without a new image is a plain restart: back after the restart time.
    EXPECT_TRUE(m.handleFrame(*parseFrame(processorResetRequest()), Port::Control).restart);
    clock.advance(cfg.restartMs);
    ASSERT_TRUE(m.available());

    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 400);
    upload(m, *wrapFirmwareImage(bin));
    ask(m, activateRequest(bin.size()), Port::Flash);
    m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    // A full day on the fake clock, far beyond the flashing time, so that a module that is merely
    // slow cannot pass as a bricked one.
    clock.advance(24 * 3600 * 1000);
    EXPECT_FALSE(m.available());
    EXPECT_TRUE(ask(m, versionCheckRequest(), Port::Control).empty());
}

TEST(VirtualModuleFlash, NewFirmwareKeepsTheModulesOwnHardwareVersion)
{
    // The image's version word carries the highest hardware it supports, not the
    // hardware of the module that installs it.
    struct Case {
        const char* what;
        VersionBytes before;
        VersionBytes imageWord;
        VersionBytes after;
    };
    // The first two version bytes are hardware and the last two firmware. In the first row the
    // module keeps its 1 0 and takes 2 11 from the image, giving 1 0 2 11. The image's word is
    // taken whole when it starts with 0, the firmware-only form, or when the module's own version
    // starts with 0 and so has no hardware part to keep.
    const Case cases[] = {
        { "image for hardware up to 2.5", { 1, 0, 2, 10 }, { 2, 5, 2, 11 }, { 1, 0, 2, 11 } },
        { "same hardware in both", { 1, 0, 2, 10 }, { 1, 0, 2, 11 }, { 1, 0, 2, 11 } },
        { "image in the firmware-only form", { 1, 0, 2, 10 }, { 0, 3, 0x01, 0x05 }, { 0, 3, 0x01, 0x05 } },
        { "module without hardware version", { 0, 2, 0, 10 }, { 2, 5, 2, 11 }, { 2, 5, 2, 11 } },
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ModuleConfig cfg = dbModule();
        cfg.version = c.before;
        VirtualModule m(cfg, clock.clock());
        const ByteBuffer bin = firmwareFile(0x00010002, c.imageWord, 400);
        upload(m, *wrapFirmwareImage(bin));
        ask(m, activateRequest(bin.size()), Port::Flash);
        m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
        clock.advance(cfg.flashMs);
        const auto answer = ask(m, versionCheckRequest(), Port::Control);
        ASSERT_EQ(answer.size(), 1u) << c.what;
        // The answer's first six bytes, with the type in the middle, are the same in every row;
        // only the version behind them changes.
        ByteBuffer expected = { 0x00, 0, 1, 0, 2, 0x01 };
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(answer[0].data, expected) << c.what;
    }
}

// Each row breaks one condition of the activation. The module then has to come out of the reset
// with the version it started with.
TEST(VirtualModuleFlash, ActivateIsRefusedWithoutAMatchingImage)
{
    struct Case {
        const char* what;
        ByteBuffer uploaded;
        std::size_t announcedSize;
    };
    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 500);
    ByteBuffer noMagic = bin;
    // Changing one byte of the header text is enough for the image not to be recognised, although
    // its size still matches the announced 500.
    noMagic[16] = 'v';
    ByteBuffer other;
    ASSERT_TRUE(buildWebImage(std::vector<CWWWFile> { file("index.html", 50, 1) }, WebLayout::Standard, other).ok);
    // In the last row the announced 48 plus the two bytes of the 55 AA prefix make 50, the size of
    // the page. The size therefore gives no reason to refuse, and the missing /hex.hex entry has
    // to.
    const Case cases[] = {
        { "size differs", *wrapFirmwareImage(bin), 499 },
        { "no header", *wrapFirmwareImage(noMagic), 500 },
        { "no /hex.hex", other, 48 },
    };
    for (const Case& c : cases) {
        FakeClock clock;
        VirtualModule m(dbModule(), clock.clock());
        upload(m, c.uploaded);
        ask(m, activateRequest(c.announcedSize), Port::Flash);
        m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
        clock.advance(60000);
        EXPECT_EQ(m.version(), (VersionBytes { 1, 0, 2, 10 })) << c.what;
    }
}

// The image carries firmware 2 11, but the fault's version wins once the flashing is done. This
// lets a tool be tested against a module that comes back with something other than what was sent.
TEST(VirtualModuleFlash, FlashVersionFaultReportsAnotherVersion)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.versionAfterFlash = VersionBytes { 1, 0, 2, 5 };
    VirtualModule m(cfg, clock.clock());
    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 200);
    upload(m, *wrapFirmwareImage(bin));
    ask(m, activateRequest(bin.size()), Port::Flash);
    m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    clock.advance(cfg.flashMs);
    EXPECT_EQ(m.version(), (VersionBytes { 1, 0, 2, 5 }));
}

TEST(VirtualModuleFlash, ReadBackFaultInvertsOneServedByteAndLeavesTheFlashAlone)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    const ByteBuffer bin = firmwareFile(0x00010002, { 1, 0, 2, 11 }, 200);
    // The offset counts from the start of the served entry, prefix included: the 200 file bytes
    // lie at 2 to 201, so size + 1 = 201 is the last one.
    cfg.faults.readBackCorrupt = bin.size() + 1; // the file's last byte
    VirtualModule m(cfg, clock.clock());
    upload(m, *wrapFirmwareImage(bin));
    // webEntry gives what the flash holds and servedEntry what a client would receive. The fault
    // acts only on the second, so the two differ in exactly one byte.
    const auto stored = m.webEntry("/hex.hex");
    ASSERT_TRUE(stored);
    ByteBuffer expected = *stored;
    expected.back() ^= 0xFF;
    EXPECT_EQ(m.servedEntry("/hex.hex"), expected);
    // The activation checks the flash, which holds the sound image.
    ask(m, activateRequest(bin.size()), Port::Flash);
    m.handleFrame(*parseFrame(processorResetRequest()), Port::Control);
    clock.advance(cfg.flashMs);
    EXPECT_EQ(m.version(), (VersionBytes { 1, 0, 2, 11 }));
}

TEST(VirtualModuleFlash, RefuseFaultAnswersBlocksWithTheGivenWord)
{
    FakeClock clock;
    ModuleConfig cfg = dbModule();
    cfg.faults.refusedStatus = "WriteRefused";
    VirtualModule m(cfg, clock.clock());
    // 100 bytes make two blocks, hence two refusals. The erase is still accepted, because the
    // fault applies to blocks only.
    EXPECT_EQ(upload(m, ByteBuffer(100, 1)), (std::vector<std::string> { "MemoryErased", "WriteRefused", "WriteRefused" }));
    // A refused block must leave nothing behind in the flash.
    EXPECT_TRUE(m.flashContent().empty());
}
