// The IP address change dialog with its real scanner, inside the lab's computer
// namespace, against virtual modules: the dialog moves a module with one
// adapter and with two, and the rescan shows it at its new address.
#include "../discoverylab.h"
#include "../testsupport.h"
#include "dialogdriver.h"

using namespace ruvo;
using namespace ruvo::discovery;
using namespace ruvo::discovery::testing;

namespace {

class ChangeIPDialogLab : public DiscoveryLab {
protected:
    // The dialog is made only once this thread is inside the lab.
    void makeDialog()
    {
        dialog = std::make_unique<TFormChangeIPAdd>();
        dialog->scanner().setReportSink(scannerReports.sink());
        dialog->setReportSink(formReports.sink());
        dialog->setQuestionFunction([this](QWidget*, const QString& text, const QString&) {
            questions.push_back(text.toStdString());
            return answerYes;
        });
        dialog->setMessageFunction(
            [this](QWidget*, const QString& text, const QString&) { boxes.push_back(text.toStdString()); });
        driver = std::make_unique<ChangeIPDialogDriver>(*dialog);
    }

    // The errors, apart from the line that names the presence check once per process (in the log only).
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto* rec : { &scannerReports, &formReports })
            for (const auto& r : rec->reports)
                if (r.level == -1 && r.message.rfind("Presence check: ", 0) != 0)
                    out.push_back(r.message);
        return out;
    }

    ReportRecorder scannerReports;
    ReportRecorder formReports;
    std::vector<std::string> questions;
    std::vector<std::string> boxes;
    bool answerYes = false;
    std::unique_ptr<TFormChangeIPAdd> dialog;
    std::unique_ptr<ChangeIPDialogDriver> driver;
};

} // namespace

TEST_F(ChangeIPDialogLab, OneAdapterMovesTheModuleAndTheRescanShowsIt)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100", "--ip", "192.168.16.101" }));
    ASSERT_EQ(runInPc({ "ip", "link", "set", "pc1", "down" }).exitCode, 0);
    ASSERT_TRUE(enterComputer());
    makeDialog();

    ASSERT_TRUE(driver->showAndWait());
    EXPECT_EQ(driver->column(driver->modules(), 0), (QStringList { "02-52-C0-A8-10-64", "02-52-C0-A8-10-65" }));
    driver->clickRow(driver->modules(), "02-52-C0-A8-10-64");
    ASSERT_EQ(dialog->step(), 3) << "one adapter: no adapter step";
    EXPECT_EQ(driver->column(driver->adapters(), 1), (QStringList { "192.168.16.5" }));
    EXPECT_EQ(driver->edits(), (QStringList { "192", "168", "16", "?" }));

    // The other module answers the discovery at its address: refused, nothing sent.
    driver->typeLastNumber("101");
    driver->clickChange();
    EXPECT_EQ(boxes, (std::vector<std::string> {
                         "The address was not changed: another module answers at 192.168.16.101: 02-52-C0-A8-10-65." }));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(dialog->step(), 3);
    EXPECT_EQ(moduleLog().find("->"), std::string::npos) << moduleLog();

    // A free address: no question, the module moves, the list shows it there.
    questions.clear();
    driver->typeLastNumber("77");
    driver->clickChange();
    EXPECT_TRUE(questions.empty());
    EXPECT_NE(moduleLog().find("192.168.16.100 -> 192.168.16.77 mask 255.255.255.0"), std::string::npos)
        << moduleLog();
    EXPECT_EQ(dialog->step(), 1);
    ASSERT_TRUE(driver->waitForScan());
    EXPECT_EQ(driver->column(driver->modules(), 0), (QStringList { "02-52-C0-A8-10-64", "02-52-C0-A8-10-65" }));
    EXPECT_EQ(driver->column(driver->modules(), 1), (QStringList { "192.168.16.77", "192.168.16.101" }));
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ChangeIPDialogLab, TwoAdaptersLetTheModuleJoinTheOtherNetwork)
{
    ASSERT_TRUE(startModules({ "--ip", "192.168.16.100" }));
    ASSERT_TRUE(enterComputer());
    makeDialog();

    ASSERT_TRUE(driver->showAndWait());
    driver->clickRow(driver->modules(), "02-52-C0-A8-10-64");
    ASSERT_EQ(dialog->step(), 2);
    EXPECT_EQ(driver->column(driver->adapters(), 0), (QStringList { "pc0", "pc1" }));

    // A bad last number: the module stays where it is and so does the dialog.
    driver->clickRow(driver->adapters(), "pc1");
    ASSERT_EQ(dialog->step(), 3);
    EXPECT_EQ(driver->edits(), (QStringList { "10", "16", "0", "?" }));
    driver->typeLastNumber("300");
    driver->clickChange();
    // Exactly these two errors; the ping of the bad text only leaves traces.
    EXPECT_EQ(errors(), (std::vector<std::string> { "IP Address bad format : 10.16.0.300", "changeIPAdd failed" }));
    EXPECT_EQ(boxes, (std::vector<std::string> { "IP Address bad format : 10.16.0.300" }));
    EXPECT_EQ(dialog->step(), 3);
    EXPECT_TRUE(driver->changeButton()->isEnabled());

    driver->typeLastNumber("77");
    driver->clickChange();
    EXPECT_NE(moduleLog().find("192.168.16.100 -> 10.16.0.77 mask 255.0.0.0"), std::string::npos) << moduleLog();
    EXPECT_EQ(dialog->step(), 1);
    ASSERT_TRUE(driver->waitForScan());
    EXPECT_EQ(driver->column(driver->modules(), 1), (QStringList { "10.16.0.77" }));
}
