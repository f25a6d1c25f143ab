// The command line read into the target settings: option values, the checks of
// -IP and -I2CA, the combination rules and the reports in their order.
#include "reflasher/app/commandline.h"
#include "../common/qtprint.h"

#include <gtest/gtest.h>

using namespace ruvo::reflasher;

namespace {

// Every path names a file, so that only the cases about missing files meet one.
const ImageFolders kFolders {QStringLiteral("/home/ann/work"), QStringLiteral("/opt/varnok"), [](const QString&) { return true; }};
// The combination messages below begin with this text. It has to stay above them, because
// namespace-scope constants in one source file are initialized in the order they are defined.
const QString kNotEnough = QStringLiteral("Not enough parameters for batch mode !");

// Drops the source position of each report and keeps the order, so a case can list its expected
// messages as plain strings.
QStringList texts(const CommandLine& cl)
{
    QStringList out;
    for (const auto& r : cl.reports)
        out << r.text;
    return out;
}

// One command line with its expected outcome. The arguments start at the first option, without a
// program name, and the reports must match in number and order as well as in text.
struct Case {
    const char* name;
    QStringList args;
    StartMode mode;
    QStringList reports;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Case. A failing case is then printed by its name instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineCases : public ::testing::TestWithParam<Case> { };

TEST_P(CommandLineCases, ModeAndReportsInOrder)
{
    const Case& c = GetParam();
    const CommandLine cl = parseCommandLine(c.args, kFolders);
    EXPECT_EQ(cl.mode, c.mode);
    EXPECT_EQ(texts(cl), c.reports);
    // Ties the flag in the settings to the mode: a refused or interactive command line must not
    // leave batchMode set.
    EXPECT_EQ(cl.settings.batchMode, c.mode == StartMode::Batch);
}

// A batch start is itself reported, so a successful batch case expects this one line and not an
// empty list.
const QString kBatch100 = QStringLiteral("Batch mode started on IP 192.168.16.100");
// The same message serves both halves of the pair: -B2 without -I2CA, and -I2CA without -B2 once a
// batch run is asked for. A valid -I2CA alone stays interactive.
const QString kNeedI2C = kNotEnough + QStringLiteral(" -I2CA must be used with -B2 !");
const QString kNeedFile = kNotEnough + QStringLiteral(" -IP must be used with -B and/or -B2 and/or -W !");
const QString kNeedIp = kNotEnough + QStringLiteral(" -B and/or -B2 and/or -W must be used with -IP !");
const QString kBadIp = QStringLiteral("Invalid IP address with -IP !");
const QString kBadI2C = QStringLiteral("Invalid I2C address with -I2CA !");

INSTANTIATE_TEST_SUITE_P(Reflasher, CommandLineCases,
    ::testing::Values(
        Case {"NoArguments", {}, StartMode::Interactive, {}},
        Case {"IpAndBin", {"-IP", "192.168.16.100", "-B", "fw.bin"}, StartMode::Batch, {kBatch100}},
        Case {"BinBeforeIp", {"-B", "fw.bin", "-IP", "192.168.16.100"}, StartMode::Batch, {kBatch100}},
        Case {"IpWithSpaces", {" -IP ", " 192.168.16.100 ", "-W", "a.web"}, StartMode::Batch, {kBatch100}},
        Case {"IpOutOfRange", {"-IP", "192.168.16.256", "-B", "fw.bin"}, StartMode::Refused, {kBadIp}},
        Case {"IpLastHasEmptyValue", {"-B", "fw.bin", "-IP"}, StartMode::Refused, {kBadIp}},
        Case {"IpTakesAnOptionAsValue", {"-IP", "-B", "fw.bin"}, StartMode::Refused, {kBadIp}},
        Case {"IpAlone", {"-IP", "192.168.16.100"}, StartMode::Refused, {kNeedFile}},
        Case {"WebAlone", {"-W", "site.web"}, StartMode::Refused, {kNeedIp}},
        Case {"Bi2WithoutAddress", {"-IP", "10.0.0.5", "-B2", "dev.bi2"}, StartMode::Refused, {kNeedI2C}},
        Case {"AddressWithoutBi2", {"-IP", "10.0.0.5", "-I2CA", "80", "-B", "fw.bin"}, StartMode::Refused, {kNeedI2C}},
        Case {"AddressAndBi2", {"-IP", "10.0.0.5", "-I2CA", "80", "-B2", "dev.bi2"}, StartMode::Batch,
            {QStringLiteral("Batch mode started on IP 10.0.0.5")}},
        Case {"I2CBelowRange", {"-I2CA", "7"}, StartMode::Refused, {kBadI2C}},
        Case {"I2CAboveRange", {"-I2CA", "120"}, StartMode::Refused, {kBadI2C}},
        Case {"I2CNotANumber", {"-I2CA", "0x50"}, StartMode::Refused, {kBadI2C}},
        Case {"I2CLowestAloneIsInteractive", {"-I2CA", "8"}, StartMode::Interactive, {}},
        Case {"I2CHighestAloneIsInteractive", {"-I2CA", "119", "-DebugMsg", "-NoLogFile"}, StartMode::Interactive, {}},
        Case {"LowerCaseOptionIsUnknown", {"-ip", "10.0.0.5", "-B", "fw.bin"}, StartMode::Refused,
            {QStringLiteral("Bad executable argument\t-ip"), QStringLiteral("Bad executable argument\t10.0.0.5"), kNeedIp}},
        Case {"UnknownOptionsAloneAreInteractive", {"--verbose"}, StartMode::Interactive,
            {QStringLiteral("Bad executable argument\t--verbose")}},
        Case {"RepeatedIpKeepsTheLast", {"-IP", "1.2.3.4", "-IP", "192.168.16.100", "-B", "x.bin"}, StartMode::Batch,
            {kBatch100}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(CommandLine, InvalidIpNamesItsSourcePositionAndStopsParsing)
{
    const CommandLine cl = parseCommandLine({"-IP", "1.2.3", "-Foo"}, kFolders);
    // Stops the test here if the count is wrong, since the next line indexes the list. A second
    // report would mean that -Foo was still parsed after the bad address.
    ASSERT_EQ(cl.reports.size(), 1u);
    EXPECT_EQ(cl.reports[0], (StartupReport {"Reflasher", 107, "wWinMain", kBadIp}));
    // The other reports name no source position (reportText).
    const CommandLine other = parseCommandLine({"-W", "a.web"}, kFolders);
    ASSERT_EQ(other.reports.size(), 1u);
    EXPECT_EQ(other.reports[0].sourceFile, nullptr);
}

// The folders of a user at a terminal in /home/ann/work, with the program in /opt/varnok.
ImageFolders foldersWith(QStringList files)
{
    // The list is captured by copy because the returned lambda outlives this call. Paths are
    // compared as exact strings, so the parser has to join folder and name with a single slash to
    // get a match.
    return {QStringLiteral("/home/ann/work"), QStringLiteral("/opt/varnok"),
        [files](const QString& path) { return files.contains(path); }};
}

TEST(CommandLine, RelativeImagesComeFromTheCurrentFolderThenTheProgramsFolder)
{
    // fw.bin exists in both folders, which tests the precedence. sub/dev.bi2 is missing from the
    // current folder, which tests the fallback and that the subfolder is kept. /srv/site.web is in
    // neither list and must still be accepted.
    const CommandLine cl = parseCommandLine(
        {"-IP", "10.0.0.5", "-B", "fw.bin", "-W", "/srv/site.web", "-I2CA", "80", "-B2", "sub/dev.bi2"},
        foldersWith({"/home/ann/work/fw.bin", "/opt/varnok/fw.bin", "/opt/varnok/sub/dev.bi2"}));
    EXPECT_EQ(cl.mode, StartMode::Batch);
    EXPECT_EQ(cl.settings.binPath, QStringLiteral("/home/ann/work/fw.bin")); // the current folder wins
    EXPECT_EQ(cl.settings.webPath, QStringLiteral("/srv/site.web"));         // absolute: as given, not looked at
    EXPECT_EQ(cl.settings.bi2Path, QStringLiteral("/opt/varnok/sub/dev.bi2")); // found beside the program only
    EXPECT_EQ(cl.settings.targetI2CAddress, QStringLiteral("80"));
    EXPECT_EQ(cl.settings.i2cAddressValue(), 80);
    EXPECT_EQ(cl.settings.targetIp, QStringLiteral("10.0.0.5"));
}

TEST(CommandLine, AMissingRelativeImageKeepsBothPathsTriedForTheLoader)
{
    // site.web is in neither folder, yet the mode stays Batch: a missing image is no parsing
    // error. The path falls back to the candidate in the current folder, and both candidates are
    // kept in the order tried. fw.bin is found at the first try, so its list stays empty.
    const CommandLine cl = parseCommandLine({"-IP", "10.0.0.5", "-W", "site.web", "-B", "fw.bin"},
        foldersWith({"/home/ann/work/fw.bin"}));
    EXPECT_EQ(cl.mode, StartMode::Batch);
    EXPECT_EQ(cl.settings.webPath, QStringLiteral("/home/ann/work/site.web"));
    EXPECT_EQ(cl.settings.webTried,
        (QStringList {QStringLiteral("/home/ann/work/site.web"), QStringLiteral("/opt/varnok/site.web")}));
    EXPECT_TRUE(cl.settings.binTried.isEmpty());

    // Run from the program's own folder, the one path is named once.
    ImageFolders same = foldersWith({});
    // Both candidates are now /opt/varnok/fw.bin, and the list must hold that path once, not
    // twice.
    same.current = same.program;
    const CommandLine here = parseCommandLine({"-IP", "10.0.0.5", "-B", "fw.bin"}, same);
    EXPECT_EQ(here.settings.binTried, QStringList {QStringLiteral("/opt/varnok/fw.bin")});

    // Given again with a file that exists, the later value counts and nothing is left of the first.
    const CommandLine again = parseCommandLine({"-IP", "10.0.0.5", "-B", "gone.bin", "-B", "fw.bin"},
        foldersWith({"/opt/varnok/fw.bin"}));
    EXPECT_EQ(again.settings.binPath, QStringLiteral("/opt/varnok/fw.bin"));
    // gone.bin exists in neither folder, so the first -B leaves its tried paths behind. The second
    // -B must clear them, or a file that was found would still carry the record of a failed
    // search.
    EXPECT_TRUE(again.settings.binTried.isEmpty());
}

// An image or address that was not given is marked by a string, "0" or "-1", not by an empty one.
// The number read from "-1" lies outside 8 to 119, so it cannot be mistaken for a valid I2C
// address.
TEST(CommandLine, UntouchedSettingsKeepTheirMarkers)
{
    const CommandLine cl = parseCommandLine({"-IP", "10.0.0.5", "-W", "a.web"}, kFolders);
    EXPECT_EQ(cl.settings.binPath, QStringLiteral("0"));
    EXPECT_EQ(cl.settings.bi2Path, QStringLiteral("0"));
    EXPECT_EQ(cl.settings.targetI2CAddress, QStringLiteral("-1"));
    EXPECT_EQ(cl.settings.i2cAddressValue(), -1);
}

TEST(CommandLine, AllowEmptyWebIsOffUnlessGiven)
{
    EXPECT_FALSE(parseCommandLine({"-IP", "10.0.0.5", "-W", "a.web"}, kFolders).settings.allowEmptyWeb);
    const CommandLine allowed = parseCommandLine({"-IP", "10.0.0.5", "-W", "a.web", "-AllowEmptyWeb"}, kFolders);
    EXPECT_EQ(allowed.mode, StartMode::Batch);
    EXPECT_TRUE(allowed.settings.allowEmptyWeb);
    EXPECT_EQ(allowed.reports.size(), 1u); // "Batch mode started on IP": the option is no bad argument
}

TEST(CommandLine, DebugMsgAddsTheMessageBoxAndNoLogFileLeavesInformationOff)
{
    const CommandLine plain = parseCommandLine({}, kFolders);
    EXPECT_EQ(plain.errorOutputs, 1);
    EXPECT_EQ(plain.infoOutputs, 0);
    const CommandLine flags = parseCommandLine({"-DebugMsg", "-NoLogFile"}, kFolders);
    // The outputs are bit flags: -DebugMsg adds 4 to the default 1, giving 5 for errors, while the
    // information outputs stay 0.
    EXPECT_EQ(flags.errorOutputs, 1 | 4);
    EXPECT_EQ(flags.infoOutputs, 0);
}

TEST(CommandLine, HelpOnlyWhereAnOptionMayStand)
{
    EXPECT_TRUE(wantsHelp({"-h"}));
    EXPECT_TRUE(wantsHelp({"-IP", "10.0.0.5", "--help"}));
    EXPECT_FALSE(wantsHelp({"-W", "-h"})); // a web image named -h
    EXPECT_FALSE(wantsHelp({"-IP", "10.0.0.5"}));
}

} // namespace
