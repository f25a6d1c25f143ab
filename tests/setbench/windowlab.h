#pragma once
// One private lab for a suite of window tests: its virtual modules, and the
// test thread moved into the computer namespace so that the window's sockets
// live there. Skipped without root.
#include "labfixture.h"
#include "windowdriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::setbench::testing {

class WindowLab : public lab::SuiteLabFixture {
protected:
    // For SetUpTestSuite: the lab and one ruvo-module process with these options.
    static void startLab(const std::vector<std::string>& moduleArgs)
    {
        std::vector<std::string> args { "--manage-addresses" };
        args.insert(args.end(), moduleArgs.begin(), moduleArgs.end());
        if (startSuiteLab("ruvo-window-lab", args))
            ready_ = lab_->enterPcNamespace();
    }

    // Connects on the main port and waits for the settings and the model's read.
    static void openMain(WindowDriver& d, const QString& address)
    {
        ASSERT_TRUE(d.open(address, MainPort));
        ASSERT_EQ(d.window->statusText(), "Connected");
        ASSERT_TRUE(d.waitAnswers(2));
    }

    static std::string moduleLog() { return lab_ ? lab_->moduleLog() : std::string(); }
};

} // namespace ruvo::setbench::testing
