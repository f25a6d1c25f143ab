/*
 * Sorts arguments into Qt's and the program's by looking each name up in three tables, one for
 * each way an option can carry its value. splitQtOptions asks the program first and the tables
 * second, and passes every argument on unchanged, dashes included. choosesPlatform reads the Qt
 * half by the same name rules.
 */
#include "common/start/qtoptions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ruvo {

namespace {

// Qt takes each of these with one or two leading dashes.
constexpr std::array<std::string_view, 12> kWithValue {"style", "stylesheet", "platform", "platformpluginpath",
    "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry"};
constexpr std::array<std::string_view, 2> kFlags {"widgetcount", "reverse"};
// Only in the NAME=VALUE form.
constexpr std::array<std::string_view, 5> kJoined {"style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"};

// The option's name without its dashes, or empty when it does not start with one.
std::string_view nameOf(std::string_view arg)
{
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    return arg;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

SplitArguments splitQtOptions(const std::vector<std::string>& args,
    const std::function<bool(const std::string&)>& takesOwnValue)
{
    SplitArguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Such an option and its value move together: with --title taking a value, the -reverse in
        // "--title -reverse" stays with the program. Standing last, the option goes alone.
        if (takesOwnValue && takesOwnValue(arg)) {
            out.own.push_back(arg);
            if (i + 1 < args.size())
                out.own.push_back(args[++i]);
            continue;
        }
        const std::string_view name = nameOf(arg);
        const auto equals = name.find('=');
        // "--style=fusion" is looked up as "style" and goes to Qt as one argument; "-platform=xcb"
        // matches no table and stays with the program.
        if (equals != std::string_view::npos && among(kJoined, name.substr(0, equals))) {
            out.qt.push_back(arg);
        } else if (among(kFlags, name)) {
            out.qt.push_back(arg);
        } else if (among(kWithValue, name) && i + 1 < args.size()) {
            out.qt.push_back(arg);
            out.qt.push_back(args[++i]);
        } else {
            // Also reached by a Qt value option that stands last, with no value to go with it.
            out.own.push_back(arg);
        }
    }
    return out;
}

bool choosesPlatform(const std::vector<std::string>& qtOptions)
{
    for (std::size_t i = 0; i < qtOptions.size(); ++i) {
        const std::string_view name = nameOf(qtOptions[i]);
        if (!among(kWithValue, name))
            continue;
        if (name == "platform")
            return true;
        // Without this step the value in "-qwindowtitle -platform" would count as a choice of
        // platform.
        ++i; // its value
    }
    return false;
}

} // namespace ruvo
