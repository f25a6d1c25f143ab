// The settings document: what `get` writes reads back as the same settings;
// unknown keys and values out of range are refused naming the key; keys left out
// stay unset, so nothing is written for them.
#include "moduleconfig/settingsjson.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ruvo::moduleconfig;

namespace {

// Checks the settings document in both directions: settingsDocument writes a module's identity and
// settings as JSON, and parseSettingsDocument reads them back or refuses with a message that leads
// with the key where there is one. documentSettings comes before writing and reduces what a module
// reports to what its model shows. Fields are optional, so comparing whole ModuleSettings values
// also tells an unset field from one set to 0 or false. The two helpers supply full settings for a
// DB and a BOX module, and the refusals are tables of JSON and expected message run through one
// parameterized test.
ModuleSettings fullDbSettings()
{
    ModuleSettings s;
    s.name = QStringLiteral("Pump é-7");
    s.ip = Ip4 {192, 168, 16, 100};
    s.mask = Ip4 {255, 255, 255, 0};
    // 0 is a value of its own and must come back as 0, not as unset.
    s.tcpTimeout = 0;
    // The settings hold an index, while the document's key is baudRate and takes a rate from a
    // fixed list, so the round trip covers the conversion both ways.
    s.baudIndex = 5;
    s.flowControl = true;
    for (std::size_t i = 0; i < kIoLines; ++i) {
        // Indexes 0, 3, 6 and so on are inputs. The others are outputs and get a state, for
        // instance index 1 false and index 2 true. Inputs are left without one because the parser
        // refuses a state on an input line.
        s.lineInput[i] = i % 3 == 0;
        if (i % 3 != 0)
            s.lineState[i] = i % 2 == 0;
    }
    return s;
}

// Gives a BOX module its threshold and outputs and leaves the I/O lines unset, since a document
// with both ioLines and analogThreshold is refused.
ModuleSettings fullBoxSettings()
{
    ModuleSettings s;
    s.name = QStringLiteral("BOX-2");
    s.ip = Ip4 {10, 16, 0, 7};
    s.mask = Ip4 {255, 0, 0, 0};
    s.tcpTimeout = 255;
    s.baudIndex = 0;
    s.flowControl = false;
    // Tenths of a volt: 23 stands in the document as 2.3, which has no exact binary form, yet it
    // has to come back as 23.
    s.analogThreshold = 23;
    // Outputs 1 and 16 are on. The rest are set to false, which differs from unset, so they must
    // survive the trip too.
    for (std::size_t i = 0; i < kOutputs; ++i)
        s.output[i] = i == 0 || i == 15;
    return s;
}

ParsedDocument parse(const std::string& json)
{
    return parseSettingsDocument(QByteArray::fromStdString(json));
}

} // namespace

TEST(SettingsDocument, RoundTripOfEveryFieldForBothModels)
{
    // Settings have to suit the module's type, because the parser checks one against the other:
    // 0x00010002 is type 1.2, which takes ioLines, and 0x00080002 is type 8.2, which refuses them.
    const struct {
        ModuleIdentity module;
        ModuleSettings settings;
    } cases[] = {
        {{{0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}, 0x00010002, 0x01000210}, fullDbSettings()},
        {{{0x02, 0x52, 0x0A, 0x10, 0x00, 0x07}, 0x00080002, 0x0002000B}, fullBoxSettings()},
    };
    for (const auto& c : cases) {
        const QByteArray json = settingsDocument(c.module, c.settings);
        const ParsedDocument back = parseSettingsDocument(json);
        ASSERT_TRUE(back.ok()) << back.error << "\n" << json.toStdString();
        // Whole settings are compared, so a key that either the writer or the reader drops shows
        // up as a difference.
        EXPECT_EQ(back.settings, c.settings) << json.toStdString();
        EXPECT_EQ(back.mac, c.module.mac);
        EXPECT_EQ(back.type, c.module.type);
    }
}

TEST(SettingsDocument, ModulePartShowsIdentityAndVersions)
{
    // The type word holds its two numbers in its upper and lower halves, here 1 and 2. The version
    // word is read by bytes: 01 00 gives hardware 1.0, and 02 0A gives firmware 2.10, in decimal.
    const QByteArray json = settingsDocument({{0x02, 0x52, 0xC0, 0xA8, 0x10, 0x64}, 0x00010002, 0x0100020A}, {});
    const std::string text = json.toStdString();
    EXPECT_NE(text.find("\"mac\": \"02-52-C0-A8-10-64\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"type\": \"1.2\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"firmware\": \"2.10\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hardware\": \"1.0\""), std::string::npos) << text;
    // The older firmware-only version word has no hardware version.
    const std::string old = settingsDocument({{}, 0x00010002, 0x0002000A}, {}).toStdString();
    EXPECT_NE(old.find("\"hardware\": \"-.-\""), std::string::npos) << old;
}

TEST(SettingsDocument, DocumentKeepsTheShownLinesAndNoStateOfAnInput)
{
    // fullDbSettings gives inputs no state, so the loop below fills them in to resemble a module's
    // own report.
    ModuleSettings read = fullDbSettings();
    for (std::size_t i = 0; i < kIoLines; ++i)
        read.lineState[i] = true; // the module reports a state for every line
    // The states of inputs have to go before writing, or the document would be refused when read
    // back.
    const ModuleSettings full = documentSettings(read, 0x00010002);
    EXPECT_FALSE(full.lineState[0]); // line 1 is an input
    EXPECT_EQ(full.lineState[1], true);
    EXPECT_EQ(full.lineInput[18], true);
    // The reduced model shows lines 1-8 and 13-15 only.
    const ModuleSettings reduced = documentSettings(read, 0x00010000);
    for (int line = 1; line <= kIoLines; ++line) {
        const bool shown = line <= 8 || (line >= 13 && line <= 15);
        EXPECT_EQ(reduced.lineInput[static_cast<std::size_t>(line - 1)].has_value(), shown) << line;
    }
}

TEST(SettingsDocument, KeysLeftOutStayUnset)
{
    const auto doc = parse(R"({"settings": {"name": "Hall1-Pump", "tcpTimeout": 120,
        "ioLines": [{"line": 3, "input": false}, {"line": 5, "state": true}]}})");
    ASSERT_TRUE(doc.ok()) << doc.error;
    ModuleSettings expected;
    expected.name = QStringLiteral("Hall1-Pump");
    expected.tcpTimeout = 120;
    expected.lineInput[2] = false;
    expected.lineState[4] = true;
    // Comparing everything also proves that the lines not mentioned stayed unset.
    EXPECT_EQ(doc.settings, expected);
    EXPECT_FALSE(doc.mac);
    EXPECT_FALSE(doc.type);
    // An empty settings part sets nothing.
    const auto empty = parse(R"({"settings": {}})");
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ(empty.settings, ModuleSettings {});
}

TEST(SettingsDocument, ThresholdIsTakenInTenthsOfAVolt)
{
    // Volts times ten must come to a whole number: 2.5 gives 25, while 2.55 would give 25.5 and is
    // refused. Values such as 0.3 and 11.9 are not exact in binary, so the conversion has to allow
    // for rounding error. 12 is the top of the range.
    for (const auto& [json, tenths] : std::vector<std::pair<std::string, int>> {
             {"0", 0}, {"2", 20}, {"2.5", 25}, {"0.3", 3}, {"12", 120}, {"11.9", 119}}) {
        const auto doc = parse(R"({"settings": {"analogThreshold": )" + json + "}}");
        ASSERT_TRUE(doc.ok()) << json << ": " << doc.error;
        EXPECT_EQ(doc.settings.analogThreshold, tenths) << json;
    }
}

// The last value each range takes; a 16-character name is what `get` gives for a
// module whose name fills its field.
TEST(SettingsDocument, ValuesAtTheEdgesOfTheirRangesAreTaken)
{
    // The name limit counts characters, not bytes: the second name has 16 characters but takes 18
    // bytes in UTF-8. A timeout of 0 stands apart from the range 30 to 255, so 10 is refused
    // between them.
    const struct {
        const char* json;
        // Each check looks at one field. An unset optional never equals a value, so a key that was
        // silently ignored fails here too.
        std::function<bool(const ModuleSettings&)> holds;
    } cases[] = {
        {R"({"name": "Hall1-Pump-North"})", [](const auto& s) { return s.name == QStringLiteral("Hall1-Pump-North"); }},
        {"{\"name\": \"\u00C4u\u00DFere Pumpe 123\"}",
            [](const auto& s) { return s.name == QString::fromUtf8("\u00C4u\u00DFere Pumpe 123"); }},
        {R"({"mask": "255.255.255.252"})", [](const auto& s) { return s.mask == Ip4 {255, 255, 255, 252}; }},
        {R"({"mask": "255.0.0.0"})", [](const auto& s) { return s.mask == Ip4 {255, 0, 0, 0}; }},
        {R"({"ip": "223.255.255.254"})", [](const auto& s) { return s.ip == Ip4 {223, 255, 255, 254}; }},
        {R"({"tcpTimeout": 0})", [](const auto& s) { return s.tcpTimeout == 0; }},
        {R"({"tcpTimeout": 30})", [](const auto& s) { return s.tcpTimeout == 30; }},
        {R"({"tcpTimeout": 255})", [](const auto& s) { return s.tcpTimeout == 255; }},
    };
    for (const auto& c : cases) {
        const auto doc = parse(std::string(R"({"settings": )") + c.json + "}");
        ASSERT_TRUE(doc.ok()) << c.json << ": " << doc.error;
        EXPECT_TRUE(c.holds(doc.settings)) << c.json;
    }
}

// Both pointers refer to string literals, which live as long as the program, so the test framework
// can copy and keep these values freely.
struct Refusal {
    const char* json;
    const char* error; // the start of the message: the key, then why
};

// Holds no state of its own; the four suites below supply its cases, and a new refusal needs only
// another row in one of them.
class SettingsDocumentRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(SettingsDocumentRefuses, NamingTheKey)
{
    const auto doc = parse(GetParam().json);
    EXPECT_FALSE(doc.ok());
    // The expected text must stand at the very start, so a message that names the key later on
    // does not pass.
    EXPECT_EQ(doc.error.rfind(GetParam().error, 0), 0u) << doc.error;
    // In the parity case the valid name "A" comes before the unknown key, and even that must not
    // reach the result.
    EXPECT_EQ(doc.settings, ModuleSettings {}); // nothing half-taken
}

INSTANTIATE_TEST_SUITE_P(UnknownKeys, SettingsDocumentRefuses, ::testing::Values(
    Refusal {R"({"settings": {}, "comment": "x"})", "document: unknown key \"comment\""},
    Refusal {R"({"settings": {"name": "A", "parity": "even"}})", "settings: unknown key \"parity\""},
    Refusal {R"({"module": {"serial": "1"}, "settings": {}})", "module: unknown key \"serial\""},
    Refusal {R"({"settings": {"ioLines": [{"line": 1, "input": true}, {"line": 2, "dir": 1}]}})",
        "settings.ioLines[1]: unknown key \"dir\""},
    Refusal {R"({"settings": {"outputs": [{"output": 1, "state": true, "on": true}]}})",
        "settings.outputs[0]: unknown key \"on\""}));

// A value of the wrong kind can get the range message as well, as "60" in quotes does. A malformed
// address and a well-formed one that no module can take get different messages. An ioLines entry
// needs its line number but can omit input and state, whereas an outputs entry must have its
// state.
INSTANTIATE_TEST_SUITE_P(OutOfRange, SettingsDocumentRefuses, ::testing::Values(
    Refusal {R"({"settings": {"tcpTimeout": 10}})", "settings.tcpTimeout: 10 is out of range"},
    Refusal {R"({"settings": {"tcpTimeout": 256}})", "settings.tcpTimeout: 256 is out of range"},
    Refusal {R"({"settings": {"tcpTimeout": 60.5}})", "settings.tcpTimeout: 60.5 is out of range"},
    Refusal {R"({"settings": {"tcpTimeout": "60"}})", "settings.tcpTimeout: \"60\" is out of range"},
    Refusal {R"({"settings": {"baudRate": 1200}})", "settings.baudRate: 1200 is not one of"},
    Refusal {R"({"settings": {"name": "Seventeen-letters"}})", "settings.name: at most 16 characters"},
    Refusal {R"({"settings": {"name": "Pump €"}})", "settings.name: only single-byte"},
    Refusal {R"({"settings": {"name": "Pump "}})", "settings.name: ends with a space"},
    Refusal {R"({"settings": {"ip": "192.168.16"}})", "settings.ip: \"192.168.16\" is not an IPv4 address"},
    Refusal {R"({"settings": {"ip": "192.168.16.300"}})", "settings.ip: \"192.168.16.300\" is not"},
    Refusal {R"({"settings": {"ip": "0.0.0.0"}})", "settings.ip: 0.0.0.0 is not an address a module can take"},
    Refusal {R"({"settings": {"ip": "224.0.0.1"}})", "settings.ip: 224.0.0.1 is not an address"},
    Refusal {R"({"settings": {"mask": "255.0.255.0"}})", "settings.mask: \"255.0.255.0\" is not a subnet mask"},
    // A module on a /31 or /32 has no neighbour to talk to.
    Refusal {R"({"settings": {"mask": "255.255.255.254"}})", "settings.mask: \"255.255.255.254\" is not a subnet mask"},
    Refusal {R"({"settings": {"mask": "255.255.255.255"}})", "settings.mask: \"255.255.255.255\" is not a subnet mask"},
    Refusal {R"({"settings": {"mask": "254.0.0.0"}})", "settings.mask: \"254.0.0.0\" is not a subnet mask"},
    Refusal {R"({"settings": {"flowControl": 1}})", "settings.flowControl: expected true or false"},
    Refusal {R"({"settings": {"ioLines": [{"line": 20, "input": true}]}})", "settings.ioLines[0].line: 20 is out of range"},
    Refusal {R"({"settings": {"ioLines": [{"input": true}]}})", "settings.ioLines[0].line: missing"},
    Refusal {R"({"settings": {"ioLines": [{"line": 2}, {"line": 2}]}})", "settings.ioLines[1]: line 2 is listed twice"},
    Refusal {R"({"settings": {"ioLines": [{"line": 4, "input": true, "state": true}]}})",
        "settings.ioLines[0]: line 4 is an input"},
    Refusal {R"({"settings": {"analogThreshold": 12.1}})", "settings.analogThreshold: 12.1 is out of range"},
    Refusal {R"({"settings": {"analogThreshold": 2.55}})", "settings.analogThreshold: 2.55 is out of range"},
    Refusal {R"({"settings": {"analogThreshold": -0.1}})", "settings.analogThreshold: -0.1 is out of range"},
    Refusal {R"({"settings": {"outputs": [{"output": 17, "state": true}]}})", "settings.outputs[0].output: 17 is out of range"},
    Refusal {R"({"settings": {"outputs": [{"output": 3}]}})", "settings.outputs[0].state: missing"}));

// The settings part is required even though it may be empty. The type, when given, decides which
// keys fit; without one, ioLines and analogThreshold together are still refused, since they belong
// to different kinds of module.
INSTANTIATE_TEST_SUITE_P(Shape, SettingsDocumentRefuses, ::testing::Values(
    Refusal {R"({"settings": )", "not a JSON document"},
    Refusal {R"([1, 2])", "the document is not a JSON object"},
    Refusal {R"({"module": {"type": "1.2"}})", "settings: missing"},
    Refusal {R"({"module": {"mac": "02-52-C0-A8-10"}, "settings": {}})", "module.mac: \"02-52-C0-A8-10\" is not a MAC"},
    Refusal {R"({"module": {"type": "DB"}, "settings": {}})", "module.type: \"DB\" is not a module type"},
    Refusal {R"({"module": {"type": "8.2"}, "settings": {"ioLines": [{"line": 1, "input": true}]}})",
        "settings.ioLines: only DB modules have I/O lines"},
    Refusal {R"({"module": {"type": "1.2"}, "settings": {"analogThreshold": 2}})",
        "settings: only BOX modules have a threshold"},
    Refusal {R"({"settings": {"analogThreshold": 2, "ioLines": [{"line": 1, "input": true}]}})",
        "settings: ioLines (DB modules) and analogThreshold"}));

INSTANTIATE_TEST_SUITE_P(KeysGivenTwice, SettingsDocumentRefuses, ::testing::Values(
    Refusal {R"({"settings": {"name": "A", "tcpTimeout": 60, "name": "B"}})", "settings.name: given twice"},
    Refusal {R"({"settings": {"tcpTimeout": 60}, "settings": {"tcpTimeout": 90}})", "settings: given twice"},
    // The same key however it is written: escapes are resolved before keys are compared.
    Refusal {R"({"settings": {"name": "A", "na\u006de": "B"}})", "settings.name: given twice"},
    Refusal {R"({"module": {"type": "1.2", "type": "8.2"}, "settings": {}})", "module.type: given twice"},
    Refusal {R"({"settings": {"ioLines": [{"line": 1, "input": true}, {"line": 2, "state": true, "state": false}]}})",
        "settings.ioLines[1].state: given twice"},
    // Keys of different objects may be alike.
    Refusal {R"({"settings": {"outputs": [{"output": 1, "state": true}, {"output": 1, "state": true}]}})",
        "settings.outputs[1]: output 1 is listed twice"}));

TEST(SettingsDocument, LongValuesAreCutInMessagesWithTheirLength)
{
    const std::string huge(100000, 'x');
    const std::string longIp = "192.168.16." + std::string(5000, '1');
    // The long text stands in turn as a value, an unknown key, a repeated key and a MAC. The
    // length reported is that of the whole value: 11 bytes of "192.168.16." plus 5000 digits make
    // 5011.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"settings": {"name": ")" + huge + R"("}})", "100000 bytes"},
        {R"({"settings": {"ip": ")" + longIp + R"("}})", "5011 bytes"},
        {R"({"settings": {"tcpTimeout": ")" + huge + R"("}})", "100000 bytes"},
        {R"({"settings": {")" + huge + R"(": 1}})", "100000 bytes"},
        {R"({"settings": {")" + huge + R"(": 1, ")" + huge + R"(": 2}})", "100000 bytes"},
        {R"({"module": {"mac": ")" + huge + R"("}, "settings": {}})", "100000 bytes"},
    };
    for (const auto& [json, length] : cases) {
        const auto doc = parseSettingsDocument(QByteArray::fromStdString(json));
        EXPECT_FALSE(doc.ok());
        // The limit covers the whole message, key path and reason included. The failure output is
        // cut to 300 bytes so that an overlong message does not flood the log.
        EXPECT_LT(doc.error.size(), 200u) << doc.error.substr(0, 300);
        EXPECT_NE(doc.error.find(length), std::string::npos) << doc.error.substr(0, 300);
    }
    // A short value stays whole.
    EXPECT_EQ(parseSettingsDocument(R"({"settings": {"ip": "10.0.0.300"}})").error,
        "settings.ip: \"10.0.0.300\" is not an IPv4 address");
}
