#pragma once
// What the settings page and the A/D and I/O groups show, as plain values, and
// how a variable answer changes it. The window copies these values into its
// controls and reads them back before building a request.
#include "common/core/bytes.h"
#include "protocol/variables.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ruvo::setbench {

constexpr int kIoLines = 19;
constexpr int kAdInputs = 5;
constexpr int kBoxChannels = 16;
// The baud-rate entries of the UART settings, by index.
extern const std::array<QString, 6> kBaudEntries;

struct SettingsFields {
    int baudIndex = 1; // the selected entry, -1 when the typed text names none
    QString baudText = QStringLiteral("9600");
    bool flowControl = false;
    std::optional<int> timeout = 60; // nothing: the field is empty
    std::array<QString, 4> ip { QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("16"), QStringLiteral("128") };
    std::array<QString, 4> mask { QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0") };
    std::array<QString, 6> mac { QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("AA"),
        QStringLiteral("AA"), QStringLiteral("AA") };
    QString name;
    QString version = QStringLiteral("Ver FW 0.0");
    QString supply = QStringLiteral("00.00[V]");
    QString warnings = QStringLiteral("---");
};

struct DbFields {
    std::array<QString, kAdInputs> ad { QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00"),
        QStringLiteral("0.00"), QStringLiteral("0.00") };
    std::array<bool, kAdInputs> adEnabled { true, true, true, true, true };
    // Line k (1..19) is index k-1: direction box CBTC(k-1), state box CBPC(k-1).
    std::array<bool, kIoLines> input {};
    std::array<bool, kIoLines> state {};
    std::array<bool, kIoLines> stateEnabled { true, true, true, true, true, true, true, true, true, true, true, true,
        true, true, true, true, true, true, true };
    std::array<bool, kIoLines> lineVisible { true, true, true, true, true, true, true, true, true, true, true, true,
        true, true, true, true, true, true, true };
};

struct BoxFields {
    std::array<bool, kBoxChannels> inputState {};
    std::array<QString, kBoxChannels> inputVolts;
    std::array<bool, kBoxChannels> output {};
    int threshold = 0; // track-bar position, 0.1 V per step
    QString thresholdLabel = QStringLiteral("00.0[V]");

    BoxFields() { inputVolts.fill(QStringLiteral("00.00")); }
};

struct PageState {
    SettingsFields settings;
    DbFields db;
    BoxFields box;
    // Both groups show until the first type value picks one; after a new
    // connection's emptying, neither does.
    bool dbGroupVisible = true;
    bool boxGroupVisible = true;
    bool supplyVisible = true; // the supply and warning labels and their "Read" button
    bool fat24 = false;        // the web files page's "Fat 24" option
};

// The page of a new connection: every value a module's answer fills is empty
// (texts blank, boxes unchecked, no model group), so nothing another module
// showed stays on screen. The web files page's "Fat 24" is kept.
PageState emptiedPage(const PageState& before);

// A direction box took `input`: when that is a change, the line's state box is
// unchecked and enabled only for an output line (what a click on the box does).
void setLineDirection(DbFields& db, int line, bool input);

// The threshold track bar moved: its label follows.
void setThresholdPosition(BoxFields& box, int position);

struct AnswerEffects {
    // Follow-up reads the type value asks for, to send at once in this order.
    std::vector<ByteBuffer> requests;
    // The answer held an id the page does not show: decoding stopped there.
    bool unknownVariable = false;
    // The module type (variable 0x00) when the answer carried it: the web
    // files page takes its "Fat 24" choice from it.
    std::optional<std::uint32_t> moduleType;
    // The module's name (variable 0x15) as it reported it, without the spaces
    // that pad a short name: the status bar names the module with it.
    std::optional<QString> moduleName;
};

// Applies the data of a 0x0023 or 0x0024 answer item by item. The model in
// force is BOX when the BOX group alone is visible, DB otherwise. A value cut short by the end
// of the data is dropped; the items before it keep their effect.
AnswerEffects applyAnswer(PageState& page, ByteView data);

} // namespace ruvo::setbench
