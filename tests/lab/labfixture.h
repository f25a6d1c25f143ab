#pragma once
// GoogleTest fixtures with a private lab per test or per suite: skipped without
// root, torn down after every test (or the suite's last), also after a failure.
#include "lab.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::lab {

class LabFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!isRoot())
            GTEST_SKIP() << "lab tests need root (network namespaces)";
        ASSERT_TRUE(lab_.up());
    }
    void TearDown() override { lab_.down(); }

    bool startModule(const std::vector<std::string>& args) { return lab_.startModule(args); }
    std::string moduleLog() const { return lab_.moduleLog(); }
    CommandResult runInPc(const std::vector<std::string>& argv) const { return lab_.runInPc(argv); }
    bool enterPcNamespace() { return lab_.enterPcNamespace(); }
    void leavePcNamespace() { lab_.leavePcNamespace(); }

    Lab lab_;
};

// One private lab for a whole suite and a folder of its own for the suite's
// files: SetUpTestSuite calls startSuiteLab, the lab goes after the last test.
// Tests are skipped without root.
class SuiteLabFixture : public ::testing::Test {
protected:
    // The lab with one ruvo-module process of these options; `folder` names the suite's files.
    static bool startSuiteLab(const std::string& folder, const std::vector<std::string>& moduleArgs)
    {
        if (!isRoot())
            return false;
        dir_ = std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "home");
        lab_ = new Lab();
        ready_ = lab_->up() && lab_->startModule(moduleArgs);
        return ready_;
    }
    static void TearDownTestSuite()
    {
        if (!lab_)
            return;
        lab_->leavePcNamespace();
        lab_->down();
        delete lab_;
        lab_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void SetUp() override
    {
        if (!isRoot())
            GTEST_SKIP() << "lab tests need root (network namespaces)";
        ASSERT_TRUE(ready_) << "lab or modules did not start";
    }

    static std::string path(const std::string& name) { return (dir_ / name).string(); }

    static inline Lab* lab_ = nullptr;
    static inline bool ready_ = false;
    static inline std::filesystem::path dir_;
};

} // namespace ruvo::lab
