#pragma once
// One private lab for a suite of window tests: its virtual modules, and the
// test thread moved into the computer namespace so that the window's sockets
// live there. Skipped without root.
#include "lab.h"
#include "windowdriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::setbench::testing {

class WindowLab : public ::testing::Test {
protected:
    // For SetUpTestSuite: the lab and one ruvo-module process with these options.
    static void startLab(const std::vector<std::string>& moduleArgs)
    {
        if (!lab::isRoot())
            return;
        lab_ = new lab::Lab();
        std::vector<std::string> args { "--manage-addresses" };
        args.insert(args.end(), moduleArgs.begin(), moduleArgs.end());
        ready_ = lab_->up() && lab_->startModule(args) && lab_->enterPcNamespace();
    }
    static void TearDownTestSuite()
    {
        if (!lab_)
            return;
        lab_->leavePcNamespace();
        lab_->down();
        delete lab_;
        lab_ = nullptr;
    }
    void SetUp() override
    {
        if (!lab::isRoot())
            GTEST_SKIP() << "lab tests need root (network namespaces)";
        ASSERT_TRUE(ready_) << "lab or modules did not start";
    }

    // Connects on the main port and waits for the settings and the model's read.
    static void openMain(WindowDriver& d, const QString& address)
    {
        ASSERT_TRUE(d.open(address, MainPort));
        ASSERT_EQ(d.window->statusText(), "Connected");
        ASSERT_TRUE(d.waitAnswers(2));
    }

    static std::string moduleLog() { return lab_ ? lab_->moduleLog() : std::string(); }

    static inline lab::Lab* lab_ = nullptr;
    static inline bool ready_ = false;
};

} // namespace ruvo::setbench::testing
