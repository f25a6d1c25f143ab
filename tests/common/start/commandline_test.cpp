// The tools' one command-line convention: the --version and --help pre-scan
// never takes an option's value for either, and the parse takes options, words
// and unknown options in command-line order, refusing with one line.
#include "common/start/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ruvo::start;

namespace {

using Args = std::vector<std::string>;

// Feeds argument lists to the pre-scan and to the parser, and checks what comes back. In the
// pre-scan tests takesO tells which options take a value; in the parse tests a CommandLine holds
// the declarations, and its callbacks store what they get in a Program or in local variables. A
// callback turns a value down by calling refuse, and that text comes back as the refusal of the
// Parsed result. What was stored stays after a parse, so a fresh Program or a reset comes before a
// check that would otherwise see older values.
bool takesO(std::string_view arg)
{
    return arg == "-o" || arg == "--output";
}

TEST(PreScan, AValueIsNeverTakenForVersionOrHelp)
{
    EXPECT_TRUE(asksForVersion({"get", "1.2.3.4", "--version"}, takesO));
    EXPECT_FALSE(asksForVersion({"get", "1.2.3.4", "-o", "--version"}, takesO));
    EXPECT_FALSE(asksForVersion({"--output", "--version"}, takesO));
    // The first --version is the value of -o and is skipped with it; the scan goes on behind it
    // and finds the second.
    EXPECT_TRUE(asksForVersion({"-o", "--version", "--version"}, takesO));
    EXPECT_FALSE(asksForHelp({"-o", "--help"}, takesO));
    EXPECT_FALSE(asksForHelp({"-o", "-h"}, takesO));
    EXPECT_TRUE(asksForHelp({"-o", "x", "-h"}, takesO));
    EXPECT_FALSE(asksForVersion({"--output=--version"}, takesO)); // one argument, with its value
}

TEST(PreScan, NothingAfterTheEndOfOptionsAndNoValueFromNoOption)
{
    EXPECT_FALSE(asksForVersion({"info", "--", "--version"}, takesO));
    EXPECT_FALSE(asksForHelp({"info", "--", "--help"}, takesO));
    // An empty test has to be accepted and means that no option takes a value, so --help behind -x
    // is a question for the program.
    EXPECT_TRUE(asksForHelp({"-x", "--help"}, {}));
    EXPECT_TRUE(asksForVersion({"-o", "--version"}, {})); // a program whose -o takes no value
}

TEST(Refusal, OneLineAndTheHint)
{
    // The message and the hint each end with a newline. Without a hint no empty second line may
    // follow, as the bench case shows.
    EXPECT_EQ(refusalText("ruvo-fleet", "unknown option --x", "ruvo-fleet --help lists the options."),
        "ruvo-fleet: unknown option --x\nruvo-fleet --help lists the options.\n");
    EXPECT_EQ(refusalText("bench", "N must be 1 to 5, not 9"), "bench: N must be 1 to 5, not 9\n");
    EXPECT_EQ(kExitRefused, 2);
}

// A small program: -o/--output FILE, --count N (1 to 9), --fast, and words.
struct Program {
    std::string output;
    // 0 lies outside the accepted 1 to 9, so it means that no count was taken.
    int count = 0;
    bool fast = false;
    std::vector<std::string> words;
    CommandLine cl;

    // The callbacks capture this, so the ones in a copied Program would still write into the
    // original. Build each Program where it is used.
    Program()
    {
        cl.value("", "-o,--output", [this](const std::string& v) { output = v; });
        cl.value("", "--count", [this](const std::string& v) {
            // The length is checked before the digit, so "" and "10" are refused, and v[0] - '0'
            // gives a number from 1 to 9.
            if (v.size() != 1 || v[0] < '1' || v[0] > '9')
                refuse("--count: expected 1 to 9, not " + v);
            count = v[0] - '0';
        });
        cl.flag("", "--fast", [this] { fast = true; });
        // A word can be refused just like a value, which lets the order of refusals be tested
        // across both kinds.
        cl.words("", [this](const std::string& w) {
            if (w == "bad")
                refuse("not a good word: " + w);
            words.push_back(w);
        });
    }
};

TEST(Parse, TakesEachValueWhateverItLooksLike)
{
    Program p;
    // -o takes --version and --count takes 3, which leaves a and b as the words although options
    // stand between them.
    const Parsed r = p.cl.parse({"a", "-o", "--version", "--count", "3", "b", "--fast"});
    EXPECT_TRUE(r.accepted()) << r.refusal;
    EXPECT_EQ(p.output, "--version");
    EXPECT_EQ(p.count, 3);
    EXPECT_TRUE(p.fast);
    EXPECT_EQ(p.words, (Args {"a", "b"}));

    Program q;
    // An option may be given twice and the later value wins: output is "-x" first and then "". An
    // empty argument is still a value, not a missing one.
    EXPECT_TRUE(q.cl.parse({"--output", "-x", "--output", ""}).accepted());
    EXPECT_EQ(q.output, "");
    Program dash;
    EXPECT_TRUE(dash.cl.parse({"-o", "--"}).accepted());
    EXPECT_EQ(dash.output, "--");
}

TEST(Parse, HelpWinsWhereItStandsAsAnOption)
{
    Program p;
    // Two refusals stand before -h, an unknown option and a count of 0, and help is still
    // reported. The parser therefore may not give up at the first refusal without looking for help
    // behind it.
    EXPECT_TRUE(p.cl.parse({"--bogus", "--count", "0", "-h"}).help);
    Program q;
    const Parsed r = q.cl.parse({"-o", "--help"});
    EXPECT_FALSE(r.help);
    EXPECT_EQ(q.output, "--help");
}

// Several faults appear in both orders: "bad" before "--count 0" gives the word's refusal, the
// reverse gives the count's. A parser that handled all options first and the words afterwards
// would fail here. Likewise {"bad", "--count"} must refuse the word before it notices the missing
// value.
TEST(Parse, TheFirstRefusalInCommandLineOrderIsTheOne)
{
    const struct {
        Args args;
        const char* refusal;
    } cases[] = {
        {{"--bogus", "--count", "0"}, "unknown option --bogus"},
        {{"--count", "0", "--bogus"}, "--count: expected 1 to 9, not 0"},
        {{"bad", "--count", "0"}, "not a good word: bad"},
        {{"--count", "0", "bad"}, "--count: expected 1 to 9, not 0"},
        {{"--fast", "bad", "--bogus"}, "not a good word: bad"},
        {{"a", "--count"}, "--count needs a value"},
        {{"bad", "--count"}, "not a good word: bad"},
        {{"-x", "--count"}, "unknown option -x"},
        {{"-"}, ""}, // a word
        {{"-5"}, "unknown option -5"},
        {{"-ofile"}, "unknown option -ofile"},         // no joined short value
        {{"--output=file"}, "unknown option --output=file"}, // nor a joined long one, unless taken
        {{"--fast=yes"}, "unknown option --fast=yes"},
        {{"--", "a"}, "unknown option --"},
    };
    for (const auto& c : cases) {
        Program p;
        const Parsed r = p.cl.parse(c.args);
        EXPECT_FALSE(r.help);
        EXPECT_EQ(r.refusal, c.refusal) << c.args.front();
    }
}

TEST(Parse, TheProgramSaysWhatItRefusesAndWhatItTakes)
{
    Program p;
    p.cl.unknownOption("", [](const std::string& option) { return "Unknown option " + option + "."; });
    p.cl.missingValue([](const std::string& option) { return option + " needs a file name."; });
    p.cl.endOptionsAtDoubleDash();
    p.cl.takeJoinedValues();
    EXPECT_EQ(p.cl.parse({"-x"}).refusal, "Unknown option -x.");

    Program q;
    // Just the text for a missing value is replaced here, so it has to work without the other
    // settings made on p.
    q.cl.missingValue([](const std::string& option) { return option + " needs a file name."; });
    EXPECT_EQ(q.cl.parse({"a", "--output"}).refusal, "--output needs a file name.");

    Program r;
    r.cl.endOptionsAtDoubleDash();
    r.cl.takeJoinedValues();
    // "--output=" carries an empty joined value, so a is not taken for it. "--" ends the options
    // and is itself dropped; --fast and -o behind it are words, and -o does not ask for a value.
    EXPECT_TRUE(r.cl.parse({"--output=", "a", "--", "--fast", "-o"}).accepted());
    EXPECT_EQ(r.output, "");
    EXPECT_FALSE(r.fast);
    EXPECT_EQ(r.words, (Args {"a", "--fast", "-o"}));
}

TEST(Parse, CommandsHaveOptionsOfTheirOwn)
{
    std::string output;
    std::vector<std::string> words;
    bool json = false;
    CommandLine cl;
    for (const char* name : {"list", "get"}) {
        cl.addCommand(name);
        cl.words(name, [&words](const std::string& w) { words.push_back(w); });
        // The callback outlives this pass of the loop, so it carries its own copy of the name. It
        // holds cl by reference, so cl must stay in place while it is used.
        cl.unknownOption(name, [&cl, name = std::string(name)](const std::string& option) {
            return cl.takesValue(option, "") ? option + " does not go with " + name
                                             : "unknown option " + option + " for " + name;
        });
    }
    cl.flag("list", "--json", [&json] { json = true; });
    cl.value("get", "-o", [&output](const std::string& v) { output = v; });
    // The last argument puts --type in a group, "targets", while -o has none. The callback above
    // asks takesValue with the group "", so list says that -o does not go with it but calls --type
    // unknown.
    cl.value("get", "--type", [](const std::string&) {}, "targets");

    // Just the first argument is the command; "list" here is the value of -o.
    EXPECT_TRUE(cl.parse({"get", "1.2.3.4", "-o", "list"}).accepted());
    EXPECT_EQ(output, "list");
    EXPECT_EQ(words, (Args {"1.2.3.4"}));
    EXPECT_TRUE(cl.takesValue("-o"));
    EXPECT_TRUE(cl.takesValue("--type"));
    EXPECT_FALSE(cl.takesValue("--type", ""));
    EXPECT_FALSE(cl.takesValue("--json"));

    // "list -o" is refused in the same words with and without a value, so whether the command
    // knows the option is settled before a missing value is. --json takes no value, so get calls
    // it unknown although list has it.
    const struct {
        Args args;
        const char* refusal;
    } cases[] = {
        {{"list", "-o", "x"}, "-o does not go with list"},
        {{"list", "--type", "x"}, "unknown option --type for list"},
        {{"get", "a", "--json"}, "unknown option --json for get"},
        {{"get", "a", "--bogus"}, "unknown option --bogus for get"},
        {{"list", "-o"}, "-o does not go with list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cl.parse(c.args).refusal, c.refusal) << c.args[1];

    words.clear();
    EXPECT_TRUE(cl.parse({"get", "a", "list", "get"}).accepted()); // one command; the rest are words
    EXPECT_EQ(words, (Args {"a", "list", "get"}));
}

TEST(Parse, TheTestOfValuesOutlivesTheDeclarations)
{
    TakesValue test;
    {
        Program p;
        // The test is used after p is gone, so it must own what it knows about the options instead
        // of pointing into the CommandLine.
        test = p.cl.takesValueTest();
    }
    EXPECT_TRUE(test("-o"));
    EXPECT_TRUE(test("--count"));
    EXPECT_FALSE(test("--fast"));
    EXPECT_FALSE(test("a"));
}

} // namespace

TEST(Parse, ANumberOptionTakesItsRangeAndNamesItWhenRefused)
{
    int offset = -1;
    CommandLine cl;
    cl.number("", "-p,--port-offset", 0, 50000, [&offset](int n) { offset = n; });
    const struct {
        const char* value;
        int taken;            // -1: refused
    } cases[] = {
        {"0", 0}, {"50000", 50000}, {"17", 17},
        {"50001", -1}, {"-1", -1}, {"x", -1}, {"", -1}, {"1e3", -1}, {"12 ", -1},
    };
    for (const auto& c : cases) {
        // -1 is outside the range and shows that the callback did not run. Without this reset the
        // refused 50001 would still show the 17 of the case before it.
        offset = -1;
        const Parsed p = cl.parse({"--port-offset", c.value});
        EXPECT_EQ(offset, c.taken) << c.value;
        // The refusal repeats the value exactly as typed, even the space in "12 ". The whole text
        // has to be a plain number: 1e3 is refused although 1000 would be in range.
        EXPECT_EQ(p.refusal, c.taken < 0 ? std::string("--port-offset: expected 0 to 50000, not ") + c.value : "")
            << c.value;
    }
}
