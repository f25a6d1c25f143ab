#pragma once
// Reflasher's windows under test: the real set of windows on Qt's offscreen
// platform, with the boxes, the file dialog and the end of the process replaced
// by recorders, and the error log in a folder of the test's own.
#include "common/logging/reporter.h"
#include "reflasher/app/targetsettings.h"
#include "reflasher/app/windows.h"
#include "../common/qtprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ruvo::reflasher::test {

struct AskedQuestion {
    QString text;
    QString caption;
};

class WindowSet {
public:
    WindowSet()
    {
        targetSettings() = TargetSettings {};
        configureErrorLog(1, logDir.path(), kReflasherApplicationName);
        configureReporting(0, 255, false, true, kReflasherApplicationName);
        windows = std::make_unique<ReflasherWindows>();
        main().setQuestionFunction([this](const QString& text, const QString& caption) {
            questions.push_back({text, caption});
            return answer;
        });
        main().setFileChooser([this](const QString& filter, const QString&) {
            filters.push_back(filter);
            return nextFile;
        });
        main().setEndProcessFunction([this](int code) { endCodes.push_back(code); });
        // A typed address is answered from `lookupAnswers`; nothing is sent. An
        // address of `broadcastAddresses` is refused as the system refuses it.
        main().setModuleLookup([this](discovery::VRKCScanVarnokDevice& s, const std::string& address) {
            ++lookups;
            if (broadcastAddresses.count(address))
                return discovery::AddressedRequest::Broadcast;
            for (const auto& [source, items] : lookupAnswers)
                if (source == address)
                    s.receiveUDP_IPData(items, source);
            return discovery::AddressedRequest::Sent;
        });
    }
    ~WindowSet()
    {
        windows.reset();
        targetSettings() = TargetSettings {};
    }

    TFormMain& main() { return windows->main; }

    template <typename T = QWidget>
    T* control(const QWidget& window, const char* name)
    {
        auto* w = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    template <typename T = QWidget>
    T* mainControl(const char* name) { return control<T>(main(), name); }

    QString text(const char* name)
    {
        const QWidget* w = mainControl(name);
        if (auto* l = qobject_cast<const QLabel*>(w))
            return l->text();
        if (auto* e = qobject_cast<const QLineEdit*>(w))
            return e->text();
        return QStringLiteral("<no text>");
    }
    // Where the module's address is typed.
    QLineEdit* addressField() { return mainControl<QLineEdit>("EIPAdress"); }
    void click(const char* name) { QTest::mouseClick(mainControl<QAbstractButton>(name), Qt::LeftButton); }

    QStringList stateLines()
    {
        const QString all = mainControl<QPlainTextEdit>("MBootLoaderState")->toPlainText();
        return all.isEmpty() ? QStringList {} : all.split(QLatin1Char('\n'));
    }
    QColor stateBackground() { return mainControl<QPlainTextEdit>("MBootLoaderState")->palette().color(QPalette::Base); }
    int progress() { return mainControl<QProgressBar>("PBLoadingFiles")->value(); }

    // The nine buttons an upgrade disables.
    std::vector<bool> actionButtonsEnabled()
    {
        std::vector<bool> out;
        for (const char* name : {"BStart", "BScan", "BScanI2CBus", "BOpenFileBin", "BOpenFileBi2", "BOpenFileWeb",
                 "BClearBinFile", "BClearBi2File", "BClearWebFile"})
            out.push_back(mainControl(name)->isEnabled());
        return out;
    }

    QString errorLog()
    {
        QFile f(logDir.path() + QStringLiteral("/Error_Varnok - Firmware upgrader.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir logDir;
    std::unique_ptr<ReflasherWindows> windows;
    std::vector<AskedQuestion> questions;
    bool answer = false;
    QStringList filters;
    QString nextFile;
    std::vector<int> endCodes;
    // Discovery answers (source address, variable items) a typed address gets.
    std::vector<std::pair<std::string, ByteBuffer>> lookupAnswers;
    std::set<std::string> broadcastAddresses;
    std::atomic<int> lookups {0};
};

// A module as the scan devices dialog lists it.
inline discovery::VRKCVarnokDevice moduleRecord(const char* ip, std::uint16_t type)
{
    discovery::VRKCVarnokDevice d;
    d.ipAddress = ip;
    d.type = type;
    d.fwVersionText = "2.10";
    d.hwVersionText = "1.0";
    d.hwVersion = {1, 0};
    return d;
}

// An I2C device as the I2C device scan dialog lists it.
inline discovery::VRKCVarnokDevice i2cRecord(std::uint8_t address)
{
    discovery::VRKCVarnokDevice d;
    d.i2cAddress = address;
    d.fwVersionText = "1.0";
    d.hwVersionText = "2.0";
    d.hwVersion = {2, 0};
    return d;
}

// Runs the event loop until `done` holds or `ms` have passed.
inline bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

inline QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// Types `address` into the main window's address field as a person does and
// confirms it with Enter; returns once the module there answered or not.
inline bool typeAddressAndEnter(WindowSet& set, const QString& address, int ms = 5000)
{
    QLineEdit* field = set.addressField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, address);
    QTest::keyClick(field, Qt::Key_Return);
    return waitUntil([&] { return !set.main().lookingUp(); }, ms);
}

// Clicks the row whose first column starts with `first`.
inline bool clickRow(QTreeWidget* list, const QString& first)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->text(0).startsWith(first))
            continue;
        const QRect r = list->visualItemRect(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        return true;
    }
    return false;
}

} // namespace ruvo::reflasher::test
