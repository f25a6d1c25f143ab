#pragma once
// A GoogleTest fixture with a private lab per test: skipped without root, torn
// down after every test, also after a failure.
#include "lab.h"

#include <gtest/gtest.h>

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

} // namespace ruvo::lab
