/*
 * Turns module settings into an indented JSON document and reads such a document back. On the way
 * out, documentSettings drops the values a document must not hold and settingsDocument writes the
 * rest; it does no filtering itself, so the first has to run before the second for the text to be
 * accepted again. On the way in, parseSettingsDocument checks the raw text, then the "module"
 * part, then "settings", and last whether the two fit together. One Checker goes through these
 * steps and holds the first refusal, which becomes the document's error. Settings are optionals
 * throughout: an empty one means the key is absent.
 */
#include "moduleconfig/settingsjson.h"

#include "common/core/text.h"
#include "common/network/iptext.h"
#include "moduleconfig/jsonkeys.h"
#include "targets/targets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <set>

namespace ruvo::moduleconfig {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The threshold is held as a count of tenths of a volt, so position 33 is written as 3.3;
// parseSettings multiplies by ten to get the position back.
QJsonValue thresholdValue(int position)
{
    return QJsonValue(position / 10.0);
}

// QJsonDocument takes only an array or object at the top, so the value is wrapped in an array of
// one and the brackets are cut off again: [true] becomes true. Strings get their quotes and
// escapes this way too, which is why keys also pass through here.
QByteArray compact(const QJsonValue& v)
{
    QJsonArray one;
    one.append(v);
    const QByteArray text = QJsonDocument(one).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// An array element on one line, with a space after each colon and comma.
QByteArray oneLine(const QJsonValue& v)
{
    if (!v.isObject())
        return compact(v);
    const QJsonObject o = v.toObject();
    // The number that names the element first ("line", "output"), then the rest in order.
    QStringList keys = o.keys();
    // QJsonObject hands out its keys sorted, so a line comes as input, line, state. The partition
    // moves "line" to the front and, being stable, keeps the others in order: line, input, state.
    std::stable_partition(keys.begin(), keys.end(),
        [](const QString& k) { return k == QLatin1String("line") || k == QLatin1String("output"); });
    QByteArray out = "{";
    // A size of 1 means that only the opening brace is there, so no comma goes before the first
    // key.
    for (const QString& k : keys)
        out += (out.size() > 1 ? ", " : "") + compact(k) + ": " + compact(o[k]);
    return out + "}";
}

// Indented objects, but each element of an array on one line, so a file of 19
// I/O lines stays short and each line's change is one line in a diff.
QByteArray indented(const QJsonObject& object, int depth)
{
    // Members sit one level deeper than the object's own braces: at depth 0 they get 4 spaces,
    // while the closing brace gets none.
    const QByteArray pad(4 * (depth + 1), ' ');
    QByteArray out = "{\n";
    for (auto it = object.begin(); it != object.end(); ++it) {
        out += pad + compact(it.key()) + ": ";
        if (it.value().isObject()) {
            out += indented(it.value().toObject(), depth + 1);
        } else if (it.value().isArray()) {
            out += "[\n";
            const QJsonArray array = it.value().toArray();
            for (qsizetype i = 0; i < array.size(); ++i)
                out += pad + "    " + oneLine(array[i]) + (i + 1 < array.size() ? ",\n" : "\n");
            out += pad + "]";
        } else {
            out += compact(it.value());
        }
        // JSON allows no comma after the last member, hence the look at the next iterator.
        out += std::next(it) != object.end() ? ",\n" : "\n";
    }
    return out + QByteArray(4 * depth, ' ') + "}";
}

} // namespace

// Works on a copy and only ever clears values. The result suits parseSettingsDocument, which
// refuses a state on a line that is an input.
ModuleSettings documentSettings(const ModuleSettings& read, std::uint32_t type)
{
    ModuleSettings out = read;
    for (int line = 1; line <= kIoLines; ++line) {
        const std::size_t i = static_cast<std::size_t>(line - 1);
        // lineShown takes the line number counted from 1, the arrays an index counted from 0.
        if (!lineShown(type, line)) {
            out.lineInput[i].reset();
            out.lineState[i].reset();
        } else if (out.lineInput[i].value_or(false)) {
            // Only a line known to be an input loses its state; with an unknown direction
            // value_or(false) keeps it.
            out.lineState[i].reset();
        }
    }
    return out;
}

// The order of the assignments below has no effect on the text, because QJsonObject sorts its
// keys. Each setting without a value leaves its key out rather than writing null, which the parser
// would refuse.
QByteArray settingsDocument(const ModuleIdentity& module, const ModuleSettings& s)
{
    QJsonObject identity;
    identity["mac"] = q(macLabel(module.mac));
    identity["type"] = q(typeLabel(module.type));
    identity["firmware"] = q(firmwareLabel(module.versions));
    identity["hardware"] = q(hardwareLabel(module.versions));

    QJsonObject settings;
    if (s.name)
        settings["name"] = *s.name;
    if (s.ip)
        settings["ip"] = q(ipLabel(*s.ip));
    if (s.mask)
        settings["mask"] = q(ipLabel(*s.mask));
    if (s.tcpTimeout)
        settings["tcpTimeout"] = *s.tcpTimeout;
    // The document holds the rate itself, not the module's index. An index that has no rate leaves
    // the key out.
    if (s.baudIndex) {
        if (const auto rate = baudRateOfIndex(*s.baudIndex))
            settings["baudRate"] = *rate;
    }
    if (s.flowControl)
        settings["flowControl"] = *s.flowControl;
    QJsonArray lines;
    for (std::size_t i = 0; i < kIoLines; ++i) {
        // Lines without any value are skipped, so an element's place in the array says nothing
        // about its line; the "line" number, counted from 1, does.
        if (!s.lineInput[i] && !s.lineState[i])
            continue;
        QJsonObject line;
        line["line"] = static_cast<int>(i + 1);
        if (s.lineInput[i])
            line["input"] = *s.lineInput[i];
        if (s.lineState[i])
            line["state"] = *s.lineState[i];
        lines.append(line);
    }
    if (!lines.isEmpty())
        settings["ioLines"] = lines;
    if (s.analogThreshold)
        settings["analogThreshold"] = thresholdValue(*s.analogThreshold);
    QJsonArray outputs;
    for (std::size_t i = 0; i < kOutputs; ++i) {
        if (!s.output[i])
            continue;
        QJsonObject output;
        output["output"] = static_cast<int>(i + 1);
        output["state"] = *s.output[i];
        outputs.append(output);
    }
    if (!outputs.isEmpty())
        settings["outputs"] = outputs;

    QJsonObject root;
    root["module"] = identity;
    root["settings"] = settings;
    return indented(root, 0) + "\n";
}

namespace {

// A whole number in [low, high], or nothing.
std::optional<long long> wholeNumber(const QJsonValue& v, long long low, long long high)
{
    // JSON has a single number type, which Qt reports as a double, so wholeness needs a test of
    // its own: 30.0 passes, 30.5 does not.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast, since converting a double that does not fit into a long
    // long is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high))
        return std::nullopt;
    return static_cast<long long>(d);
}

// Describes a refused value for the error text. Callers use it for keys that are present, so what
// is left after the scalar kinds is an array or an object.
std::string valueShown(const QJsonValue& v)
{
    if (v.isString())
        return std::string("\"").append(shownValue(v.toString().toStdString())).append("\"");
    if (v.isDouble())
        return compact(v).toStdString();
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    if (v.isNull())
        return "null";
    return v.isArray() ? "an array" : "an object";
}

// Collects the first refusal; every check after it is skipped.
class Checker {
public:
    bool failed() const { return !error.empty(); }
    // Keeps the first message and ignores later ones. It returns false in either case, so a check
    // can end with "return refuse(...)".
    bool refuse(const std::string& key, const std::string& why)
    {
        if (error.empty())
            error = key + ": " + why;
        return false;
    }
    // Every key of `object` must be one of `known`.
    bool onlyKnownKeys(const QJsonObject& object, const std::string& where, std::initializer_list<const char*> known)
    {
        // Stops at the first unknown key in sorted order. The comparison is exact, so "IP" is not
        // taken for "ip".
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool found = false;
            for (const char* k : known)
                found = found || it.key() == QLatin1String(k);
            if (!found)
                return refuse(where, "unknown key \"" + shownValue(it.key().toStdString()) + "\"");
        }
        return true;
    }
    // Accepts only a JSON true or false, not 1 or "true". On refusal `into` keeps its value.
    bool boolean(const QJsonValue& v, const std::string& key, std::optional<bool>& into)
    {
        if (!v.isBool())
            return refuse(key, "expected true or false, not " + valueShown(v));
        into = v.toBool();
        return true;
    }
    // Doubles as the failure flag: empty means that nothing was refused so far.
    std::string error;
};

// "settings.ip" and the like, given as text.
std::string checkTextSetting(const std::string& key, const QString& text, ModuleSettings& into)
{
    // Returns the reason for a refusal without the key, which parseSettings puts in front. `into`
    // is changed only when the text is accepted.
    if (key == "name") {
        if (text.size() > kNameLength)
            return "at most " + std::to_string(kNameLength) + " characters, \"" + shownValue(text.toStdString())
                + "\" has " + std::to_string(text.size());
        for (const QChar c : text) {
            // The name is read back from the module as Latin-1, one byte for each character, so
            // nothing above 0xFF could come back unchanged.
            if (c.unicode() > 0xFF)
                return "only single-byte (Latin-1) characters, not '" + QString(c).toStdString() + "'";
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return "no control characters";
        }
        // nameOf in settingsread.cpp chops trailing spaces, so "Door " would read back as "Door".
        if (text.endsWith(QLatin1Char(' ')))
            return "ends with a space, which the module cannot tell from the name's padding";
        into.name = text;
        return {};
    }
    // Both remaining keys need four parsed bytes; each then applies its own rule to them.
    const std::string dotted = text.toStdString();
    const auto bytes = parseIpText(dotted);
    if (key == "ip") {
        if (!bytes)
            return "\"" + shownValue(dotted) + "\" is not an IPv4 address";
        if (!usableHostAddress(*bytes))
            return dotted + " is not an address a module can take (1.x.x.x to 223.x.x.x)";
        into.ip = *bytes;
        return {};
    }
    if (key == "mask") {
        if (!bytes || !usableMask(*bytes))
            return "\"" + shownValue(dotted) + "\" is not a subnet mask (such as 255.255.255.0)";
        into.mask = *bytes;
        return {};
    }
    // Not reached from parseSettings, which passes just the three known keys; it answers callers
    // of takeTextSetting that bring another one.
    return "unknown key \"" + shownValue(key) + "\"";
}

// An array of objects, each naming its element by a number from 1 to `count`
// under `numberKey` ("line", "output"); `take` reads the rest of each object.
// Every element is checked for its shape, its keys and repeats.
template <typename Take>
void parseNumbered(Checker& c, const QJsonValue& value, const std::string& key, const char* numberKey, long long count,
    std::initializer_list<const char*> known, const char* example, Take&& take)
{
    const std::string what = numberKey;
    if (!value.isArray()) {
        c.refuse(key, "expected an array of " + what + "s");
        return;
    }
    const QJsonArray items = value.toArray();
    std::set<long long> seen;
    // `take` returns nothing, so a refusal inside it is noticed here, through the checker, before
    // the next element.
    for (qsizetype n = 0; n < items.size() && !c.failed(); ++n) {
        const std::string where = key + "[" + std::to_string(n) + "]";
        if (!items[n].isObject()) {
            c.refuse(where, std::string("expected an object such as ") + example);
            return;
        }
        const QJsonObject o = items[n].toObject();
        if (!c.onlyKnownKeys(o, where, known))
            return;
        const QLatin1String number(numberKey);
        // A missing number gives an undefined value, which wholeNumber turns down as well; the
        // message below tells the two cases apart. Once past this check, index - 1 is a valid
        // array index for `count` elements.
        const auto index = wholeNumber(o[number], 1, count);
        if (!index) {
            const std::string range = "1 to " + std::to_string(count);
            c.refuse(where + "." + what, o.contains(number) ? valueShown(o[number]) + " is out of range: " + range
                                                            : "missing: which " + what + " (" + range + ")");
            return;
        }
        // insert reports false when the number was there before, so a second {"line": 3} is
        // refused instead of overwriting the first.
        if (!seen.insert(*index).second) {
            c.refuse(where, what + " " + std::to_string(*index) + " is listed twice");
            return;
        }
        take(static_cast<std::size_t>(*index - 1), o, where);
    }
}

void parseLines(Checker& c, const QJsonValue& value, ModuleSettings& s)
{
    // Both "input" and "state" may be left out: {"line": 5} alone is accepted and sets nothing.
    parseNumbered(c, value, "settings.ioLines", "line", kIoLines, {"line", "input", "state"},
        R"({"line": 1, "input": true})", [&](std::size_t i, const QJsonObject& o, const std::string& where) {
            if (o.contains("input") && !c.boolean(o["input"], where + ".input", s.lineInput[i]))
                return;
            if (o.contains("state") && !c.boolean(o["state"], where + ".state", s.lineState[i]))
                return;
            // Has to come after both keys were read. A state without "input" passes, as the
            // document then does not say which direction the line has.
            if (s.lineInput[i].value_or(false) && s.lineState[i])
                c.refuse(where, "line " + std::to_string(i + 1) + " is an input; only an output line has a state to set");
        });
}

void parseOutputs(Checker& c, const QJsonValue& value, ModuleSettings& s)
{
    parseNumbered(c, value, "settings.outputs", "output", kOutputs, {"output", "state"},
        R"({"output": 1, "state": true})", [&](std::size_t i, const QJsonObject& o, const std::string& where) {
            // Unlike a line, an output has nothing but its state, so an element without one is
            // refused.
            if (!o.contains("state"))
                c.refuse(where + ".state", "missing: true (on) or false (off)");
            else
                c.boolean(o["state"], where + ".state", s.output[i]);
        });
}

// Checks the keys in a fixed order and returns at the first refusal. Values accepted before that
// stay in `s`; parseSettingsDocument clears them.
void parseSettings(Checker& c, const QJsonObject& o, ModuleSettings& s)
{
    if (!c.onlyKnownKeys(o, "settings",
            {"name", "ip", "mask", "tcpTimeout", "baudRate", "flowControl", "ioLines", "analogThreshold", "outputs"}))
        return;
    for (const char* key : {"name", "ip", "mask"}) {
        if (!o.contains(QLatin1String(key)))
            continue;
        const QJsonValue v = o[QLatin1String(key)];
        const std::string where = std::string("settings.") + key;
        if (!v.isString()) {
            c.refuse(where, "expected a text, not " + valueShown(v));
            return;
        }
        if (const std::string why = checkTextSetting(key, v.toString(), s); !why.empty()) {
            c.refuse(where, why);
            return;
        }
    }
    if (o.contains("tcpTimeout")) {
        const QJsonValue v = o["tcpTimeout"];
        const auto t = wholeNumber(v, 0, kLongestTimeout);
        // wholeNumber covers the outer range, and the second test cuts out the gap between off and
        // the shortest time-out: 0 passes, 20 is refused.
        if (!t || (*t > 0 && *t < kShortestTimeout)) {
            c.refuse("settings.tcpTimeout", valueShown(v) + " is out of range: 0 (off) or 30 to 255 seconds");
            return;
        }
        s.tcpTimeout = static_cast<int>(*t);
    }
    if (o.contains("baudRate")) {
        const QJsonValue v = o["baudRate"];
        // The wide upper limit only bounds the number before the cast; indexOfBaudRate decides
        // which rates exist.
        const auto rate = wholeNumber(v, 0, 1'000'000'000);
        const auto index = rate ? indexOfBaudRate(*rate) : std::nullopt;
        if (!index) {
            c.refuse("settings.baudRate", valueShown(v) + " is not one of 4800, 9600, 19200, 38400, 57600, 115200");
            return;
        }
        s.baudIndex = *index;
    }
    if (o.contains("flowControl") && !c.boolean(o["flowControl"], "settings.flowControl", s.flowControl))
        return;
    if (o.contains("ioLines"))
        parseLines(c, o["ioLines"], s);
    if (!c.failed() && o.contains("analogThreshold")) {
        const QJsonValue v = o["analogThreshold"];
        const double volts = v.isDouble() ? v.toDouble() : -1;
        // Decimal fractions are rarely exact in binary, so the product may miss a whole number by
        // a hair, which the 1e-6 tolerance allows. 3.3 gives 33 and is accepted; 3.35 gives about
        // 33.5, half a step away from any position, and is refused.
        const double tenths = std::round(volts * 10);
        if (!v.isDouble() || !std::isfinite(volts) || tenths < 0 || tenths > kThresholdSteps
            || std::abs(volts * 10 - tenths) > 1e-6) {
            c.refuse("settings.analogThreshold", valueShown(v) + " is out of range: 0.0 to 12.0 V in steps of 0.1 V");
            return;
        }
        s.analogThreshold = static_cast<int>(tenths);
    }
    if (!c.failed() && o.contains("outputs"))
        parseOutputs(c, o["outputs"], s);
    // Holds even when the document names no module type; with a type, parseSettingsDocument also
    // compares the fields with its kind.
    if (!c.failed() && s.hasDbFields() && s.hasBoxFields())
        c.refuse("settings", "ioLines (DB modules) and analogThreshold or outputs (BOX modules) cannot go together");
}

// Every key here is optional. Firmware and hardware are only checked for being texts and are not
// stored; MAC and type go into the result.
void parseModule(Checker& c, const QJsonValue& value, ParsedDocument& doc)
{
    if (!value.isObject()) {
        c.refuse("module", "expected an object");
        return;
    }
    const QJsonObject o = value.toObject();
    if (!c.onlyKnownKeys(o, "module", {"mac", "type", "firmware", "hardware"}))
        return;
    for (const char* key : {"mac", "type", "firmware", "hardware"})
        if (o.contains(QLatin1String(key)) && !o[QLatin1String(key)].isString()) {
            c.refuse(std::string("module.") + key, "expected a text, not " + valueShown(o[QLatin1String(key)]));
            return;
        }
    if (o.contains("mac")) {
        doc.mac = parseMac(o["mac"].toString().toStdString());
        if (!doc.mac) {
            c.refuse("module.mac",
                "\"" + shownValue(o["mac"].toString().toStdString()) + "\" is not a MAC address (02-52-C0-A8-10-64)");
            return;
        }
    }
    if (o.contains("type")) {
        doc.type = targets::parseModuleType(o["type"].toString().toStdString());
        if (!doc.type)
            c.refuse("module.type", "\"" + shownValue(o["type"].toString().toStdString()) + "\" is not a module type (1.2)");
    }
}

} // namespace

// Gives callers outside this namespace the same rules as the document, so a name or address is
// judged alike from either source.
std::string takeTextSetting(const std::string& key, const QString& text, ModuleSettings& into)
{
    return checkTextSetting(key, text, into);
}

ParsedDocument parseSettingsDocument(const QByteArray& json)
{
    ParsedDocument doc;
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        doc.error = "not a JSON document: " + parseError.errorString().toStdString() + " at byte "
            + std::to_string(parseError.offset);
        return doc;
    }
    if (!parsed.isObject()) {
        doc.error = "the document is not a JSON object";
        return doc;
    }
    // Needs the raw bytes, because a parsed QJsonObject holds each key once and a repetition can
    // no longer be seen in it.
    doc.error = repeatedKeyProblem(json);
    if (!doc.ok())
        return doc;
    const QJsonObject root = parsed.object();
    Checker c;
    if (!c.onlyKnownKeys(root, "document", {"module", "settings"})) {
        doc.error = c.error;
        return doc;
    }
    if (root.contains("module"))
        parseModule(c, root["module"], doc);
    if (!c.failed()) {
        // "module" may be missing, "settings" may not; an empty "settings" object is accepted and
        // sets nothing.
        if (!root["settings"].isObject())
            c.refuse("settings", root.contains("settings") ? "expected an object" : "missing: the settings to set");
        else
            parseSettings(c, root["settings"].toObject(), doc.settings);
    }
    // Runs last because it needs both parts. Without a type in the document there is nothing to
    // compare with, and the check is skipped.
    if (!c.failed() && doc.type) {
        const ModuleKind kind = kindOfType(*doc.type);
        if (doc.settings.hasDbFields() && kind != ModuleKind::Db)
            c.refuse("settings.ioLines", "only DB modules have I/O lines, and module.type is " + typeLabel(*doc.type));
        else if (doc.settings.hasBoxFields() && kind != ModuleKind::Box)
            c.refuse("settings", "only BOX modules have a threshold and outputs, and module.type is "
                    + typeLabel(*doc.type));
    }
    if (c.failed()) {
        doc.error = c.error;
        // Drops the values accepted before the refusal, so a caller never gets half a document's
        // settings. A MAC or type already read stays.
        doc.settings = {};
    }
    return doc;
}

} // namespace ruvo::moduleconfig
