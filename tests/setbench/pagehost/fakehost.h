#pragma once
// A stand-in for the main window in page widget tests: a connection that
// records what is sent and closed, and a box function that records the boxes.
#include "setbench/pagehost/pagehost.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::setbench::testing {

struct RecordedBox {
    std::string text;
    std::string caption;
    PageIcon icon = PageIcon::None;
};

struct FakeHost {
    bool open = true;
    std::vector<QByteArray> sent;
    int closes = 0;
    std::vector<RecordedBox> boxes;

    PageConnection connection()
    {
        return {
            [this] { return open; },
            [this](const QByteArray& b) { sent.push_back(b); },
            [this] {
                ++closes;
                open = false;
            },
        };
    }
    PageBoxFunction boxFunction()
    {
        return [this](QWidget*, const QString& text, const QString& caption, PageIcon icon) {
            boxes.push_back({ text.toStdString(), caption.toStdString(), icon });
        };
    }
    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray out;
        for (int v : values)
            out.append(static_cast<char>(v));
        return out;
    }
};

// A page widget hosted by a FakeHost, shown, with its controls found by name.
template <class Page>
class HostedPageTest : public ::testing::Test {
protected:
    HostedPageTest()
    {
        page.setConnection(host.connection());
        page.setBoxFunction(host.boxFunction());
        page.show();
    }
    template <class T>
    T* control(const char* name)
    {
        T* c = page.template findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    FakeHost host;
    Page page;
};

} // namespace ruvo::setbench::testing
