// Qt's standard options picked out of a program's arguments.
#include "common/start/qtoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* name;
    Args args;
    Args qt;
    Args own;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class QtOptionSplit : public ::testing::TestWithParam<SplitCase> { };

// The upgrader's own options that take a value, as a program passes them in.
bool takesValue(const std::string& arg) { return arg == "-IP" || arg == "-B" || arg == "-W"; }

TEST_P(QtOptionSplit, KeepsOrderAndValues)
{
    const SplitCase& c = GetParam();
    const ruvo::SplitArguments split = ruvo::splitQtOptions(c.args, takesValue);
    EXPECT_EQ(split.qt, c.qt);
    EXPECT_EQ(split.own, c.own);
}

INSTANTIATE_TEST_SUITE_P(Arguments, QtOptionSplit,
    ::testing::Values(SplitCase {"Nothing", {}, {}, {}},
        SplitCase {"OwnOnly", {"-IP", "10.0.0.5", "-B", "fw.bin"}, {}, {"-IP", "10.0.0.5", "-B", "fw.bin"}},
        SplitCase {"StyleWithValue", {"-style", "Fusion", "-IP", "10.0.0.5"}, {"-style", "Fusion"},
            {"-IP", "10.0.0.5"}},
        SplitCase {"JoinedAndDoubleDash", {"-style=Fusion", "--platform", "offscreen", "-reverse"},
            {"-style=Fusion", "--platform", "offscreen", "-reverse"}, {}},
        SplitCase {"EveryValueOption",
            {"-stylesheet", "a.qss", "-platformpluginpath", "/p", "-platformtheme", "gtk3", "-plugin", "x",
                "-qwindowgeometry", "640x480", "-qwindowicon", "i.png", "-qwindowtitle", "T", "-session", "s",
                "-display", ":1", "-geometry", "1x1"},
            {"-stylesheet", "a.qss", "-platformpluginpath", "/p", "-platformtheme", "gtk3", "-plugin", "x",
                "-qwindowgeometry", "640x480", "-qwindowicon", "i.png", "-qwindowtitle", "T", "-session", "s",
                "-display", ":1", "-geometry", "1x1"},
            {}},
        // A value of the program's own option is never taken for a Qt option, and back.
        SplitCase {"OwnValueThatLooksLikeQt", {"-W", "-style", "-IP", "1.2.3.4"}, {}, {"-W", "-style", "-IP", "1.2.3.4"}},
        SplitCase {"QtValueThatLooksLikeOwn", {"-qwindowtitle", "-IP"}, {"-qwindowtitle", "-IP"}, {}},
        // A value option at the end has nothing to take: the program's parser sees it.
        SplitCase {"ValueOptionLast", {"-style"}, {}, {"-style"}},
        SplitCase {"UnknownStaysOwn", {"-stylex", "--verbose", "-widgetcount"}, {"-widgetcount"},
            {"-stylex", "--verbose"}}),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

TEST(QtOptions, APlatformIsChosenOnlyByThePlatformOption)
{
    EXPECT_TRUE(ruvo::choosesPlatform({"-platform", "offscreen"}));
    EXPECT_TRUE(ruvo::choosesPlatform({"-style", "Fusion", "--platform", "xcb"}));
    EXPECT_FALSE(ruvo::choosesPlatform({"-qwindowtitle", "-platform"})); // a title, not the option
    EXPECT_FALSE(ruvo::choosesPlatform({"-platformtheme", "gtk3"}));
    EXPECT_FALSE(ruvo::choosesPlatform({}));
}

} // namespace
