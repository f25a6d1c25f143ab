/*
 * Turns the data of a variable answer into the plain values the page shows. applyAnswer picks the
 * model from the two group flags, has the data decoded and passes the items in order to applyItem,
 * which writes the field that matches the value's type and id. A type value also switches the
 * groups, and so the model picked for the next answer. Follow-up reads are collected in the
 * returned effects and not sent here, so the caller has to send them. Item order matters: a
 * direction that changes clears a state set before it.
 */
#include "setbench/pagestate.h"

#include "protocol/requests.h"
#include "protocol/variable_decoder.h"
#include "protocol/variable_text.h"

#include <variant>

namespace ruvo::setbench {

using namespace ruvo::protocol;

// The position is the index that decodeUartSettings returns and SettingsFields::baudIndex holds,
// so the order must stay: index 1 is 9600.
const std::array<QString, 6> kBaudEntries { QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
    QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200") };

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// The lines the reduced DB model does not have: 9-12 and 16-19.
constexpr std::array<int, 8> kReducedMissingLines { 9, 10, 11, 12, 16, 17, 18, 19 };

void applyModelRule(PageState& page, ModelRule rule, AnswerEffects& effects)
{
    switch (rule) {
    case ModelRule::DbReduced:
    case ModelRule::DbFull: {
        const bool full = rule == ModelRule::DbFull;
        page.dbGroupVisible = true;
        page.boxGroupVisible = false;
        page.supplyVisible = false;
        // Starts at 1: input 0 keeps its setting, while the reduced model disables inputs 1 to 4.
        for (int i = 1; i < kAdInputs; ++i)
            page.db.adEnabled[i] = full;
        // Shows all 19 lines first, so that a full model after a reduced one gets its hidden lines
        // back.
        page.db.lineVisible.fill(true);
        if (!full)
            for (int line : kReducedMissingLines)
                page.db.lineVisible[line - 1] = false;
        effects.requests.push_back(dbReadRequest());
        break;
    }
    case ModelRule::Box:
        page.dbGroupVisible = false;
        page.boxGroupVisible = true;
        page.supplyVisible = true;
        effects.requests.push_back(boxReadRequest());
        break;
    // Neither group flag changes, so on a page from emptiedPage both groups stay hidden.
    case ModelRule::None:
        break;
    }
}

// Lines first..first+count-1 (1-based) take bits 0.. of `mask`.
void setDirections(DbFields& db, int first, int count, std::uint8_t mask)
{
    for (int i = 0; i < count; ++i)
        setLineDirection(db, first - 1 + i, (mask >> i) & 1);
}

// Writes input lines too: their boxes are disabled for the user, yet they show what the module
// reports.
void setStates(DbFields& db, int first, int count, std::uint8_t mask)
{
    for (int i = 0; i < count; ++i)
        db.state[first - 1 + i] = (mask >> i) & 1;
}

void setChannels(std::array<bool, kBoxChannels>& boxes, std::uint16_t mask)
{
    for (int i = 0; i < kBoxChannels; ++i)
        boxes[i] = (mask >> i) & 1;
}

void applyItem(PageState& page, const VariableItem& item, AnswerEffects& effects)
{
    auto& s = page.settings;
    const std::uint8_t id = item.id;
    // The type is tested before the id because the models share ids: Io1Dir carries the threshold
    // as Volts but line directions as LineMask.
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, TypeValue>) {
                applyModelRule(page, modelRuleForType(v.value), effects);
                page.fat24 = fat24ForType(v.value);
                effects.moduleType = v.value;
            } else if constexpr (std::is_same_v<V, VersionValueWord>) {
                s.version = text(versionLabel(v.value));
            } else if constexpr (std::is_same_v<V, Volts>) {
                // Past the supply and the threshold, the id must be one of the kBoxChannels ids
                // that start at BoxInput1, since the difference is used as an index.
                if (id == var::Supply)
                    s.supply = text(supplyText(v.raw));
                else if (id == var::Io1Dir)
                    setThresholdPosition(page.box, thresholdPosition(v.raw));
                else
                    page.box.inputVolts[id - var::BoxInput1] = text(boxInputText(v.raw));
            } else if constexpr (std::is_same_v<V, WarningFlags>) {
                s.warnings = text(warningsText(v.value));
            } else if constexpr (std::is_same_v<V, AdCount>) {
                page.db.ad[id - var::Ad0] = text(adVoltsText(v.value));
            } else if constexpr (std::is_same_v<V, LineMask>) {
                switch (id) {
                case var::Io1Dir: setDirections(page.db, 1, 8, v.value); break;
                case var::Io1State: setStates(page.db, 1, 8, v.value); break;
                case var::Io2Dir: setDirections(page.db, 9, 8, v.value); break;
                case var::Io2State: setStates(page.db, 9, 8, v.value); break;
                case var::Io3Dir: setDirections(page.db, 17, 3, v.value); break;
                case var::Io3State: setStates(page.db, 17, 3, v.value); break;
                default: break;
                }
            } else if constexpr (std::is_same_v<V, ChannelMask>) {
                setChannels(id == var::Io1State ? page.box.output : page.box.inputState, v.value);
            } else if constexpr (std::is_same_v<V, MacAddress>) {
                const auto texts = macFieldTexts(v.bytes);
                for (std::size_t i = 0; i < texts.size(); ++i)
                    s.mac[i] = text(texts[i]);
            } else if constexpr (std::is_same_v<V, Ipv4Bytes>) {
                auto& fields = id == var::Ip ? s.ip : s.mask;
                for (std::size_t i = 0; i < 4; ++i)
                    fields[i] = QString::number(v.bytes[i]);
            } else if constexpr (std::is_same_v<V, TcpTimeout>) {
                s.timeout = v.seconds;
            } else if constexpr (std::is_same_v<V, DeviceName>) {
                // The field keeps the text as decoded, while moduleName is trimmed at both ends.
                s.name = QString::fromLatin1(v.text());
                effects.moduleName = s.name.trimmed();
            } else if constexpr (std::is_same_v<V, UartSettingsByte>) {
                const UartSetting u = decodeUartSettings(v.value);
                s.flowControl = u.flowControl;
                // Without a known rate the index becomes -1 and kBaudEntries is not read.
                s.baudIndex = u.baud ? u.baudIndex : -1;
                if (u.baud)
                    s.baudText = kBaudEntries[u.baudIndex];
            }
        },
        item.value);
}

} // namespace

// An unchanged direction returns early, so reading the same directions again does not wipe the
// states.
void setLineDirection(DbFields& db, int line, bool input)
{
    if (db.input[line] == input)
        return;
    db.input[line] = input;
    db.state[line] = false;
    db.stateEnabled[line] = !input;
}

void setThresholdPosition(BoxFields& box, int position)
{
    box.threshold = position;
    box.thresholdLabel = QString::fromStdString(thresholdLabelText(position));
}

// A fresh PageState already has unchecked boxes, but its texts hold defaults such as 9600 and a
// time-out of 60, so they are cleared here field by field. A new field with a visible default
// needs its own line here. The threshold position returns to 0 with a blank label.
PageState emptiedPage(const PageState& before)
{
    PageState page;
    auto& s = page.settings;
    s.baudIndex = -1;
    s.baudText.clear();
    s.timeout.reset();
    for (auto* fields : { &s.ip, &s.mask })
        fields->fill(QString());
    s.mac.fill(QString());
    s.name.clear();
    s.version.clear();
    s.supply.clear();
    s.warnings.clear();
    page.db.ad.fill(QString());
    page.box.inputVolts.fill(QString());
    page.box.thresholdLabel.clear();
    // The model is not known until the type answer: no group, no supply labels.
    page.dbGroupVisible = false;
    page.boxGroupVisible = false;
    page.supplyVisible = false;
    page.fat24 = before.fat24;
    return page;
}

AnswerEffects applyAnswer(PageState& page, ByteView data)
{
    AnswerEffects effects;
    // Both flags true (at the start) or both false (after emptiedPage) give DB, so BOX data is
    // decoded as such only after a type answer has picked that group.
    const Model model = page.boxGroupVisible && !page.dbGroupVisible ? Model::BOX : Model::DB;
    const VariableDecode decoded = decodeVariables(data, model);
    for (const auto& item : decoded.items)
        applyItem(page, item, effects);
    effects.unknownVariable = decoded.end == DecodeEnd::UnknownId;
    return effects;
}

} // namespace ruvo::setbench
