/*
 * Follows a report from the call to its outputs: the time head is built, the flags and threshold
 * choose between log file, console and message box, and the requested action comes last. The
 * fixture fixes clock, locale, folder and lock path, so whole files and console texts can be
 * compared with constants. Message boxes and system restarts are replaced by functions that record
 * the request. Tests that end the process or close its standard error run that part in a child
 * process.
 */
#include "../stderrcapture.h"
#include "../testsupport.h"

#include "common/logging/logfile.h"
#include "common/logging/loglock.h"
#include "common/logging/reporter.h"
#include "common/logging/systemrestart.h"
#include "common/logging/timehead.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using ruvo::ReportAction;
using ruvotest::readFile;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kErrorHeader = "Error Log File\t\tTest App\t\tCopyright (c) Varnok. All rights reserved.\r\n\r\n"
                                 "Date Hour File Function Line Error description\r\n\r\n";

const QDateTime kReading(QDate(2026, 3, 9), QTime(14, 5, 6, 7));
// The head for a report made by reportPing at kReading under the German locale. The 7 milliseconds
// are padded to three digits and follow the time after a colon.
const std::string kHead = "09.03.26 14:05:06:007 ScanVarnokModule 123 VRKCScanVarnokDevice::testPing\r\n";

// --- time head ---------------------------------------------------------------

struct HeadCase {
    QTime time;
    QLocale locale;
    const char* expected;
};

TEST(TimeHead, DateTimeMillisecondsAndSourceInTheUsersFormats)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    const HeadCase cases[] = {
        { QTime(14, 5, 6, 7), german, "09.03.26 14:05:06:007 f.cpp 42 C::m\r\n" },
        { QTime(14, 5, 6, 45), german, "09.03.26 14:05:06:045 f.cpp 42 C::m\r\n" },
        { QTime(14, 5, 6, 999), german, "09.03.26 14:05:06:999 f.cpp 42 C::m\r\n" },
        { QTime(14, 5, 6, 0), german, "09.03.26 14:05:06:000 f.cpp 42 C::m\r\n" },
        // Exactly midnight shows the date alone.
        { QTime(0, 0, 0, 0), german, "09.03.26:000 f.cpp 42 C::m\r\n" },
        { QTime(0, 0, 0, 1), german, "09.03.26 00:00:00:001 f.cpp 42 C::m\r\n" },
        // The time zone of the long time format is left out; the milliseconds follow the time.
        { QTime(14, 5, 6, 45), american, "3/9/26 2:05:06 PM:045 f.cpp 42 C::m\r\n" },
    };
    for (const HeadCase& c : cases) {
        const QString head = ruvo::reportTimeHead(
            QDateTime(QDate(2026, 3, 9), c.time), c.locale, QStringLiteral("f.cpp"), 42, QStringLiteral("C::m"));
        EXPECT_EQ(head.toStdString(), c.expected) << c.time.toString("HH:mm:ss.zzz").toStdString();
    }
}

TEST(TimeHead, ZoneFieldsAndTheirSeparatorAreRemovedFromTimeFormats)
{
    // Each pair is a format and what must be left of it. A zone at the end takes the blank before
    // it along, a zone at the start the blank after it. The t inside 'at' is quoted text, not a
    // zone.
    const std::pair<const char*, const char*> cases[] = {
        { "HH:mm:ss t", "HH:mm:ss" },
        { "h:mm:ss AP t", "h:mm:ss AP" },
        { "tttt HH:mm:ss", "HH:mm:ss" },
        { "HH:mm:ss", "HH:mm:ss" },
        { "HH 'at' mm t", "HH 'at' mm" }, // quoted text stays as it is
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(ruvo::timeFormatWithoutZone(QString::fromUtf8(format)).toStdString(), expected) << format;
}

// --- reporter ----------------------------------------------------------------

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ruvo::setLogLockPath(dir.path() + QStringLiteral("/log.lock"));
        configure(dir.path(), 1, 0);
        // The fixed clock and the German default locale together yield kHead, whatever the
        // settings of the machine.
        ruvo::setReportClock([] { return kReading; });
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        ruvo::setReportClock({});
        // Tests install restart functions that capture their local variables by reference, so none
        // may stay in place once the test is over.
        ruvo::setSystemRestartFunction({});
        QLocale::setDefault(savedLocale);
        ruvo::setLogLockPath({});
    }

    // errorOutputs and infoOutputs are the flags used when a call asks for the defaults: 1 is the
    // file, 2 the console, 4 the message box, and sums combine them. A level above threshold is
    // dropped.
    static void configure(const QString& folder, int errorOutputs, int infoOutputs, int threshold = 255,
        bool timeHeadOnInfo = false)
    {
        ruvo::configureErrorLog(errorOutputs, folder, QStringLiteral("Test App"));
        ruvo::configureReporting(infoOutputs, threshold, timeHeadOnInfo, true, QStringLiteral("Test App"));
    }

    QString errorFile() const { return dir.path() + QStringLiteral("/Error_Test App.log"); }

    // Reports from one fixed source, so that the head of the result is kHead; tests vary the rest.
    static bool reportPing(int outputs, int level, ReportAction action = ReportAction::None,
        const QString& message = QStringLiteral("Ping failed"))
    {
        return ruvo::reportMessage("ScanVarnokModule", 123, "VRKCScanVarnokDevice::testPing", outputs, level,
            action, message);
    }

    QTemporaryDir dir;
    QLocale savedLocale;
    ruvotest::BoxRecorder boxRecorder;
};

TEST_F(ReporterTest, ErrorWithTheDefaultFileOutputIsTimeHeadMessageAndTwoLineEnds)
{
    ruvotest::StderrCapture console;
    EXPECT_TRUE(reportPing(ruvo::output::Defaults, ruvo::kLevelError));
    EXPECT_EQ(readFile(errorFile()), kBom + kErrorHeader + kHead + "Ping failed\r\n\r\n");
    EXPECT_EQ(console.text(), "");
    EXPECT_TRUE(boxRecorder.boxes.empty());
}

TEST_F(ReporterTest, ConsoleShowsTheHeadThenErrorJoinedToTheMessage)
{
    ruvotest::StderrCapture console;
    EXPECT_TRUE(reportPing(ruvo::output::Console, ruvo::kLevelError));
    EXPECT_TRUE(reportPing(ruvo::output::Console, ruvo::kLevelInfo, ReportAction::None, QStringLiteral("Trace")));
    // The error has a head and the prefix error: with no blank after it. The information has
    // neither, as its time head is off in the fixture. On the console a message ends in one line
    // end, in the file in two.
    EXPECT_EQ(console.text(), kHead + "error:Ping failed\r\n" + "Trace\r\n");
    EXPECT_FALSE(QFileInfo::exists(errorFile()));
}

TEST_F(ReporterTest, InformationGetsTheTimeHeadOnlyWhenSwitchedOn)
{
    configure(dir.path(), 1, 1, 255, true);
    EXPECT_TRUE(reportPing(ruvo::output::Defaults, ruvo::kLevelInfo, ReportAction::None, QStringLiteral("Trace")));
    // Cuts the 14 characters of the error title off and puts the other title in front, since the
    // rest of the header is the same. The entry itself lands in the Error_ file.
    const std::string infoHeader = "Log File" + kErrorHeader.substr(std::string("Error Log File").size());
    EXPECT_EQ(readFile(errorFile()), kBom + infoHeader + kHead + "Trace\r\n\r\n");
}

TEST_F(ReporterTest, MessageBoxCaptionMarksErrorsAndTheTextHasNoTrailingLineEnd)
{
    EXPECT_TRUE(reportPing(ruvo::output::MessageBox, ruvo::kLevelError));
    EXPECT_TRUE(reportPing(ruvo::output::MessageBox, ruvo::kLevelInfo, ReportAction::None, QStringLiteral("Trace")));
    ASSERT_EQ(boxRecorder.boxes.size(), 2u);
    EXPECT_EQ(boxRecorder.boxes[0].text.toStdString(), kHead + "Ping failed");
    EXPECT_EQ(boxRecorder.boxes[0].caption, QStringLiteral("Test App error"));
    // An error is marked by the caption alone; its box has no icon.
    EXPECT_EQ(boxRecorder.boxes[0].icon, ruvo::BoxIcon::None);
    EXPECT_EQ(boxRecorder.boxes[1].text, QStringLiteral("Trace"));
    EXPECT_EQ(boxRecorder.boxes[1].caption, QStringLiteral("Test App"));
    EXPECT_FALSE(QFileInfo::exists(errorFile()));
}

// One row: the flags and level of the call, the configured defaults and threshold, then which of
// the three outputs must be reached.
struct RoutingCase {
    const char* name;
    int outputs;
    int level;
    int errorOutputs;
    int infoOutputs;
    int threshold;
    bool file;
    bool console;
    bool box;
};

TEST_F(ReporterTest, OutputFlagsDefaultsAndThresholdChooseTheOutputs)
{
    // Flags of 255 select the defaults by level: an error with errorOutputs 5 = 1 + 4 reaches file
    // and box. In 8 | 16 | 1 just the 1 counts. The threshold is compared with its sign, so level
    // 256 is above 255, 0 is above -5 and -1 is above -2, and these are dropped.
    const RoutingCase cases[] = {
        { "error, defaults: file", 255, -1, 1, 0, 255, true, false, false },
        { "error, defaults with box", 255, -1, 5, 0, 255, true, false, true },
        { "information, defaults 0: nothing", 255, 0, 7, 0, 255, false, false, false },
        { "information, defaults console and box", 255, 0, 0, 6, 255, false, true, true },
        { "explicit flags beat the defaults", 7, 0, 0, 0, 255, true, true, true },
        { "explicit 0: nothing", 0, -1, 7, 7, 255, false, false, false },
        { "other bits ignored", 8 | 16 | 1, -1, 0, 0, 255, true, false, false },
        { "level above threshold dropped even with 7", 7, 256, 0, 0, 255, false, false, false },
        { "level at threshold kept", 7, 255, 0, 0, 255, true, true, true },
        { "error kept at threshold 255", 7, -1, 0, 0, 255, true, true, true },
        { "signed comparison: negative threshold drops level 0", 7, 0, 0, 0, -5, false, false, false },
        { "signed comparison: threshold below -1 drops errors", 7, -1, 0, 0, -2, false, false, false },
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        configure(caseDir.path(), c.errorOutputs, c.infoOutputs, c.threshold);
        // Recorder and capture are made anew for each row, so the box count and the console text
        // belong to this row alone.
        ruvotest::BoxRecorder boxes;
        ruvotest::StderrCapture console;

        // True also for rows where nothing is put out: a dropped message is not a failure.
        EXPECT_TRUE(reportPing(c.outputs, c.level));

        EXPECT_EQ(!ruvotest::filesIn(caseDir.path()).isEmpty(), c.file);
        EXPECT_EQ(!console.text().empty(), c.console);
        EXPECT_EQ(boxes.boxes.size(), c.box ? 1u : 0u);
    }
}

TEST_F(ReporterTest, EveryErrorThatGoesToTheFileIsEchoedWithoutItsHead)
{
    ruvotest::StderrCapture console;
    std::vector<QString> echoed;
    // The function holds a reference to echoed, so it is taken out again below before the vector
    // goes. The last report then shows that nothing more is echoed.
    ruvo::setErrorEcho([&echoed](const QString& message) { echoed.push_back(message); });
    reportPing(ruvo::output::Defaults, ruvo::kLevelError);
    reportPing(ruvo::output::File | ruvo::output::MessageBox, ruvo::kLevelError, ReportAction::None,
        QStringLiteral("Boxed too"));
    // Neither of the next two may be echoed: one is in the file but is no error, the other is an
    // error but does not go to the file.
    reportPing(ruvo::output::File, ruvo::kLevelInfo, ReportAction::None, QStringLiteral("Trace in the file"));
    reportPing(ruvo::output::Console, ruvo::kLevelError, ReportAction::None, QStringLiteral("Console only"));
    ruvo::reportText(QStringLiteral("Upgrade failed."));
    ruvo::setErrorEcho({});
    reportPing(ruvo::output::Defaults, ruvo::kLevelError, ReportAction::None, QStringLiteral("After"));
    EXPECT_EQ(echoed,
        (std::vector<QString> {
            QStringLiteral("Ping failed"), QStringLiteral("Boxed too"), QStringLiteral("Upgrade failed.")}));
}

TEST_F(ReporterTest, ReportTextStandsAHyphenZeroAndHyphenForTheSource)
{
    EXPECT_TRUE(ruvo::reportText(QStringLiteral("Upload failed")));
    EXPECT_EQ(readFile(errorFile()), kBom + kErrorHeader + "09.03.26 14:05:06:007 - 0 -\r\nUpload failed\r\n\r\n");
}

TEST_F(ReporterTest, OutputsRunInOrderFileConsoleBoxAndTheActionLast)
{
    ruvotest::StderrCapture console;
    bool boxShown = false;
    std::string fileAtBox, consoleAtBox;
    bool boxBeforeRestart = false;
    // Takes copies of the file and the console while the box is being shown. If either output ran
    // after the box, its copy would lack the message.
    ruvo::setMessageBoxFunction([&](const QString&, const QString&, ruvo::BoxIcon) {
        boxShown = true;
        fileAtBox = readFile(errorFile()).value_or("");
        consoleAtBox = console.text();
    });
    ruvo::setSystemRestartFunction([&] {
        boxBeforeRestart = boxShown;
        return true;
    });

    EXPECT_TRUE(reportPing(7, ruvo::kLevelError, ReportAction::RestartSystem));

    ASSERT_TRUE(boxShown);
    EXPECT_NE(fileAtBox.find("Ping failed"), std::string::npos);
    EXPECT_EQ(consoleAtBox, kHead + "error:Ping failed\r\n");
    EXPECT_TRUE(boxBeforeRestart);
}

struct RestartCase {
    const char* name;
    std::optional<bool> restartAccepted; // nothing: no restart function installed
    bool result;
    const char* logTail;
};

// The request is noted in the log behind the entry, without a line end, so the text about a
// refusal follows it directly. A missing restart function counts as a refusal.
TEST_F(ReporterTest, RestartActionNotesTheRequestAndFailsWhenItIsRefused)
{
    const RestartCase cases[] = {
        { "accepted", true, true, "Restart windows" },
        { "refused", false, false, "Restart windowsRestart Windows failed" },
        { "nothing installed", std::nullopt, false, "Restart windowsRestart Windows failed" },
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        configure(caseDir.path(), 1, 0);
        int requests = 0;
        // The function refers to requests, which lives for one pass, so each pass installs a new
        // function or clears the one before it.
        if (c.restartAccepted)
            ruvo::setSystemRestartFunction([&, accepted = *c.restartAccepted] {
                ++requests;
                return accepted;
            });
        else
            ruvo::setSystemRestartFunction({});

        EXPECT_EQ(reportPing(255, ruvo::kLevelError, ReportAction::RestartSystem), c.result);
        EXPECT_EQ(readFile(caseDir.path() + QStringLiteral("/Error_Test App.log")),
            kBom + kErrorHeader + kHead + "Ping failed\r\n\r\n" + c.logTail);
        EXPECT_EQ(requests, c.restartAccepted ? 1 : 0);
    }
}

TEST_F(ReporterTest, UnknownActionDoesNothing)
{
    int requests = 0;
    ruvo::setSystemRestartFunction([&] {
        ++requests;
        return true;
    });
    // The value 3 is handled like no action: the report succeeds, the file holds the entry alone
    // and the installed restart function is not called.
    EXPECT_TRUE(reportPing(1, ruvo::kLevelError, static_cast<ReportAction>(3)));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(readFile(errorFile()), kBom + kErrorHeader + kHead + "Ping failed\r\n\r\n");
}

TEST_F(ReporterTest, EndProcessActionExitsWithCodeZeroAfterTheOutputs)
{
    // This style forks without starting the program again, so the child writes into the same dir
    // that the parent reads below. exit does not destroy local or fixture objects, so the child
    // leaves the folder in place.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(reportPing(1, ruvo::kLevelError, ReportAction::EndProcess), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(errorFile()), kBom + kErrorHeader + kHead + "Ping failed\r\n\r\n");
}

TEST(MessageBoxDefault, WithoutAWindowTheBoxGoesToStandardError)
{
    // With no function installed, the built-in way of showing a box is used.
    ruvo::setMessageBoxFunction({});
    ruvotest::StderrCapture console;
    ruvo::showMessageBox(QStringLiteral("Unknown variable in IP Packet."), QStringLiteral("Test App error"),
        ruvo::BoxIcon::None);
    const std::string text = console.text();
    // Caption and text must both appear; their layout is left open.
    EXPECT_NE(text.find("Test App error"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown variable in IP Packet."), std::string::npos) << text;
}

// A fresh process: the console state must not have been touched by earlier tests.
TEST_F(ReporterTest, ConsoleThatCannotBeOpenedWarnsOnceAndTheOtherOutputsStillRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three reports with standard error closed must give two boxes. The first report warns that
    // the console cannot be opened and still writes its file entry, the second adds nothing, and
    // the third shows its own box. The child leaves through _Exit without destructors, so it
    // removes its folder itself.
    EXPECT_EXIT(
        {
            ruvotest::BoxRecorder boxes;
            ::close(STDERR_FILENO);
            reportPing(ruvo::output::Console | ruvo::output::File, ruvo::kLevelError);
            reportPing(ruvo::output::Console, ruvo::kLevelError);
            reportPing(ruvo::output::Console | ruvo::output::MessageBox, ruvo::kLevelError);
            bool ok = boxes.boxes.size() == 2
                && boxes.boxes[0].text == QStringLiteral("Unable to open output console (error 0x0009)")
                && boxes.boxes[0].caption == QStringLiteral("Test App") && boxes.boxes[0].icon == ruvo::BoxIcon::Warning
                && boxes.boxes[1].caption == QStringLiteral("Test App error");
            ok = ok && readFile(errorFile()) == kBom + kErrorHeader + kHead + "Ping failed\r\n\r\n";
            QDir(dir.path()).removeRecursively();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
