// "Export settings…" and "Import settings…" of Setbench's real window against
// virtual modules in the lab: a module's settings exported, imported on another
// module after the first one moved away, and exported again from the second one
// read the same. Files are chosen and the question answered through the
// window's replaceable functions.
#include "setbench/importsettingsform.h"
#include "windowdriver.h"
#include "windowlab.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ruvo;
using namespace ruvo::setbench;
using namespace ruvo::setbench::testing;

namespace {

const QString kSource = QStringLiteral("192.168.16.100");
const QString kTarget = QStringLiteral("192.168.16.101");
const QString kAway = QStringLiteral("192.168.16.120");

class SettingsTransferLab : public WindowLab {
protected:
    static void SetUpTestSuite()
    {
        // The source differs from the target in its name, time-out and lines 1-3 (outputs, line 2 on).
        startLab({"--ip", kSource.toStdString(), "--type", "db", "--name", "Source", "--tcp-timeout", "60", "--io-dir",
            "0xF8,0xFF,0x07", "--io-state", "0x02,0,0", "--ip", kTarget.toStdString(), "--type", "db"});
    }
    void TearDown() override
    {
        setSettingsFileFunction({});
        setImportQuestionFunction({});
    }

    // Runs one export or import from the menu and waits for its end.
    static bool transfer(WindowDriver& d, const QString& address, const QString& file, bool import)
    {
        d.setText("EIPAdress", address);
        setSettingsFileFunction([file](QWidget*, bool, const QString&) { return file; });
        QSignalSpy ended(d.window.get(), &TFormMain::settingsTransferEnded);
        d.action(import ? "MenuImportSettings" : "MenuExportSettings")->trigger();
        return ended.count() > 0 || ended.wait(20000);
    }
    static void writeFile(const QString& file, const char* text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    static QJsonObject settingsOf(const QString& file)
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return QJsonDocument::fromJson(in.readAll()).object()["settings"].toObject();
    }
};

TEST_F(SettingsTransferLab, ExportThenImportOnAnotherModuleGivesItTheSameSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WindowDriver d;
    const QString source = dir.filePath(QStringLiteral("source.json"));
    ASSERT_TRUE(transfer(d, kSource, source, false));
    ASSERT_TRUE(d.boxes.empty()) << d.boxes.front().text.toStdString();
    const QJsonObject exported = settingsOf(source);
    ASSERT_EQ(exported["name"].toString(), "Source");
    EXPECT_EQ(exported["tcpTimeout"].toInt(), 60);

    // The source module leaves its address, as a replaced module would.
    const QString away = dir.filePath(QStringLiteral("away.json"));
    writeFile(away, R"({"settings": {"ip": "192.168.16.120"}})");
    setImportQuestionFunction([](QWidget*, const QString&, const QStringList&, const QString&) { return true; });
    ASSERT_TRUE(transfer(d, kSource, away, true));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_NE(d.boxes.back().text.indexOf("The module is now at 192.168.16.120."), -1) << d.boxes.back().text.toStdString();
    EXPECT_EQ(d.text("EIPAdress"), kAway);

    // The import shows the differences and asks first; No writes nothing.
    QStringList shown;
    QString asked;
    QString statusWhileAsked;
    setImportQuestionFunction([&](QWidget*, const QString&, const QStringList& differences, const QString& question) {
        shown = differences;
        asked = question;
        statusWhileAsked = d.status();
        return false;
    });
    ASSERT_TRUE(transfer(d, kTarget, source, true));
    EXPECT_EQ(asked, QStringLiteral("Write these %1 changes to the module at 192.168.16.101?").arg(shown.size()));
    EXPECT_TRUE(shown.contains(QStringLiteral("name: \"RUVO-101\" -> \"Source\""))) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("tcpTimeout: 0 -> 60")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ioLines.2.state: false -> true")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ip: 192.168.16.101 -> 192.168.16.100")));
    EXPECT_EQ(d.boxes.size(), 1u); // no box for a No
    EXPECT_FALSE(statusWhileAsked.endsWith("...")) << "the comparison is over: " << statusWhileAsked.toStdString();

    setImportQuestionFunction([](QWidget*, const QString&, const QStringList&, const QString&) { return true; });
    ASSERT_TRUE(transfer(d, kTarget, source, true));
    ASSERT_EQ(d.boxes.size(), 2u);
    EXPECT_NE(d.boxes.back().text.indexOf(QStringLiteral("%1 settings written and confirmed.").arg(shown.size())), -1)
        << d.boxes.back().text.toStdString();
    // No step's text stays once the step is over: not beside its outcome's box, not after it.
    for (const Box& box : d.boxes)
        EXPECT_FALSE(box.status.endsWith("...")) << box.status.toStdString() << " beside " << box.text.toStdString();
    EXPECT_EQ(d.status(), "Settings imported");
    EXPECT_EQ(d.text("EIPAdress"), kSource);

    // The second module, exported where it now is, has the first one's settings.
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    ASSERT_TRUE(transfer(d, kSource, copy, false));
    EXPECT_EQ(settingsOf(copy), exported);
}

TEST_F(SettingsTransferLab, RefusedFileSendsNothing)
{
    QTemporaryDir dir;
    WindowDriver d;
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    writeFile(bad, R"({"settings": {"baudRate": 1200}})");
    const auto connections = [] {
        const std::string log = moduleLog();
        return std::count(log.begin(), log.end(), '\n');
    };
    const auto linesBefore = connections();
    d.setText("EIPAdress", kTarget);
    setSettingsFileFunction([bad](QWidget*, bool, const QString&) { return bad; });
    d.action("MenuImportSettings")->trigger();
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text, "bad.json: settings.baudRate: 1200 is not one of 4800, 9600, 19200, 38400, 57600, 115200. "
                               "Nothing was sent.");
    EXPECT_EQ(d.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(connections(), linesBefore) << moduleLog(); // no connection, nothing logged
}

TEST_F(SettingsTransferLab, ANewAddressTheModuleCannotTakeIsRefusedBeforeAnyWrite)
{
    QTemporaryDir dir;
    WindowDriver d;
    const QString file = dir.filePath(QStringLiteral("ours.json"));
    writeFile(file, R"({"settings": {"ip": "192.168.16.5", "name": "Ours"}})");
    bool asked = false;
    setImportQuestionFunction([&](QWidget*, const QString&, const QStringList&, const QString&) { return asked = true; });
    // A module is at the first address whichever test ran before.
    ASSERT_TRUE(transfer(d, kSource, file, true));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].text,
        "192.168.16.100 cannot take ours.json: 192.168.16.5 is an address of this computer (pc0)");
    EXPECT_FALSE(asked);
    const QString after = dir.filePath(QStringLiteral("after.json"));
    ASSERT_TRUE(transfer(d, kSource, after, false));
    EXPECT_NE(settingsOf(after)["name"].toString(), "Ours");
}

} // namespace
