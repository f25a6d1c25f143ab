// The fleet's command line: what is accepted, what is refused and why.
#include "fleet/options.h"

#include <gtest/gtest.h>

using namespace ruvo::fleet;

namespace {

// Splits at each single space, so two spaces in a row would yield an empty word and no argument
// can itself contain a space. A trailing space adds nothing, and an empty text gives no words.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(' ', start);
        // For the last word `end` is npos; the length is then far too large and substr cuts it at
        // the end of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

TEST(FleetOptions, AcceptsAFullCommandLine)
{
    // The string pieces are joined by the compiler, so each one but the last must end with a space
    // or two options would merge into one word. The program's name is not among the words: the
    // first one is already an address.
    const auto r = parseFleetOptions(words("192.168.16.100 10.16.0.7 192.168.16.100 --targets list.txt --bin fw.bin "
                                           "--web site.web --bi2 dev.bi2 --i2c-address 0x50 --type 1.2 --name RUVO-1* "
                                           "--parallel 100 --report out.json --dry-run --force --allow-downgrade --allow-empty-web --plain "
                                           "--canary 2 --max-failed 5%"));
    // The assertion has to come first, since dereferencing an empty optional below would be
    // undefined behaviour; on failure it prints the parser's reason.
    ASSERT_TRUE(r.options) << r.error;
    const FleetOptions& o = *r.options;
    EXPECT_EQ(o.addresses, (std::vector<std::string> {"192.168.16.100", "10.16.0.7"})); // repeats dropped
    EXPECT_EQ(o.targetFile, "list.txt");
    EXPECT_EQ(o.binPath, "fw.bin");
    EXPECT_EQ(o.webPath, "site.web");
    EXPECT_EQ(o.bi2Path, "dev.bi2");
    EXPECT_EQ(o.i2cAddress, 0x50);
    // The T.S form puts T into the upper 16 bits and S into the lower 16, so 1.2 becomes
    // 0x00010002.
    EXPECT_EQ(o.type, 0x00010002u);
    EXPECT_EQ(o.namePattern, "RUVO-1*");
    EXPECT_EQ(o.parallel, 100);
    EXPECT_EQ(o.reportPath, "out.json");
    EXPECT_TRUE(o.dryRun && o.force && o.allowDowngrade && o.allowEmptyWeb);
    EXPECT_EQ(o.output, OutputMode::Plain);
    EXPECT_EQ(o.canaries, 2);
    // The budget keeps both the number and the text as typed; the halt message of the rollout
    // quotes the option in the form the user gave it.
    EXPECT_EQ(o.maxFailed.percent, 5.0);
    EXPECT_EQ(o.maxFailed.text, "5%");
}

TEST(FleetOptions, Defaults)
{
    const auto r = parseFleetOptions(words("--scan --web site.web"));
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->parallel, 16);
    // -1 stands for no I2C address given; it cannot collide with a real one, as only 8 to 119 are
    // accepted.
    EXPECT_EQ(r.options->i2cAddress, -1);
    EXPECT_FALSE(r.options->dryRun || r.options->force || r.options->allowDowngrade || r.options->allowEmptyWeb);
    EXPECT_EQ(r.options->output, OutputMode::Auto);
    EXPECT_EQ(r.options->canaries, 0);
    EXPECT_FALSE(r.options->maxFailed.limited());
}

// `name` becomes part of the test's name, so it must be unique in the list and hold only letters,
// digits or underscores.
struct Refusal {
    const char* name;
    const char* line;
    const char* error;
};

class FleetOptionsRefused : public ::testing::TestWithParam<Refusal> { };

// The message is compared as a whole, so a changed wording in the parser must be changed in the
// table too.
TEST_P(FleetOptionsRefused, SaysWhy)
{
    const auto r = parseFleetOptions(words(GetParam().line));
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.error, GetParam().error);
}

// Each line has a single fault, so the expected message cannot be hidden by another refusal: the
// lone --i2c-address 80 is in range and fails only for want of --bi2. The limits are tried one
// step outside, 7 below 8 and 0x78 (120) above 119. Messages repeat the value as typed, so 0x78
// stays in hexadecimal. A percentage over 100 gets the same message as a text that is no number.
INSTANTIATE_TEST_SUITE_P(Cases, FleetOptionsRefused,
    ::testing::Values(Refusal {"NoImage", "192.168.16.100", "no image: give --bin, --web and/or --bi2"},
        Refusal {"NoTarget", "--bin fw.bin", "no target: give addresses, --targets FILE or --scan"},
        Refusal {"Bi2WithoutAddress", "--scan --bi2 dev.bi2", "--bi2 and --i2c-address go together"},
        Refusal {"AddressWithoutBi2", "--scan --bin a.bin --i2c-address 80", "--bi2 and --i2c-address go together"},
        Refusal {"I2CAddressTooLow", "--scan --bi2 d.bi2 --i2c-address 7",
            "--i2c-address: expected 8 to 119 (0x08 to 0x77), not 7"},
        Refusal {"I2CAddressTooHigh", "--scan --bi2 d.bi2 --i2c-address 0x78",
            "--i2c-address: expected 8 to 119 (0x08 to 0x77), not 0x78"},
        Refusal {"BadAddress", "192.168.16.256 --bin a.bin", "not an IPv4 address: 192.168.16.256"},
        Refusal {"ShortAddress", "192.168.16 --bin a.bin", "not an IPv4 address: 192.168.16"},
        Refusal {"UnknownOption", "--scan --bin a.bin --fast", "unknown option --fast"},
        Refusal {"MissingValue", "--scan --bin", "--bin needs a value"},
        Refusal {"ParallelZero", "--scan --bin a.bin --parallel 0", "--parallel: expected 1 to 1000, not 0"},
        Refusal {"ParallelText", "--scan --bin a.bin --parallel many", "--parallel: expected 1 to 1000, not many"},
        Refusal {"BadType", "--scan --bin a.bin --type box", "--type: expected T.S (1.2) or 0xTTTTSSSS, not box"},
        Refusal {"AdapterWithoutScan", "192.168.16.100 --bin a.bin --adapter 192.168.16.5",
            "--adapter only goes with --scan"},
        Refusal {"BadAdapter", "--scan --bin a.bin --adapter pc0", "--adapter: not a local IPv4 address: pc0"},
        Refusal {"CanaryZero", "--scan --bin a.bin --canary 0", "--canary: expected a number of modules from 1, not 0"},
        Refusal {"MaxFailedText", "--scan --bin a.bin --max-failed few",
            "--max-failed: expected a number of modules (3) or a percentage of the targets (5%), not few"},
        Refusal {"MaxFailedOverAHundredPercent", "--scan --bin a.bin --max-failed 120%",
            "--max-failed: expected a number of modules (3) or a percentage of the targets (5%), not 120%"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FleetOptions, HelpNeedsNothingElse)
{
    // Without --help this command line would be refused for having neither an image nor a target,
    // so help has to bypass those checks.
    const auto r = parseFleetOptions({"--help"});
    ASSERT_TRUE(r.options);
    EXPECT_TRUE(r.options->help);
}

} // namespace
