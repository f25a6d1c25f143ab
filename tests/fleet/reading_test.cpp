// The read before the plan, against the virtual module's core: the identity
// answer, the I2C device's answer through the pass-through, and the comparison
// of served files with a web image.
#include "fleet/reading.h"

#include "protocol/frame.h"
#include "reflasher/engine/i2cflash.h"
#include "virtualmodule/sample_images.h"
#include "virtualmodule/virtual_module.h"

#include <gtest/gtest.h>

#include <map>

using namespace ruvo;
using namespace ruvo::fleet;

namespace {

vmod::ModuleConfig moduleConfig()
{
    vmod::ModuleConfig c;
    c.ip = {192, 168, 16, 100};
    c.i2cDevices.push_back(vmod::I2CDeviceConfig {});
    return c;
}

// The one answer frame the module sends to `request` on port 8010.
protocol::Frame answerTo(const vmod::ModuleConfig& config, const ByteBuffer& request)
{
    vmod::VirtualModule module(config, [] { return std::int64_t {0}; });
    const auto outcome = module.handleFrame(*protocol::parseFrame(request), vmod::Port::Control);
    EXPECT_EQ(outcome.frames.size(), 1u);
    return outcome.frames.empty() ? protocol::Frame {} : *protocol::parseFrame(outcome.frames.front());
}

TEST(Reading, IdentityOfAModule)
{
    const auto answer = answerTo(moduleConfig(), identityRequest());
    ASSERT_EQ(answer.function, protocol::fn::ReadAnswer);
    ModuleReading r;
    EXPECT_TRUE(applyIdentityAnswer(r, answer.data));
    EXPECT_TRUE(r.reached);
    EXPECT_EQ(r.mac, "02-52-C0-A8-10-64");
    EXPECT_EQ(r.name, "RUVO-100");
    EXPECT_EQ(r.module.type, 0x00010002u);
    EXPECT_EQ(r.module.firmware, makeVersion(2, 10));
    EXPECT_EQ(r.module.hardware, makeVersion(1, 0));
}

TEST(Reading, AnAnswerWithoutTypeOrVersionsIsNoReading)
{
    // MAC and name alone, as a module cut short after them would send.
    const auto full = answerTo(moduleConfig(), identityRequest());
    const ByteBuffer macOnly(full.data.begin() + 5, full.data.begin() + 12); // id 0x11 and its 6 bytes
    ASSERT_EQ(macOnly.front(), 0x11);
    ModuleReading r;
    EXPECT_FALSE(applyIdentityAnswer(r, macOnly));
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(r.error, "The module's answer lacks its type or versions.");
    EXPECT_EQ(r.mac, "02-52-C0-A8-10-64");
}

TEST(Reading, I2CDeviceTypeAndVersion)
{
    const auto answer = answerTo(moduleConfig(), reflasher::i2cflash::readTypeVersionRequest(0x50));
    ModuleReading r;
    applyI2CAnswer(r, answer.function, answer.data);
    ASSERT_TRUE(r.i2c) << r.i2cError;
    EXPECT_EQ(r.i2c->type, 0x00200001u);
    EXPECT_EQ(r.i2c->firmware, makeVersion(1, 0));
}

TEST(Reading, I2CBusErrorLeavesTheDeviceUnknown)
{
    auto config = moduleConfig();
    config.faults.i2cBusError = 2;
    const auto answer = answerTo(config, reflasher::i2cflash::readTypeVersionRequest(0x50));
    ModuleReading r;
    applyI2CAnswer(r, answer.function, answer.data);
    EXPECT_FALSE(r.i2c);
    EXPECT_EQ(r.i2cError, "I2C device does not answer (bus error 2).");
}

TEST(Reading, AnI2CAnswerOfAnotherKindIsNoTypeAndVersion)
{
    ModuleReading r;
    const ByteBuffer blockWritten {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    applyI2CAnswer(r, protocol::fn::I2CAnswer, blockWritten);
    EXPECT_FALSE(r.i2c);
    EXPECT_EQ(r.i2cError, "The I2C device's answer holds no type and version.");
}

TEST(Reading, MacAndNameTexts)
{
    EXPECT_EQ(macText({0x00, 0x0A, 0xFF, 0x10, 0x01, 0xAB}), "00-0A-FF-10-01-AB");
    const ByteBuffer padded {'P', 'u', 'm', 'p', ' ', ' ', 0, 'x'};
    EXPECT_EQ(nameText(padded), "Pump");
}

TEST(ServedFiles, MatchOnlyWhenEveryEntryIsServedWithTheSameBytes)
{
    const auto entries = *readWebImage(vmod::sampleWebImage(), WebLayout::Standard);
    ASSERT_GE(entries.size(), 2u);
    std::map<std::string, ByteBuffer> served;
    for (const auto& e : entries)
        served[e.path] = e.content;
    const auto fetch = [&served](const WebEntry& entry) -> std::optional<ByteBuffer> {
        const auto it = served.find(entry.path);
        if (it == served.end())
            return std::nullopt;
        return it->second;
    };
    EXPECT_TRUE(servedFilesMatch(entries, fetch));

    served[entries.back().path].push_back('!');
    EXPECT_FALSE(servedFilesMatch(entries, fetch));

    served[entries.back().path] = entries.back().content;
    served.erase(entries.front().path);
    EXPECT_FALSE(servedFilesMatch(entries, fetch));

    // An image without files is never current, whatever the module serves: no
    // read can tell that a module serves no file at all.
    int fetches = 0;
    EXPECT_FALSE(servedFilesMatch({}, [&fetches](const WebEntry&) -> std::optional<ByteBuffer> {
        ++fetches;
        return ByteBuffer {};
    }));
    EXPECT_EQ(fetches, 0);
}

} // namespace
