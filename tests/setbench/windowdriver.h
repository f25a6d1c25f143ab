#pragma once
// Drives Setbench's main window in tests: finds controls by their names,
// answers its message and question boxes from a script, records the frames it
// sends and the neighbour-table commands it would start (none is started).
#include "common/network/arpreset.h"
#include "setbench/dialogs.h"
#include "setbench/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace ruvo::setbench::testing {

struct Box {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::None;
    bool question = false;
    QString status; // what the status bar read while the box was shown
};

class WindowDriver {
public:
    explicit WindowDriver(SetbenchSettings settings = {})
    {
        setMessageFunction([this](QWidget*, const QString& text, const QString& caption, BoxIcon icon) {
            boxes.push_back({ text, caption, icon, false, status() });
        });
        setQuestionFunction([this](QWidget*, const QString& text, const QString& caption) {
            boxes.push_back({ text, caption, BoxIcon::Warning, true, status() });
            const bool yes = !answers.empty() && answers.front();
            if (!answers.empty())
                answers.pop_front();
            return yes;
        });
        ruvo::setProcessLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back(QStringList { program } + arguments);
            return true;
        });
        window = std::make_unique<TFormMain>(std::move(settings));
        QObject::connect(window.get(), &TFormMain::sent, [this](const QByteArray& b) {
            sent.emplace_back(b.begin(), b.end());
        });
        window->show();
    }
    ~WindowDriver()
    {
        window.reset();
        setMessageFunction({});
        setQuestionFunction({});
        ruvo::setProcessLauncher({});
    }

    template <typename T = QWidget> T* get(const char* name) const
    {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            ADD_FAILURE() << "no control " << name;
        return w;
    }
    QAction* action(const char* name) const { return get<QAction>(name); }
    void click(const char* name) const { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    void setText(const char* name, const QString& text) const { get<QLineEdit>(name)->setText(text); }
    QString text(const char* name) const
    {
        if (auto* l = window->findChild<QLabel*>(QString::fromLatin1(name)))
            return l->text();
        return get<QLineEdit>(name)->text();
    }
    bool visible(const char* name) const { return !get(name)->isHidden(); }
    QString status() const { return window ? window->statusText() : QString(); }
    bool enabled(const char* name) const { return get(name)->isEnabled(); }

    // Opens with the address text and port entry given, as the "Open" button does,
    // and waits until the connection is up or has failed.
    bool open(const QString& address, int entry, int waitMs = 8000)
    {
        setText("EIPAdress", address);
        get<QComboBox>("CBPort")->setCurrentIndex(entry);
        QSignalSpy settled(window.get(), &TFormMain::connectionSettled);
        click("BOpen");
        return settled.count() > 0 || settled.wait(waitMs);
    }
    // Waits for the next `count` variable answers to be shown.
    bool waitAnswers(int count, int waitMs = 3000)
    {
        QSignalSpy shown(window.get(), &TFormMain::answerShown);
        while (shown.count() < count)
            if (!shown.wait(waitMs))
                return false;
        return true;
    }
    bool close()
    {
        QSignalSpy settled(window.get(), &TFormMain::connectionSettled);
        click("BClose");
        return settled.count() > 0 || settled.wait(3000);
    }

    std::unique_ptr<TFormMain> window;
    std::vector<ByteBuffer> sent;
    std::vector<Box> boxes;
    std::deque<bool> answers; // replies to the Yes/No questions, in order
    std::vector<QStringList> launched;
};

} // namespace ruvo::setbench::testing
