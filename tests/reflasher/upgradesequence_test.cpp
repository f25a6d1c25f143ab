// The upgrade sequence driven whole against the virtual module's core on a
// simulated clock: every image alone and all three together, the refusals of
// the start and of the checks, the read-back, the I2C block loop, wrong answers,
// a module that flashes too long, and every time-out.
#include "protocol/frame.h"
#include "protocol/requests.h"
#include "reflasher/engine/interruption.h"
#include "sequenceworld.h"
#include "testimages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace ruvo::reflasher::test {
namespace {

using Strings = std::vector<std::string>;

// The expected texts are compared letter for letter with what the sequence notifies, so their
// spelling has to stay as the engine has it, "succesfully" and "Reseting" included. The opening
// version check belongs to the run, not to the firmware: a run without a bin image begins with it
// as well, which is why such cases put that text in front of the web or I2C list themselves.
const Strings kBinMessages {"Check actual firmware version.", "Upload bin file.", "Bin file uploaded succesfully.",
    "Uploaded bin file check.", "Test => OK", "Activating bin file.", "Reseting processor.", "Flashing.",
    "Read new firmware version."};
// These two texts follow directly on the firmware's last one when both images are installed. No
// version check stands between them, because the module was already checked at the start of the
// run.
const Strings kWebMessages {"Uploading web file.", "Web file uploaded succesfully."};
// The I2C device gets a check and a new version reading of its own, apart from the module's. In a
// run of all three images these texts come last, after the web image's.
const Strings kBi2Messages {"Check actual firmware version on I2C device.", "Bi2 file uploaded succesfully.",
    "Flashing I2C device.", "Read new firmware I2C version."};

// Joins message lists in the order given. A braced single text such as {"Check actual firmware
// version."} becomes a list of one, so a run's opening check can be put in front of an image's
// texts without naming another constant.
Strings concat(std::initializer_list<Strings> parts)
{
    Strings out;
    for (const Strings& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The falling bar of one flashing wait, then the 0 of the reconnection.
std::vector<int> flashingProgress()
{
    // The first thirty values are 100 * n / 30 in whole numbers, for n from 29 down to 0: n = 29
    // gives 96, n = 26 gives 86, n = 1 gives 3. The second 0 comes with the reconnection, so the
    // list has 31 entries, and losing either 0 would make the comparisons fail.
    return {96, 93, 90, 86, 83, 80, 76, 73, 70, 66, 63, 60, 56, 53, 50, 46, 43, 40, 36, 33, 30, 26, 23, 20, 16, 13, 10,
        6, 3, 0, 0};
}

// GoogleTest builds a new fixture for each test, so a test may replace bin or bi2 with an image of
// its own without touching the others. The images live here because an UpgradeTarget only points
// at them, and they have to outlast the run.
class UpgradeSequenceTest : public ::testing::Test {
protected:
    // Module firmware 2.11 for hardware 1.0 to 2.5 (the module runs 2.10 on hardware 1.0).
    LoadedImage bin = loaded(ImageKind::Bin, firmwareBytes(kModuleType, {2, 5, 2, 11}));
    // Device firmware 1.1 for hardware 1.0 to 1.0 (the device runs 1.0).
    LoadedImage bi2 = loaded(ImageKind::Bi2, firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 190));
    // The sample web image brings the pages /index.html and /status.html, which the test of all
    // three images looks for in the module afterwards.
    LoadedImage web = loaded(ImageKind::Web, smallWebImage());

    // Builds a start request whose image pointers lead into this fixture, with null for an image
    // left out. A test that wants another image has to assign it before the run starts. Batch mode
    // is the default, since in it a downgrade goes ahead without a question; a test of the
    // question passes false.
    UpgradeTarget target(bool withBin, bool withBi2, bool withWeb, bool batch = true) const
    {
        UpgradeTarget t;
        t.ip = "192.168.16.100";
        t.i2cAddress = 0x50;
        t.bin = withBin ? &bin : nullptr;
        t.bi2 = withBi2 ? &bi2 : nullptr;
        t.web = withWeb ? &web : nullptr;
        t.batch = batch;
        return t;
    }
};

// The order is fixed by the sequence, not by the target: firmware, then web image, then I2C
// device. The firmware goes first and restarts the module, so the later two are installed through
// the module's new firmware.
TEST_F(UpgradeSequenceTest, AllThreeImagesInstallInOrder)
{
    // The test module flashes in 3 s, well inside the fixed wait of 15.5 s. It is back when the
    // first try comes, so no text about waiting for it appears among the expected messages.
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(true, true, true)));
    world.run();

    EXPECT_EQ(world.messages(), concat({kBinMessages, kWebMessages, kBi2Messages}));
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 0);
    EXPECT_TRUE(world.reports.empty());
    // Success has to leave the sequence idle, otherwise the next start would be refused as one
    // made during a run.
    EXPECT_EQ(world.sequence.getState(), kIdleState);
    // The module and its device now run the images' firmware.
    EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 11}));
    // The first two bytes are the device's hardware 1.0 and stay as they were; only the firmware
    // half goes from 1.0 to 1.1. The same holds for the module, which keeps 1.0 although its image
    // carries 2.5 in that place: there the image names the highest hardware it fits.
    EXPECT_EQ(world.module.i2cDevices()[0].version(), (vmod::VersionBytes {1, 0, 1, 1}));
    EXPECT_TRUE(world.module.webEntry("/index.html"));
    EXPECT_TRUE(world.module.webEntry("/status.html"));
    // Two flashing waits of 15.5 s at the least.
    EXPECT_GE(world.now(), 1000 + 31000);
}

// The upload reports progress of its own before the flashing does, so only the end of the list is
// compared. This also proves that no progress value follows the reconnection.
TEST_F(UpgradeSequenceTest, ProgressOfTheFlashingWaitFallsFrom96To0ThenReconnectsAt0)
{
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    const std::vector<int> progress = world.progress();
    const std::vector<int> wait = flashingProgress();
    // Guards the iterator arithmetic below: with fewer values than the wait has, progress.end()
    // minus that count would point before the beginning of the vector.
    ASSERT_GE(progress.size(), wait.size());
    // The wait's values close the list: nothing comes after the reconnection.
    EXPECT_EQ(std::vector<int>(progress.end() - static_cast<std::ptrdiff_t>(wait.size()), progress.end()), wait);
}

// One image installed alone, with what the run should say and do. The name becomes the last part
// of the test's name, so it must be unique within the list and hold only characters GoogleTest
// allows there, without spaces.
struct SingleImageCase {
    const char* name;
    bool bin, bi2, web;
    Strings messages;
    bool readBack;    // the HTTP read-back and the module's flashing wait happen
};

// Joins the shared images and target() with the parameter access that TEST_P needs. The plain
// fixture stays free of parameters, so TEST_F can go on using it.
class SingleImageTest : public UpgradeSequenceTest, public ::testing::WithParamInterface<SingleImageCase> { };

// Checks both what is said and what is sent: an image that was not chosen must cause no messages,
// no HTTP read-back and no activation on the flash port.
TEST_P(SingleImageTest, RunsOnlyTheStepsOfItsImage)
{
    const SingleImageCase& c = GetParam();
    SequenceWorld world(testModule());
    int readBacks = 0;
    // The hook runs once for each read-back the sequence asks for. It leaves the result as the
    // module gave it, so it counts without changing the outcome.
    world.readBackHook = [&](ReadBackResult&) { ++readBacks; };
    ASSERT_TRUE(world.start(target(c.bin, c.bi2, c.web)));
    world.run();
    EXPECT_EQ(world.messages(), c.messages);
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 0);
    EXPECT_EQ(readBacks, c.readBack ? 1 : 0);
    EXPECT_EQ(world.sentFunction(kControlPort, 0x0021), true); // the module is always asked first
    // Activation belongs to the firmware alone. A web image is uploaded through the same flash
    // port, so the port by itself would not tell the two apart; the function code does.
    EXPECT_EQ(world.sentFunction(kFlashPort, protocol::fn::FlashActivate), c.bin);
}

// Web and I2C runs are expected to begin with the module's check too, even though the module's
// firmware is not replaced. The I2C case has no read-back over HTTP, because its blocks are read
// back over the control connection instead.
INSTANTIATE_TEST_SUITE_P(Images, SingleImageTest,
    ::testing::Values(SingleImageCase {"BinOnly", true, false, false, kBinMessages, true},
        SingleImageCase {"WebOnly", false, false, true, concat({{"Check actual firmware version."}, kWebMessages}),
            false},
        SingleImageCase {"Bi2Only", false, true, false, concat({{"Check actual firmware version."}, kBi2Messages}),
            false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the start ----------------------------------------------------------------

TEST_F(UpgradeSequenceTest, StartRefusalsComeInTheirOrderAndNothingConnects)
{
    // One start and its expected refusal. Each row is run in a world of its own, so a refusal
    // cannot be left over from the row before.
    struct Case {
        const char* ip;
        bool present;
        int i2cAddress;
        bool bin, bi2, web;
        std::string text; // empty: the start is accepted
        bool atOnce;      // refused inside startUpgrade, before any presence check
    };
    // The rows fix the order of the checks: the form of the IP address, the module's presence, the
    // I2C address, then whether there is an image at all. The second row is wrong in all four ways
    // and must name only the IP address. The I2C addresses 7 and 120 lie just outside 8 to 119,
    // the range the I2C standard leaves to ordinary devices with 7-bit addresses.
    const Case cases[] = {
        {"192.168.16", true, 0x50, true, false, false, "IP address 192.168.16 not valid.", true},
        {"192.168.16.256", false, 7, false, false, false, "IP address 192.168.16.256 not valid.", true},
        {"192.168.16.100", false, 0x50, true, false, false, "No device connected at IP address: 192.168.16.100",
            false},
        // An absent module is named before anything else that is wrong with the start.
        {"192.168.16.100", false, 7, false, true, false, "No device connected at IP address: 192.168.16.100", false},
        {"192.168.16.100", false, 0x50, false, false, false, "No device connected at IP address: 192.168.16.100",
            false},
        {"192.168.16.100", true, 7, false, true, false, "I2C address 7 not valid.", false},
        {"192.168.16.100", true, 120, false, true, false, "I2C address 120 not valid.", false},
        {"192.168.16.100", true, -1, true, false, false, "", false}, // no I2C image: the address does not matter
        {"192.168.16.100", true, 0x50, false, false, false, "No bin, nor bi2, nor web file has been selected.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip + std::string(" ") + c.text);
        SequenceWorld world(testModule());
        world.present = c.present;
        UpgradeTarget t = target(c.bin, c.bi2, c.web);
        t.ip = c.ip;
        t.i2cAddress = c.i2cAddress;
        // Only a malformed IP address makes the start itself return false. The other refusals need
        // the presence result first, so the start is accepted and fails later, when that event is
        // run.
        const bool started = world.start(t);
        EXPECT_EQ(started, !c.atOnce);
        // A malformed address must not reach the presence check. In the other rows it is made
        // exactly once, with the address as it was given.
        EXPECT_EQ(world.presenceChecks, c.atOnce ? Strings {} : Strings {c.ip});
        world.run();
        // The row with an empty text is the accepted start: address -1 is harmless there because
        // no I2C image was chosen. It has to run to its end, and the checks of a refusal below do
        // not apply to it.
        if (c.text.empty()) {
            EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
            EXPECT_FALSE(world.sequence.startRefused());
            continue;
        }
        // Comparing the whole list, not just its last entry, shows that one refusal names one
        // problem and that the checks after it are not made.
        EXPECT_EQ(world.reports, Strings {c.text});
        EXPECT_EQ(world.messages(), Strings {c.text});
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
        EXPECT_EQ(world.connects, 0);
        EXPECT_EQ(world.sequence.getState(), kIdleState);
        // Lets a caller tell a start that was refused from an upgrade that failed on the way; both
        // end with the same Failed notice.
        EXPECT_TRUE(world.sequence.startRefused());
    }
}

// The presence check may take a while, and the run counts as running from the start on, not from
// the first connection. A second start or a closing window in that time has to see it as busy.
TEST_F(UpgradeSequenceTest, NothingConnectsBeforeThePresenceCheckAnswers)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "absent");
        SequenceWorld world(testModule());
        world.present = present;
        world.presenceMs = 1000; // an echo answered (or not) at its bound
        ASSERT_TRUE(world.start(target(false, false, true)));
        // Running meanwhile: the window keeps its buttons off and asks before closing.
        EXPECT_TRUE(world.sequence.running());
        // The clock starts at 1000, so this run may go up to 1999, while the presence result is
        // due at 2000. It stays in the queue, and the next run() delivers it.
        world.run(999);
        EXPECT_EQ(world.connects, 0);
        EXPECT_TRUE(world.notices.empty());
        world.run();
        if (present) {
            EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
        } else {
            // The simulated clock's start plus the 1000 ms the check takes: the refusal comes with
            // the result itself, with no further wait added.
            EXPECT_EQ(world.firstAt(UpgradeEvent::Failed), 1000 + 1000);
            EXPECT_EQ(world.connects, 0);
        }
    }
}

// Images the loaders refuse are refused at the start as well, for a caller that
// skipped them: nothing is connected to, nothing erased.
TEST_F(UpgradeSequenceTest, ImagesTheLoadersRefuseAreRefusedAtTheStart)
{
    // Each of the three copies is spoiled in one way only, so the refusal can be traced to that
    // fault. Working on copies keeps the fixture's good images for the other two cases.
    LoadedImage headerless = bin;
    headerless.header.reset();
    LoadedImage big = bin;
    // In the module the firmware is preceded by two lead bytes, so 65534 bytes of file make an
    // entry of 65536 bytes.
    big.bytes.resize(65534);
    LoadedImage cutWeb = web;
    cutWeb.bytes.pop_back();
    const struct {
        const char* name;
        const LoadedImage* bin;
        const LoadedImage* web;
        // Only the beginning is compared, as the rest of such a text carries details of the image.
        // A message shorter than this beginning simply compares as different.
        std::string message; // its start
    } cases[] = {
        {"firmware without its decoded header", &headerless, nullptr, "Bin file not valid."},
        {"firmware too large for its entry", &big, nullptr, "The *.bin file is 65534 bytes long"},
        {"web image that fails the check", nullptr, &cutWeb,
            "The *.web file \"site.web\" is refused: the standard web image breaks at byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWorld world(testModule());
        UpgradeTarget t = target(false, false, false);
        t.bin = c.bin;
        t.web = c.web;
        // The images are judged after the module was found present, so the start still returns
        // true and the refusal comes as a Failed notice during the run.
        EXPECT_TRUE(world.start(t)); // refused after the presence check, in its place among the start's checks
        world.run();
        EXPECT_EQ(world.connects, 0);
        EXPECT_FALSE(world.sentFunction(kFlashPort, protocol::fn::FlashErase));
        // This has to stop the test when it fails, because the next line takes the first message
        // and there might be none.
        ASSERT_EQ(world.messages().size(), 1u);
        EXPECT_EQ(world.messages()[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    }
}

// One world is used for two runs, so anything the first leaves behind in the sequence would show
// in the second.
TEST_F(UpgradeSequenceTest, StartingAgainAfterAnEndBeginsWithAFreshConnection)
{
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(false, false, true)));
    world.run();
    ASSERT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    const int connectsBefore = world.connects;
    ASSERT_TRUE(world.start(target(false, false, true)));
    // State 0 is the time between an accepted start and the presence result. The counters of the
    // world go on from the first run, hence two presence checks here.
    EXPECT_EQ(world.sequence.getState(), 0);
    EXPECT_EQ(world.presenceChecks.size(), 2u);
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 2);
    // Both runs install the same image, so equal numbers of connections show that the second
    // neither reuses a connection of the first nor needs an extra one.
    EXPECT_EQ(world.connects, connectsBefore * 2);
}

// The world's queue still holds the old timer when the second run begins. If its event were taken
// for the new run's, it would step the sequence while the answer to the first request is still on
// its way.
TEST_F(UpgradeSequenceTest, AWaitLeftFromTheLastRunDoesNotStepTheNext)
{
    // Answers take 600 ms: the last run's 500 ms wait would end while the first is due.
    vmod::ModuleConfig config = testModule();
    config.faults.lateMs = 600;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(false, false, true)));
    // Stop right at Succeeded: the wait of state 22 is still running.
    world.run(300000, [&] { return world.count(UpgradeEvent::Succeeded) == 1; });
    ASSERT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 0) << world.messages().back();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 2);
    EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 11}));
}

// The refused start asks for another image than the run under way. The expected messages are those
// of the web image alone, which shows that the refusal did not replace the target of the run.
TEST_F(UpgradeSequenceTest, AStartWhileRunningIsRefusedAndTheRunGoesOn)
{
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(false, false, true)));
    // State 2 is the check of the module, so the connection is up and an answer is due when the
    // second start comes.
    world.run(300000, [&] { return world.sequence.getState() == 2; });
    EXPECT_FALSE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.messages(), concat({{"Check actual firmware version."}, kWebMessages}));
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
}

// ---- the images of one run (a fleet follows them) ---------------------------

TEST_F(UpgradeSequenceTest, EachImageIsDoneOnceItIsConfirmedAndTheNextIsUnderWay)
{
    // The clock and the module are the usual ones; what matters here is that the image under way
    // is read while the run goes on, since at its end there is none any more.
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(true, true, true)));
    // The image under way at each message, as a fleet's live view shows it.
    std::vector<std::pair<std::string, std::optional<ImageKind>>> seen;
    // Counts the messages already paired with an image, so each callback looks only at those that
    // came since the last one.
    std::size_t messagesSeen = 0;
    // The stop condition serves as an observer: it is called after each event and returns false,
    // so it does not end the run. A message is therefore paired with the image under way once its
    // event was carried out.
    world.run(300000, [&] {
        const Strings m = world.messages();
        for (; messagesSeen < m.size(); ++messagesSeen)
            seen.emplace_back(m[messagesSeen], world.sequence.imageUnderWay());
        return false;
    });
    // Looks for the first occurrence of a text. A text that did not come gives an empty optional,
    // which equals no image kind, so the expectation fails and does not pass by accident.
    const auto underWayAt = [&](const std::string& message) {
        for (const auto& [text, kind] : seen)
            if (text == message)
                return kind;
        return std::optional<ImageKind>();
    };
    EXPECT_EQ(underWayAt("Upload bin file."), ImageKind::Bin);
    // The firmware is still the image under way while its new version is read: it counts as done
    // only after that version was confirmed.
    EXPECT_EQ(underWayAt("Read new firmware version."), ImageKind::Bin);
    EXPECT_EQ(underWayAt("Uploading web file."), ImageKind::Web);
    EXPECT_EQ(underWayAt("Check actual firmware version on I2C device."), ImageKind::Bi2);
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    EXPECT_FALSE(world.sequence.imageUnderWay());
    for (ImageKind k : {ImageKind::Bin, ImageKind::Web, ImageKind::Bi2})
        EXPECT_TRUE(world.sequence.imageDone(k));
}

// A fleet has to know what a failed run achieved, so a failure in the web image must not take back
// the firmware that was already confirmed.
TEST_F(UpgradeSequenceTest, AFailureInTheSecondImageLeavesTheFirstDone)
{
    SequenceWorld world(testModule());
    // The web upload's answers never come: the first block times out.
    world.answerHook = [&](int port, ByteBuffer& answer) {
        // The firmware upload uses the same port, so the port alone cannot pick out the web
        // upload. Its answers are dropped only once the web upload has announced itself; clearing
        // the buffer makes the world deliver nothing.
        const Strings m = world.messages();
        if (port == kFlashPort && std::find(m.begin(), m.end(), "Uploading web file.") != m.end())
            answer.clear();
    };
    ASSERT_TRUE(world.start(target(true, false, true)));
    world.run();
    ASSERT_EQ(world.count(UpgradeEvent::Failed), 1);
    EXPECT_TRUE(world.sequence.imageDone(ImageKind::Bin));
    EXPECT_FALSE(world.sequence.imageDone(ImageKind::Web));
    EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 11}));
}

// Ending early is a success, not a failure: the image under way is finished to its last check, and
// the images after it are left out without a message.
TEST_F(UpgradeSequenceTest, EndingAfterTheCurrentImageDropsOnlyTheImagesNotBegun)
{
    struct Case {
        const char* name;
        bool bin, bi2, web;
        const char* endAtMessage; // endAfterCurrentImage() right after this message
        Strings messages;         // the whole run
        std::vector<ImageKind> done, notDone;
    };
    // "Read new firmware version." is still part of the firmware, so that case ends before the web
    // image. In a run without firmware the opening check already belongs to the first image to
    // come: ending there still installs the web image and drops only the I2C device's. In the last
    // image nothing is left to drop, and the run is the usual one.
    const Case cases[] = {
        {"InTheFirmware", true, true, true, "Upload bin file.", kBinMessages, {ImageKind::Bin},
            {ImageKind::Web, ImageKind::Bi2}},
        {"BetweenFirmwareAndWeb", true, false, true, "Read new firmware version.", kBinMessages, {ImageKind::Bin},
            {ImageKind::Web}},
        {"InTheWebImage", true, true, true, "Uploading web file.", concat({kBinMessages, kWebMessages}),
            {ImageKind::Bin, ImageKind::Web}, {ImageKind::Bi2}},
        {"WebFirstThenDevice", false, true, true, "Check actual firmware version.",
            concat({{"Check actual firmware version."}, kWebMessages}), {ImageKind::Web}, {ImageKind::Bi2}},
        {"InTheLastImage", false, true, false, "Check actual firmware version on I2C device.",
            concat({{"Check actual firmware version."}, kBi2Messages}), {ImageKind::Bi2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWorld world(testModule());
        ASSERT_TRUE(world.start(target(c.bin, c.bi2, c.web)));
        // Stops right after the event that brought the text, so the request is made at a known
        // place. The text has to be the newest message at that moment, not just one that came at
        // some time.
        world.run(300000, [&] {
            const Strings m = world.messages();
            return !m.empty() && m.back() == c.endAtMessage;
        });
        world.sequence.endAfterCurrentImage();
        world.run();
        EXPECT_EQ(world.messages(), c.messages);
        EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 0);
        for (ImageKind k : c.done)
            EXPECT_TRUE(world.sequence.imageDone(k)) << static_cast<int>(k);
        // An image that was dropped must not be reported as done, although the run as a whole
        // succeeded.
        for (ImageKind k : c.notDone)
            EXPECT_FALSE(world.sequence.imageDone(k)) << static_cast<int>(k);
    }
}

// ---- the module's checks --------------------------------------------------------

struct CheckCase {
    // Used as the test's name, so it has to be unique and without spaces.
    const char* name;
    // Hardware version in the first two bytes, firmware version in the last two: {1, 0, 2, 10} is
    // hardware 1.0 with firmware 2.10.
    vmod::VersionBytes moduleVersion;
    // The first two bytes are the highest hardware the image fits, the last two the firmware it
    // brings: {2, 5, 2, 11} is firmware 2.11 for hardware up to 2.5.
    Word imageVersion;
    // The lowest hardware and the lowest installed firmware that may be upgraded: {1, 2, 1, 0}
    // asks for hardware 1.2 and firmware 1.0 at the least.
    Word imageMinimum;
    // In batch mode a downgrade within the same major version goes ahead without a question; the
    // checks of type, hardware and lowest firmware still hold.
    bool batch;
    bool answerYes;
    // Kept apart from answerYes, because a downgrade across major versions must be refused without
    // asking even if the answer would have been yes.
    int questions;
    bool proceeds;
    Strings messagesAfterCheck; // what follows "Check actual firmware version." when it stops there
};

class ModuleCheckTest : public UpgradeSequenceTest, public ::testing::WithParamInterface<CheckCase> { };

// The decision has to fall before the erase, since after it the module's upload area has changed.
// Seeing no erase request is therefore the proof that a refusal left the module alone.
TEST_P(ModuleCheckTest, DecidesBeforeAnythingIsUploaded)
{
    const CheckCase& c = GetParam();
    vmod::ModuleConfig config = testModule();
    config.version = c.moduleVersion;
    // The checks are over before any flashing, so its length does not matter to them.
    config.flashMs = 100;
    SequenceWorld world(config);
    world.answerQuestionsYes = c.answerYes;
    // Has to come before target() is called, which hands out a pointer to this member.
    bin = loaded(ImageKind::Bin, firmwareBytes(kModuleType, c.imageVersion, c.imageMinimum));
    ASSERT_TRUE(world.start(target(true, false, false, c.batch)));
    world.run();
    EXPECT_EQ(static_cast<int>(world.questions.size()), c.questions);
    if (c.questions) {
        EXPECT_EQ(world.questions[0], "You are downgrading ! Continue?");
    }
    // The erase opens the upload, so whether it was sent shows the decision more directly than the
    // run's outcome does.
    EXPECT_EQ(world.sentFunction(kFlashPort, protocol::fn::FlashErase), c.proceeds);
    if (c.proceeds) {
        EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    } else {
        EXPECT_EQ(world.messages(), concat({{"Check actual firmware version."}, c.messagesAfterCheck}));
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
        EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 0);
    }
}

// The rules are tried one at a time. "Upgrade" goes from 1.9 to 1.10, which is newer only when the
// parts are compared as numbers. Going from 3.0 to 2.9 is refused without a question although the
// answer would be yes. In the old form {0, 2, 0, 10} must not be read as hardware 0.2 with
// firmware 0.10: that would lie below the image's minimum of 9.9 and 1.0 and be refused.
INSTANTIATE_TEST_SUITE_P(Rules, ModuleCheckTest,
    ::testing::Values(
        CheckCase {"Upgrade", {1, 0, 1, 9}, {2, 5, 1, 10}, {1, 0, 1, 0}, false, false, 0, true, {}},
        CheckCase {"DowngradeAnsweredNo", {1, 0, 2, 3}, {2, 5, 2, 1}, {1, 0, 1, 0}, false, false, 1, false,
            {"Type or version error."}},
        CheckCase {"DowngradeAnsweredYes", {1, 0, 2, 3}, {2, 5, 2, 1}, {1, 0, 1, 0}, false, true, 1, true, {}},
        CheckCase {"DowngradeInBatchMode", {1, 0, 2, 3}, {2, 5, 2, 1}, {1, 0, 1, 0}, true, false, 0, true, {}},
        CheckCase {"DowngradeAcrossMajor", {1, 0, 3, 0}, {2, 5, 2, 9}, {1, 0, 1, 0}, false, true, 0, false,
            {"You cannot downgrade to this version !", "Type or version error."}},
        CheckCase {"LowestHardware", {1, 1, 2, 10}, {2, 5, 2, 11}, {1, 2, 1, 0}, true, false, 0, false,
            {"Older hardware version not valid. Actual hadware of the device must be at least 1.2 to be upgraded "
             "with this file !",
                "Type or version error."}},
        CheckCase {"HighestHardware", {3, 0, 2, 10}, {2, 5, 2, 11}, {1, 0, 1, 0}, true, false, 0, false,
            {"This firmware is not compatible with your hardware version.\r\nThe hardware version must be less or "
             "equal than 2.5 to be upgraded with this file !",
                "Type or version error."}},
        CheckCase {"LowestFirmware", {1, 0, 1, 5}, {2, 5, 2, 11}, {1, 0, 2, 0}, true, false, 0, false,
            {"Older version not valid. Actual firmware of the device must be at least 2.0 to be upgraded with this "
             "file !",
                "Type or version error."}},
        // The older version word has no hardware version: both hardware checks are skipped.
        CheckCase {"OldVersionFormSkipsHardware", {0, 2, 0, 10}, {2, 5, 2, 11}, {9, 9, 1, 0}, true, false, 0, true,
            {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A wrong type ends the whole run, not just its firmware part: the web image and the I2C device's
// firmware were chosen too and are left out. The single connection is the one on which the type
// was read.
TEST_F(UpgradeSequenceTest, TypeMismatchEndsTheSequenceBeforeTheUpload)
{
    SequenceWorld world(testModule());
    bin = loaded(ImageKind::Bin, firmwareBytes(0x00010001, {2, 5, 2, 11}));
    ASSERT_TRUE(world.start(target(true, true, true)));
    world.run();
    // Two texts but one Failed notice: the first names the reason, the second is the general end
    // of a failed check.
    EXPECT_EQ(world.messages(),
        (Strings {"Check actual firmware version.", "Type mismatch. This firmware file is not for this device !",
            "Type or version error."}));
    EXPECT_EQ(world.reports,
        (Strings {"Type mismatch. This firmware file is not for this device !", "Type or version error."}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    EXPECT_EQ(world.connects, 1);
}

// ---- the read-back --------------------------------------------------------------

TEST_F(UpgradeSequenceTest, ReadBackOutcomes)
{
    // Each case changes what the HTTP read-back brings while the module itself holds the right
    // content, so the comparison alone decides.
    struct Case {
        const char* name;
        std::function<void(ReadBackResult&)> change;
        Strings tail; // the messages after "Uploaded bin file check."
        int failed;
    };
    // Positions count from the start of the entry, with its two lead bytes. Position 4 is
    // therefore the file's byte at index 2, its third, and the message names 4. A 404 gives two
    // failures, one for the HTTP request and one for the comparison with an empty body; a redirect
    // gives only the second.
    const Case cases[] = {
        {"differs at 100", [](ReadBackResult& r) { r.body[100] ^= 0xFF; }, {"Test => ERROR @ pos 100"}, 1},
        {"differs in the file's third byte", [](ReadBackResult& r) { r.body[4] ^= 0x01; }, {"Test => ERROR @ pos 4"},
            1},
        {"one byte short", [](ReadBackResult& r) { r.body.pop_back(); },
            {"Test => ERROR : File length incorrect or connection problem."}, 1},
        {"not found",
            [](ReadBackResult& r) {
                // Empties the result first, so the body the module really served cannot pass the
                // comparison despite the bad status.
                r = {};
                r.status = 404;
            },
            {"HTTP connection Failed !", "Test => ERROR : File length incorrect or connection problem."}, 2},
        {"redirected",
            [](ReadBackResult& r) {
                r = {};
                r.status = 302;
            },
            {"Test => ERROR : File length incorrect or connection problem."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWorld world(testModule());
        world.readBackHook = c.change;
        // The web image is chosen as well, so that the expected tail also proves that nothing of
        // it is uploaded after a failed read-back.
        ASSERT_TRUE(world.start(target(true, false, true)));
        world.run();
        const Strings messages = world.messages();
        const auto check = std::find(messages.begin(), messages.end(), "Uploaded bin file check.");
        // Stops the test when the text is missing, because the next line steps one past the place
        // found.
        ASSERT_NE(check, messages.end());
        EXPECT_EQ(Strings(check + 1, messages.end()), c.tail);
        EXPECT_EQ(world.count(UpgradeEvent::Failed), c.failed);
        // This is the purpose of the read-back: firmware that was not confirmed is not activated,
        // and the module goes on with its old version 2.10.
        EXPECT_FALSE(world.sentFunction(kFlashPort, protocol::fn::FlashActivate));
        EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 10}));
    }
}

// A comparison that stopped one byte early, or left out the lead bytes when counting, would miss
// this difference and let the firmware be activated.
TEST_F(UpgradeSequenceTest, AReadBackThatDiffersInItsLastByteActivatesNothing)
{
    vmod::ModuleConfig config = testModule();
    // With the fixture's 300 bytes the entry is 302 bytes long and its last index is 301, so that
    // is the position the message has to name.
    const std::size_t last = bin.bytes.size() + 1; // the two lead bytes, then the file
    config.faults.readBackCorrupt = last;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.messages().back(), "Test => ERROR @ pos " + std::to_string(last));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    EXPECT_FALSE(world.sentFunction(kFlashPort, protocol::fn::FlashActivate));
    EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 10}));
}

// ---- answers on the main port ---------------------------------------------------

TEST_F(UpgradeSequenceTest, AnUnknownVariableEndsTheSequenceButKeepsTheItemsBeforeIt)
{
    vmod::ModuleConfig config = testModule();
    config.faults.unknownVariable = true;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.messages(), (Strings {"Check actual firmware version.", "IP Packet error : Unknown variable"}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    EXPECT_EQ(world.sequence.moduleValues().type, kModuleType);
    EXPECT_EQ(world.sequence.getState(), kIdleState);
}

// Unlike the fault used above, this answer is put together by hand, which fixes exactly what
// stands before the unknown variable.
TEST_F(UpgradeSequenceTest, TypeAndVersionBeforeAnUnknownVariableAreTaken)
{
    SequenceWorld world(testModule());
    // The data holds variable 0x00 with the type 0x00010002, then variable 0x01 with hardware 1.0
    // and firmware 2.10 (0x0A), then 0x17, which the sequence does not know. Both known values
    // have to be there at the end, although the run fails.
    world.answerHook = [](int port, ByteBuffer& answer) {
        if (port == kControlPort && readBe16(answer, 0) == protocol::fn::ReadAnswer)
            answer = protocol::buildFrame(protocol::fn::ReadAnswer, 0,
                ByteBuffer {0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0x0A, 0x17, 0, 0, 0, 0});
    };
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.messages().back(), "IP Packet error : Unknown variable");
    EXPECT_EQ(world.sequence.moduleValues(), (DeviceValues {kModuleType, makeVersion(2, 10), makeVersion(1, 0)}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// TCP gives no message borders, so one read may bring two frames. If the second were judged as
// well, it would be taken for the answer to the next request, and steps or messages would be
// doubled.
TEST_F(UpgradeSequenceTest, ADoubledAnswerInOneReadIsJudgedOnce)
{
    vmod::ModuleConfig config = testModule();
    config.faults.doubled = true;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(true, true, true)));
    world.run();
    EXPECT_EQ(world.messages(), concat({kBinMessages, kWebMessages, kBi2Messages}));
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
}

// The opposite case: one frame comes in two reads. The first part has to be kept until the rest is
// there, neither judged as it is nor thrown away.
TEST_F(UpgradeSequenceTest, AnswersSplitOverTwoReadsAreJudgedWhole)
{
    vmod::ModuleConfig config = testModule();
    config.faults.split = true;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(true, true, true)));
    world.run();
    EXPECT_EQ(world.messages(), concat({kBinMessages, kWebMessages, kBi2Messages}));
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
}

// Here the frame is well formed and only its function is wrong. The run ends at once with that
// error and does not wait for a better answer until the time-out.
TEST_F(UpgradeSequenceTest, AnAnswerOfAnotherKindIsAnInvalidAnswer)
{
    SequenceWorld world(testModule());
    world.answerHook = [](int port, ByteBuffer& answer) {
        if (port == kControlPort)
            answer = protocol::buildFrame(0x0024, 0, ByteBuffer {0x00});
    };
    ASSERT_TRUE(world.start(target(false, false, true)));
    world.run();
    EXPECT_EQ(world.messages(), (Strings {"Check actual firmware version.", "Error. Invalid answer from device !"}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// ---- the I2C device ----------------------------------------------------------

TEST_F(UpgradeSequenceTest, I2CBlockLoopReportsItsProgressPerBlock)
{
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    // The two lead bytes and the 190 bytes of file make 192, exactly three blocks of 64. A full
    // last block is followed by one of padding, so four blocks are written and each is worth 25
    // percent.
    ASSERT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    // 190 bytes: L = 256, four blocks; then the 0 after the upload and the flashing wait.
    std::vector<int> expected {25, 50, 75, 100, 0};
    const std::vector<int> wait = flashingProgress();
    expected.insert(expected.end(), wait.begin(), wait.end());
    EXPECT_EQ(world.progress(), expected);
}

// The smallest such case: 2 + 62 = 64 bytes fill one block exactly, and a second one follows.
// Rounding up to the next multiple of 64 would leave it out and report 100 after the first block.
TEST_F(UpgradeSequenceTest, I2CImageWhoseLeadAndBytesFillABlockGetsAPaddingBlockToo)
{
    SequenceWorld world(testModule());
    bi2 = loaded(ImageKind::Bi2, firmwareBytes(kDeviceType, {1, 0, 1, 1}, {1, 0, 1, 0}, 62));
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
    // L = 128: two blocks, progress 50 then 100.
    const std::vector<int> progress = world.progress();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 2), (std::vector<int> {50, 100}));
}

// Codes 1 to 3 have texts of their own; 7 stands for the codes that have none and must still show
// its number.
TEST_F(UpgradeSequenceTest, I2CErrorAnswersNameTheirCode)
{
    const std::pair<std::uint8_t, std::string> cases[] = {{1, "I2C bus not ready (error = 1)."},
        {2, "I2C bus timeout (error = 2)."}, {3, "I2C message too long (error = 3)."},
        {7, "I2C unknown error (error = 7)."}};
    for (const auto& [code, text] : cases) {
        SequenceWorld world(testModule());
        // A structured binding cannot be captured by name alone in C++17, so the code is copied
        // into a capture of its own.
        world.answerHook = [code = code](int port, ByteBuffer& answer) {
            if (port == kControlPort && readBe16(answer, 0) == protocol::fn::I2CAnswer)
                answer = protocol::buildFrame(protocol::fn::I2CError, 0, ByteBuffer {code});
        };
        ASSERT_TRUE(world.start(target(false, true, false)));
        world.run();
        EXPECT_EQ(world.messages(),
            (Strings {"Check actual firmware version.", "Check actual firmware version on I2C device.", text}));
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    }
}

// The error comes from the virtual module itself here, not from a frame exchanged on the way, so
// the module's side of the error answer is tried too.
TEST_F(UpgradeSequenceTest, I2CBusErrorFromTheModuleEndsTheUpgrade)
{
    vmod::ModuleConfig config = testModule();
    config.faults.i2cBusError = 3;
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.messages().back(), "I2C message too long (error = 3).");
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// The function is right and only the length is wrong. The answers used in these tests carry 10
// bytes of data for type and version, 6 for a block written and 70 for a block read back; 5 fits
// none of them.
TEST_F(UpgradeSequenceTest, AnI2CAnswerOfAnUnexpectedLengthIsInvalid)
{
    SequenceWorld world(testModule());
    world.answerHook = [](int port, ByteBuffer& answer) {
        if (port == kControlPort && readBe16(answer, 0) == protocol::fn::I2CAnswer)
            answer = protocol::buildFrame(protocol::fn::I2CAnswer, 0, ByteBuffer(5, 0x87));
    };
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.messages().back(), "Error. Invalid answer from I2C device !");
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// The I2C device follows the same rule as the module: a version word in the old form has no
// hardware part, so the image's hardware range cannot be applied to it.
TEST_F(UpgradeSequenceTest, AnI2CDeviceWithTheOldVersionWordSkipsTheHardwareChecks)
{
    vmod::ModuleConfig config = testModule();
    config.i2cDevices[0].version = {0, 1, 0, 0};
    SequenceWorld world(config);
    // Hardware 5.0 to 5.0: a device with a hardware version would be refused.
    bi2 = loaded(ImageKind::Bi2, firmwareBytes(kDeviceType, {5, 0, 1, 1}, {5, 0, 1, 0}, 190));
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1) << world.messages().back();
}

// The blocks are checked one by one as they are written. A difference has to end the run at that
// block, before the device is told to flash.
TEST_F(UpgradeSequenceTest, I2CReadBackThatDiffersNamesItsOffsetAndStopsTheBlocks)
{
    SequenceWorld world(testModule());
    int blockReads = 0;
    // Of the 78 bytes, 6 are the frame's head and 2 its end. The 70 between are 2 bytes and four
    // pieces of 17, each 16 bytes in reverse order and one more. Byte 4 of piece 2 is thus at 6 +
    // 2 + 34 + 11 = 53. In the image that is 64 + 2 * 16 + 4 = 100, the offset named below. The
    // counter stands last in the condition, so other frames do not count.
    world.answerHook = [&](int port, ByteBuffer& answer) {
        // Data length 70: a block read back. Block 1, piece 2, byte 4 (sent as the piece's 12th byte).
        if (port == kControlPort && answer.size() == 78 && readBe16(answer, 0) == 0x0008 && ++blockReads == 2)
            answer[6 + 2 + 17 * 2 + (15 - 4)] ^= 0x40;
    };
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    const Strings messages = world.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Writing ERROR @ pos 100");
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
    // Two blocks were read back and a third was not begun, so the run stopped where the difference
    // was found.
    EXPECT_EQ(blockReads, 2);
    EXPECT_EQ(world.module.i2cDevices()[0].version(), (vmod::VersionBytes {1, 0, 1, 0}));
}

// The module and its device go through the same kinds of checks, so the texts have to say which of
// the two did not fit.
TEST_F(UpgradeSequenceTest, I2CDeviceChecksUseTheirOwnTexts)
{
    SequenceWorld world(testModule());
    bi2 = loaded(ImageKind::Bi2, firmwareBytes(0x00200002, {1, 0, 1, 1}));
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.messages(),
        (Strings {"Check actual firmware version.", "Check actual firmware version on I2C device.",
            "Type mismatch. This firmware file is not for this I2C device !", "I2C device type or version error."}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// Batch mode is off here, and the world answers no unless told otherwise. The device runs 1.5 and
// the image brings 1.1, so the question comes and the refusal ends the run.
TEST_F(UpgradeSequenceTest, I2CDowngradeAsksItsOwnQuestion)
{
    vmod::ModuleConfig config = testModule();
    config.i2cDevices[0].version = {1, 0, 1, 5};
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(false, true, false, false)));
    world.run();
    EXPECT_EQ(world.questions, Strings {"I2C device: You are downgrading ! Continue?"});
    EXPECT_EQ(world.messages().back(), "I2C device type or version error.");
}

// ---- versions after flashing ---------------------------------------------------

TEST_F(UpgradeSequenceTest, AWrongVersionAfterFlashingFailsTwice)
{
    vmod::ModuleConfig config = testModule();
    config.faults.versionAfterFlash = vmod::VersionBytes {1, 0, 2, 10};
    SequenceWorld world(config);
    ASSERT_TRUE(world.start(target(true, false, true)));
    world.run();
    const Strings messages = world.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(Strings(messages.end() - 3, messages.end()),
        (Strings {"Read new firmware version.", "Device version not equal to the file version.",
            "Version error after upgrade."}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 2);
    // The web image that would follow is not uploaded.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Uploading web file."), 0);
}

// The device itself is upgraded properly; only its answer is changed, so it is the reading after
// the flashing that decides.
TEST_F(UpgradeSequenceTest, AWrongI2CVersionAfterFlashingFailsTwice)
{
    SequenceWorld world(testModule());
    int typeReads = 0;
    // An answer of 18 bytes carries 10 bytes of data: four of type, one more, four of version, one
    // more. Index 8 of the data is the last byte of the version, so setting it to 0 turns 1.1 into
    // 1.0. The first such reading, before the upload, is left as it is.
    world.answerHook = [&](int port, ByteBuffer& answer) {
        // The second read of type and version: claim the old firmware 1.0.
        if (port == kControlPort && answer.size() == 18 && readBe16(answer, 0) == 0x0008 && ++typeReads == 2)
            answer[6 + 8] = 0x00;
    };
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    const Strings messages = world.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(Strings(messages.end() - 2, messages.end()),
        (Strings {"Device version not equal to the file version.", "Version I2C error after upgrade."}));
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 2);
}

// ---- the come-back after flashing ------------------------------------------------

// Simulated time of the first message `text`; -1 when none came.
std::int64_t messageAt(const SequenceWorld& world, const std::string& text)
{
    // Reads the notices themselves, because messages() gives the texts without their times. The
    // clock starts at 1000, so -1 cannot be mistaken for a real time.
    for (const Notice& n : world.notices)
        if (n.kind == UpgradeEvent::Message && n.text == text)
            return n.atMs;
    return -1;
}

// A device may need longer than the fixed wait, and that alone is no failure: it is tried again
// until it answers or the bound of 60 s passes. A wrong version, on the other hand, is an answer
// and ends the run at once.
TEST_F(UpgradeSequenceTest, ADeviceSlowerThanTheFixedWaitIsTriedEverySecondWithinTheBound)
{
    const std::string moduleWaiting = "Waiting for the module to come back\u2026";
    const std::string deviceWaiting = "Waiting for the I2C device to come back\u2026";
    struct Case {
        const char* name;
        bool module; // else the I2C device
        int flashMs;
        bool oldVersionAfterFlash;
        Strings tail;            // the last messages
        bool succeeds;
        std::int64_t endsAfterMs; // from "Flashing." (or "Flashing I2C device.") to the outcome, within a second
    };
    // The module's first try comes at 15.5 s and the next ones a second apart, so a module back
    // after 25 s is found at 25.5 s. The device's tries begin at 15 s and meet 25 s itself. In the
    // cases that never come back, the flashing takes 600 s, far beyond the bound.
    const Case cases[] = {
        {"module back after 25 s", true, 25000, false,
            {"Flashing.", moduleWaiting, "Read new firmware version."}, true, 25500},
        {"module never back", true, 600000, false,
            {"Flashing.", moduleWaiting,
                "The module did not come back within 60 s. Last try: Error of connection on TCP port 8010"},
            false, 60000},
        {"module back with its old version", true, 25000, true,
            {moduleWaiting, "Read new firmware version.", "Device version not equal to the file version.",
                "Version error after upgrade."},
            false, 25500},
        {"device back after 25 s", false, 25000, false,
            {"Flashing I2C device.", "Read new firmware I2C version.", deviceWaiting}, true, 25000},
        {"device never back", false, 600000, false,
            {"Read new firmware I2C version.", deviceWaiting,
                "The I2C device did not come back within 60 s. Last try: Error. Invalid answer from I2C device !"},
            false, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vmod::ModuleConfig config = testModule();
        (c.module ? config.flashMs : config.i2cDevices[0].flashMs) = c.flashMs;
        // The module then reports the version it had before, as one would that did not take the
        // new firmware.
        if (c.oldVersionAfterFlash)
            config.faults.versionAfterFlash = config.version;
        SequenceWorld world(config);
        ASSERT_TRUE(world.start(target(c.module, !c.module, false)));
        // Longer than the 600 s of the slowest flashing. A run that wrongly went on after its
        // bound would find the device in the end, and the outcome would show it.
        world.run(700000);
        const Strings messages = world.messages();
        ASSERT_GE(messages.size(), c.tail.size());
        EXPECT_EQ(Strings(messages.end() - static_cast<std::ptrdiff_t>(c.tail.size()), messages.end()), c.tail);
        // The text announces the waiting once; the tries that follow, one a second, must not
        // repeat it.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), c.module ? moduleWaiting : deviceWaiting), 1);
        EXPECT_EQ(world.count(UpgradeEvent::Succeeded), c.succeeds ? 1 : 0);
        EXPECT_EQ(world.sequence.getState(), kIdleState);
        const std::int64_t flashing = messageAt(world, c.module ? "Flashing." : "Flashing I2C device.");
        const std::int64_t end = world.firstAt(c.succeeds ? UpgradeEvent::Succeeded : UpgradeEvent::Failed);
        // Without this a missing text would give -1, and the times below would be measured from a
        // moment that does not exist.
        ASSERT_GT(flashing, 0);
        EXPECT_GE(end - flashing, c.endsAfterMs - 1000);
        EXPECT_LE(end - flashing, c.endsAfterMs + 1000);
        if (!c.succeeds) {
            EXPECT_EQ(world.reports.back(), messages.back());
        }
    }
}

TEST_F(UpgradeSequenceTest, AComeBackRetriesOnceASecondAndNoLongerThanTheBound)
{
    vmod::ModuleConfig config = testModule();
    config.flashMs = 600000;
    EngineTimeouts timeouts;
    timeouts.comeBackMs = 20000;
    SequenceWorld world(config, timeouts);
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run(700000);
    ASSERT_EQ(world.messages().back(),
        "The module did not come back within 20 s. Last try: Error of connection on TCP port 8010");
    // Four connections before the flashing (check, upload, activate, reset), then
    // one try after the fixed 15.5 s wait and one a second until 20 s: five.
    EXPECT_GE(world.connects, 4 + 4);
    // The tries fall at 15.5, 16.5, 17.5, 18.5 and 19.5 s. The limits leave room for one more or
    // one less. A refused connection counts too, because the world counts each connect before it
    // looks whether the module is there.
    EXPECT_LE(world.connects, 4 + 6);
}

// Before the upload a bus error ends the run. After the flashing the same answer means only that
// the device is not ready yet, so it has to lead to another try.
TEST_F(UpgradeSequenceTest, AnI2CDeviceThatAnswersABusErrorAfterFlashingIsTriedAgain)
{
    SequenceWorld world(testModule());
    int typeReads = 0;
    world.answerHook = [&](int port, ByteBuffer& answer) {
        // The second and third reads of type and version: the bus is not ready yet.
        if (port == kControlPort && answer.size() == 18 && readBe16(answer, 0) == 0x0008 && ++typeReads >= 2
            && typeReads <= 3)
            answer = protocol::buildFrame(protocol::fn::I2CError, 0, ByteBuffer {1});
    };
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1) << world.messages().back();
    // One reading before the upload, two answered with the bus error, and the fourth with the new
    // version.
    EXPECT_EQ(typeReads, 4);
    const Strings messages = world.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Waiting for the I2C device to come back\u2026"), 1);
}

// Runs the world until the message `text` has come; false when it never does.
bool runUntilMessage(SequenceWorld& world, const std::string& text)
{
    // The run also ends when its time is up or nothing is scheduled any more, so the text is
    // looked for once again below and its coming is not taken for granted.
    world.run(300000, [&] { return messageAt(world, text) >= 0; });
    return messageAt(world, text) >= 0;
}

// The last of `texts`; empty when there is none.
std::string lastOf(const Strings& texts)
{
    // A run that said nothing gives an empty text, so the comparison fails with a readable result,
    // where back() on an empty vector would be undefined behaviour.
    return texts.empty() ? std::string() : texts.back();
}

// Counts requests, not answers: the world records each frame the sequence sends, also when the
// answer is dropped. The whole frame is compared, so other requests on the control port are not
// counted.
int versionReadsSent(const SequenceWorld& world)
{
    return static_cast<int>(std::count_if(world.sent.begin(), world.sent.end(), [](const SentFrame& f) {
        return f.port == kControlPort && f.bytes == protocol::versionCheckRequest();
    }));
}

// The bound ends the come-back even when it passes in the middle of a try: at
// once while the try still connects, at the try's own end while it waits for
// its answer. Nothing is tried after it.
TEST_F(UpgradeSequenceTest, ABoundPassingDuringATryEndsTheRunNoLaterThanThatTry)
{
    // The first try starts 15.5 s (module) or 15 s (I2C device) after the
    // flashing begins and may connect for 5 s and wait 8 s for its answer: a
    // bound of 19 s passes inside it.
    EngineTimeouts timeouts;
    // The connecting could last until 20.5 s for the module and 20 s for the device, and the wait
    // for an answer until 23.5 s and 23 s, so 19 s lies inside the first try in each of the cases.
    timeouts.comeBackMs = 19000;
    const auto connectsVanish = [](SequenceWorld& w) { w.connectsVanish = true; };
    // Lets the connection succeed and drops only the answers on the control port, so the try gets
    // past connecting and waits for its answer.
    const auto answersVanish = [](SequenceWorld& w) {
        w.answerHook = [](int port, ByteBuffer& answer) {
            if (port == kControlPort)
                answer.clear();
        };
    };
    const std::string moduleGone = "The module did not come back within 19 s.";
    const std::string deviceGone = "The I2C device did not come back within 19 s.";
    struct Case {
        const char* name;
        bool module; // else the I2C device
        // Applied only after the flashing was announced, because the check and the upload before
        // it need a module that works.
        std::function<void(SequenceWorld&)> fromFlashing; // what the device does once its flashing begins
        std::int64_t endsAfterMs;                          // from the start of the flashing
        std::string last;
    };
    // A try that still connects is cut off at 19 s, and as no try has ended by then, the text
    // names no last one. A try that waits for its answer is allowed to finish: 15.5 + 8 = 23.5 s
    // for the module and 15 + 8 = 23 s for the device. The module that closes at 21 s ends it
    // earlier, after the bound but before that time-out.
    const Case cases[] = {
        {"module: the try still connects", true, connectsVanish, 19000, moduleGone},
        {"module: the try's answer never comes", true, answersVanish, 23500,
            moduleGone + " Last try: Time-out: no answer from the device on TCP port 8010"},
        {"module: the module closes while the answer is due", true,
            [&](SequenceWorld& w) {
                answersVanish(w);
                // The delay counts from now, and this is called right after the flashing was
                // announced, so the close comes 21 s into the flashing.
                w.after(21000, [&w] { w.moduleCloses(); });
            },
            21000, moduleGone + " Last try: Error of connection on TCP port 8010"},
        {"device: the try still connects", false, connectsVanish, 19000, deviceGone},
        {"device: the try's answer never comes", false, answersVanish, 23000,
            deviceGone + " Last try: Time-out: no answer from the device on TCP port 8010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWorld world(testModule(), timeouts);
        ASSERT_TRUE(world.start(target(c.module, !c.module, false)));
        const std::string flashing = c.module ? "Flashing." : "Flashing I2C device.";
        ASSERT_TRUE(runUntilMessage(world, flashing));
        c.fromFlashing(world);
        const int connectsBefore = world.connects;
        // Runs until nothing is scheduled, so a further try after the bound would show in the
        // number of connections and failures below.
        world.run();
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1) << "still trying after the bound";
        EXPECT_EQ(lastOf(world.messages()), c.last);
        EXPECT_EQ(lastOf(world.reports), c.last);
        // The times are compared exactly, which the simulated clock allows. A sequence that
        // noticed the bound only at its next try would end later than this.
        EXPECT_EQ(world.firstAt(UpgradeEvent::Failed) - messageAt(world, flashing), c.endsAfterMs);
        EXPECT_EQ(world.connects - connectsBefore, 1); // the one try the bound passed in
        EXPECT_EQ(world.sequence.getState(), kIdleState);
    }
}

// Once the module answered with its new version the come-back is over: its
// bound is stopped, and neither that bound nor a later failure takes the run
// back to reading the version.
TEST_F(UpgradeSequenceTest, OnceTheModuleIsBackItsComeBackIsOver)
{
    const std::string dropped = "Error of connection on TCP port 8004";
    struct Case {
        const char* name;
        // The two states lie on either side of the web upload's connection, so a late bound is
        // tried both while connecting and while answers are due.
        int stopAtState; // 20: the web upload connects; 21: it uploads
        std::function<void(SequenceWorld&)> then;
        std::string last; // empty: the run succeeds
    };
    // The bound's event is delivered by hand although its timer was stopped, so the sequence has
    // to ignore it by itself. A dropped connection has to be reported as the web upload's, on port
    // 8004, and not taken for another failed try of the come-back.
    const Case cases[] = {
        {"the bound's event while the web upload connects", 20, [](SequenceWorld& w) { w.comeBackBoundFires(); },
            ""},
        {"the module drops the web upload's connection", 21, [](SequenceWorld& w) { w.moduleCloses(); }, dropped},
        {"the bound's event, then a dropped web upload", 21,
            [](SequenceWorld& w) {
                w.comeBackBoundFires();
                w.moduleCloses();
            },
            dropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWorld world(testModule());
        ASSERT_TRUE(world.start(target(true, false, true)));
        world.run(300000, [&] { return world.sequence.getState() == c.stopAtState; });
        ASSERT_EQ(world.sequence.getState(), c.stopAtState);
        ASSERT_TRUE(world.sequence.imageDone(ImageKind::Bin));
        // The timer has to be stopped as soon as the version was confirmed; otherwise a long web
        // upload would run into it.
        EXPECT_FALSE(world.comeBackArmed());
        c.then(world);
        world.run();
        if (c.last.empty()) {
            EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
            EXPECT_EQ(world.count(UpgradeEvent::Failed), 0);
        } else {
            EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
            EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 0);
            EXPECT_EQ(lastOf(world.messages()), c.last);
            EXPECT_EQ(lastOf(world.reports), c.last);
        }
        // Once before the upload and once after the flashing: never again.
        EXPECT_EQ(versionReadsSent(world), 2);
        EXPECT_EQ(world.sequence.getState(), kIdleState);
    }
}

// ---- time-outs -------------------------------------------------------------------

TEST_F(UpgradeSequenceTest, NoWaitLastsForEver)
{
    struct Case {
        const char* name;
        std::function<void(SequenceWorld&)> arrange;
        vmod::Faults faults;
        std::string last;
        std::int64_t endsWithinMs;
    };
    vmod::Faults silent;
    silent.noAnswer = true;
    vmod::Faults late;
    // Later than the 8 s allowed for an answer, so the answer comes when the run has already ended
    // and must not revive it.
    late.lateMs = 9000;
    // The connecting is given up after 5 s and an answer after 8 s; the limits in the table leave
    // a margin above that. The later cases allow more because the steps before the hanging one
    // take their time too.
    const Case cases[] = {
        {"connect never completes", [](SequenceWorld& w) { w.connectsVanish = true; }, {},
            "Time-out of connection on TCP port 8010", 6000},
        {"no answer on 8010", [](SequenceWorld&) {}, silent, "Time-out: no answer from the device on TCP port 8010",
            9000},
        {"an answer later than the time-out", [](SequenceWorld&) {}, late,
            "Time-out: no answer from the device on TCP port 8010", 9000},
        {"the upload hangs after two blocks",
            [](SequenceWorld& w) {
                // The counter is shared with the hook because this function returns before the run
                // starts, so a local variable would be gone by then. The first three answers on
                // the flash port pass, and from the fourth on they are dropped.
                auto blocks = std::make_shared<int>(0);
                w.answerHook = [blocks](int port, ByteBuffer& answer) {
                    if (port == kFlashPort && ++*blocks > 3)
                        answer.clear();
                };
            },
            {}, "Time-out: no answer from the device on TCP port 8004", 12000},
        {"the read-back never ends", [](SequenceWorld& w) { w.readBackNeverEnds = true; }, {},
            "Time-out of the HTTP read-back of /hex.hex", 14000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vmod::ModuleConfig config = testModule();
        config.faults = c.faults;
        SequenceWorld world(config);
        c.arrange(world);
        ASSERT_TRUE(world.start(target(true, false, true)));
        world.run();
        ASSERT_FALSE(world.messages().empty());
        EXPECT_EQ(world.messages().back(), c.last);
        EXPECT_EQ(world.reports.back(), c.last);
        EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
        EXPECT_EQ(world.sequence.getState(), kIdleState);
        // The clock starts at 1000, which is taken off to get the time since the start of the run.
        EXPECT_LT(world.firstAt(UpgradeEvent::Failed) - 1000, c.endsWithinMs);
    }
}

// ---- the pure sequence alone -------------------------------------------------

bool hasKind(const EngineActions& actions, EngineAction::Kind kind)
{
    // Looks at the kinds only and not at their order. It lets the tests below drive the sequence
    // by hand, without a world that would carry the actions out and deliver the events they lead
    // to.
    return std::any_of(actions.begin(), actions.end(), [kind](const EngineAction& a) { return a.kind == kind; });
}

// A run ended by a wrong answer, the close it started not yet confirmed by the
// disconnect event, and a new run started and found present: gives the actions
// with which the new run goes for its connection.
EngineActions startWhileTheLastCloseIsPending(UpgradeSequence& sequence, const UpgradeTarget& target)
{
    // EXPECT is used throughout because GoogleTest allows the fatal ASSERT only in functions that
    // return nothing. The disconnect event is left out on purpose: that is the state this helper
    // is there to bring about.
    EngineActions actions;
    EXPECT_TRUE(sequence.startUpgrade(target, actions));
    sequence.onPresence(true);
    sequence.onConnected();
    const EngineActions ended = sequence.onBytesRead(protocol::buildFrame(0x0024, 0, ByteBuffer {0}));
    EXPECT_TRUE(hasKind(ended, EngineAction::Kind::Close));
    EXPECT_TRUE(sequence.startUpgrade(target, actions));
    return sequence.onPresence(true);
}

// Connecting again while the old socket is still closing would mix the two connections, and the
// late disconnect event would then end the new run. So the connection needs both the presence
// result and the end of the last close, in either order.
TEST_F(UpgradeSequenceTest, ANewRunWaitsForTheLastCloseBeforeItConnects)
{
    // The last close ends before the new run's presence check, or after it.
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed before the presence result" : "closed after it");
        UpgradeSequence sequence;
        EngineActions actions;
        ASSERT_TRUE(sequence.startUpgrade(target(false, false, true), actions));
        ASSERT_TRUE(hasKind(actions, EngineAction::Kind::CheckPresence));
        ASSERT_FALSE(hasKind(actions, EngineAction::Kind::Connect));
        ASSERT_TRUE(hasKind(sequence.onPresence(true), EngineAction::Kind::Connect));
        sequence.onConnected();
        // A wrong answer ends the run and starts the close.
        actions = sequence.onBytesRead(protocol::buildFrame(0x0024, 0, ByteBuffer {0}));
        ASSERT_TRUE(hasKind(actions, EngineAction::Kind::Close));
        // Started again before the disconnect event came.
        ASSERT_TRUE(sequence.startUpgrade(target(false, false, true), actions));
        if (closedFirst) {
            // Neither event is enough alone: the first of the two must not connect, and the second
            // must. The other branch tries the same with the events exchanged.
            EXPECT_FALSE(hasKind(sequence.onDisconnected(), EngineAction::Kind::Connect));
            EXPECT_TRUE(hasKind(sequence.onPresence(true), EngineAction::Kind::Connect));
        } else {
            EXPECT_FALSE(hasKind(sequence.onPresence(true), EngineAction::Kind::Connect));
            EXPECT_TRUE(hasKind(sequence.onDisconnected(), EngineAction::Kind::Connect));
        }
        EXPECT_EQ(sequence.getState(), 1);
    }
}

// A timer or socket of an earlier run can still deliver its event after the new start. Before the
// presence result there is nothing to step and no connection to lose, so both are ignored.
TEST_F(UpgradeSequenceTest, AWaitLeftFromTheLastRunDoesNotConnectDuringThePresenceCheck)
{
    UpgradeSequence sequence;
    EngineActions actions;
    ASSERT_TRUE(sequence.startUpgrade(target(false, false, true), actions));
    EXPECT_TRUE(sequence.onTimer().empty());
    EXPECT_TRUE(sequence.onConnectionError().empty());
    EXPECT_EQ(sequence.getState(), 0);
    EXPECT_TRUE(hasKind(sequence.onPresence(true), EngineAction::Kind::Connect));
    // The result counts once.
    EXPECT_TRUE(sequence.onPresence(false).empty());
    EXPECT_EQ(sequence.getState(), 1);
}

// Waiting for the old close must not become a wait without end. The time-out is therefore armed
// when the new run would connect, not when the connection is really begun.
TEST_F(UpgradeSequenceTest, ANewRunWhoseLastCloseNeverEndsIsBoundedByItsConnectTimeOut)
{
    UpgradeSequence sequence;
    const EngineActions actions = startWhileTheLastCloseIsPending(sequence, target(false, false, true));
    // The disconnect event never comes: the new run's connection time-out is armed all the same.
    const auto armed = std::find_if(actions.begin(), actions.end(),
        [](const EngineAction& a) { return a.kind == EngineAction::Kind::ArmDeadline; });
    ASSERT_NE(armed, actions.end());
    EXPECT_EQ(armed->ms, EngineTimeouts {}.connectMs);
    // Ends the run although no connect was ever asked for, and with the same text as a connection
    // that did not complete.
    const EngineActions ended = sequence.onDeadline();
    EXPECT_EQ(sequence.getState(), kIdleState);
    EXPECT_TRUE(std::any_of(ended.begin(), ended.end(), [](const EngineAction& a) {
        return a.kind == EngineAction::Kind::Notify && a.text == "Time-out of connection on TCP port 8010";
    }));
}

// Only the disconnect event is given here, without the error event that the world sends before it.
// A module that closes in good order must end the run just as a broken connection does, and not
// leave it to the time-out.
TEST_F(UpgradeSequenceTest, AModuleThatClosesWhileAnAnswerIsDueEndsTheRun)
{
    UpgradeSequence sequence;
    EngineActions actions;
    ASSERT_TRUE(sequence.startUpgrade(target(false, false, true), actions));
    sequence.onPresence(true);
    sequence.onConnected(); // the read of type and version is out
    actions = sequence.onDisconnected();
    EXPECT_EQ(sequence.getState(), kIdleState);
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](const EngineAction& a) {
        return a.kind == EngineAction::Kind::Notify && a.event == UpgradeEvent::Failed;
    }));
}

// The frame put in is valid and comes from the same device, but it answers another question. It is
// neither taken for the block's answer nor treated as an error, and it must not extend the wait
// either, so the run ends by its time-out.
TEST_F(UpgradeSequenceTest, AnAnswerThatIsNotTheOneAwaitedKeepsTheTimeOut)
{
    SequenceWorld world(testModule());
    int blockAnswers = 0;
    world.answerHook = [&](int port, ByteBuffer& answer) {
        // The first block written is answered by a type-and-version answer instead.
        if (port == kControlPort && answer.size() == 14 && readBe16(answer, 0) == 0x0008 && ++blockAnswers == 1)
            answer = protocol::buildFrame(0x0008, 0, ByteBuffer {0, 0x20, 0, 1, 0x87, 1, 0, 1, 0, 0x87});
    };
    ASSERT_TRUE(world.start(target(false, true, false)));
    world.run();
    EXPECT_EQ(world.messages().back(), "Time-out: no answer from the device on TCP port 8010");
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 1);
}

// Events can still arrive when a run is over, from a timer or a socket that was closing. They must
// cause no action and leave the state idle, so that the next start finds it untouched.
TEST_F(UpgradeSequenceTest, EventsInTheIdleStateDoNothing)
{
    UpgradeSequence sequence;
    EXPECT_TRUE(sequence.onTimer().empty());
    EXPECT_TRUE(sequence.onDeadline().empty());
    EXPECT_TRUE(sequence.onBytesRead(ByteBuffer {0, 0x23, 0, 0, 0, 0, 0, 0}).empty());
    EXPECT_TRUE(sequence.onConnectionError().empty());
    EXPECT_TRUE(sequence.onReadBack({}).empty());
    EXPECT_TRUE(sequence.onPresence(true).empty());
    EXPECT_EQ(sequence.getState(), kIdleState);
}

} // namespace
} // namespace ruvo::reflasher::test

namespace ruvo::reflasher::test {
namespace {

// An interrupt can come at the worst moment, with a half-written image in the module. The upload
// is simply left off: the firmware was not activated, so the module keeps running its old version.
TEST_F(UpgradeSequenceTest, AnInterruptedRunEndsWhereItIsClosesItsConnectionAndSendsNothingMore)
{
    SequenceWorld world(testModule());
    ASSERT_TRUE(world.start(target(true, false, false)));
    // In the middle of the upload: a few blocks have gone to the flash port.
    const auto blocksSent = [&] {
        return std::count_if(world.sent.begin(), world.sent.end(), [](const SentFrame& f) { return f.port == kFlashPort; });
    };
    // State 6 is the firmware upload. Asking for at least five frames on the flash port as well
    // makes sure that it is well under way and has not merely begun.
    world.run(300000, [&] { return world.sequence.getState() == 6 && blocksSent() >= 5; });
    ASSERT_EQ(world.sequence.getState(), 6);
    ASSERT_TRUE(world.connectionOpen());
    // Has to be asked before the interrupt, because afterwards the state is idle and the step is
    // no longer known.
    EXPECT_EQ(interruptedStepText(world.sequence.getState()),
        "interrupted while uploading the firmware: the module may need this upgrade again");

    // Recorded before the interrupt, so that the run() after it can deliver what is still queued,
    // such as timers and answers, and any frame sent in reply would be noticed.
    const std::size_t sentBefore = world.sent.size();
    world.interrupt();
    world.run();
    EXPECT_FALSE(world.sequence.running());
    EXPECT_FALSE(world.connectionOpen());
    EXPECT_EQ(world.sent.size(), sentBefore);
    // Neither outcome is notified: the caller says what happened.
    EXPECT_EQ(world.count(UpgradeEvent::Failed), 0);
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 0);
    EXPECT_EQ(world.module.version(), (vmod::VersionBytes {1, 0, 2, 10}));

    // Idle, an interrupt does nothing; a new run starts afresh and succeeds.
    EXPECT_TRUE(world.sequence.interrupt().empty());
    // The same world is used again, with the remains of the broken upload in its module, so this
    // also shows that the upgrade can be repeated.
    ASSERT_TRUE(world.start(target(true, false, false)));
    world.run();
    EXPECT_EQ(world.count(UpgradeEvent::Succeeded), 1);
}

// The text has to tell a user whether something must be repeated, so it depends on how far the
// state is. Up to the module's check nothing was written, from the upload on the upgrade may be
// needed again, and at state 17 the new firmware may already run.
TEST(InterruptedStep, NamesTheStepAndWhatItLeaves)
{
    // States 12 and 15 are both part of the flashing and share one text. State 25 speaks only of
    // the I2C device, since an earlier image of the same run may well have been installed by then.
    const struct {
        int state;
        const char* text;
    } cases[] = {
        {kIdleState, "interrupted before the upgrade started: nothing was written"},
        {2, "interrupted while checking the module: nothing was written"},
        {8, "interrupted while reading the uploaded firmware back: the module may need this upgrade again"},
        {10, "interrupted while activating the firmware: the module may need this upgrade again"},
        {12, "interrupted while flashing: the module may need this upgrade again"},
        {15, "interrupted while flashing: the module may need this upgrade again"},
        {17, "interrupted while reading the new firmware version: the module may already run the new firmware; read "
             "its version"},
        {21, "interrupted while uploading the web image: the module may need this upgrade again"},
        {25, "interrupted while checking the I2C device: nothing was written to the I2C device"},
        {27, "interrupted while uploading the I2C device's firmware: the I2C device may need this upgrade again"},
        {29, "interrupted while flashing the I2C device: the I2C device may need this upgrade again"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interruptedStepText(c.state), c.text) << c.state;
}

} // namespace
} // namespace ruvo::reflasher::test
