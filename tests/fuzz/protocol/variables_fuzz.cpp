// Decodes arbitrary answer data on either model. Decoding never takes more bytes
// than it was given, stops exactly where it says, and decoding just the part it
// took gives the same items again. Every decoded value is also turned into the
// text the window would show.
#include "protocol/variable_decoder.h"
#include "protocol/variable_text.h"

#include <cstdlib>
#include <type_traits>

using namespace ruvo;
using namespace ruvo::protocol;

namespace {

// Calls abort itself rather than assert, so the checks stay active in builds that define NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Passes a decoded value to the text functions for its type. Types without a branch here are
// accepted unchecked.
void showValue(const VariableValue& value)
{
    std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The branches must be constexpr because the value types have different members; a
            // plain if would not compile for them all.
            if constexpr (std::is_same_v<T, TypeValue>) {
                check(!typeText(v.value).empty());
            } else if constexpr (std::is_same_v<T, VersionValueWord>) {
                check(versionLabel(v.value).rfind("Ver ", 0) == 0);
            } else if constexpr (std::is_same_v<T, Volts>) {
                check(!supplyText(v.raw).empty());
                check(!boxInputText(v.raw).empty());
                (void)thresholdPosition(v.raw);
            } else if constexpr (std::is_same_v<T, WarningFlags>) {
                check(!warningsText(v.value).empty());
            } else if constexpr (std::is_same_v<T, AdCount>) {
                check(adVoltsText(v.value).size() == 4); // "0.00" to "5.00"
            } else if constexpr (std::is_same_v<T, MacAddress>) {
                for (const auto& field : macFieldTexts(v.bytes))
                    check(field.size() == 2);
            } else if constexpr (std::is_same_v<T, Ipv4Bytes>) {
                (void)ipFieldTexts(v.bytes);
            } else if constexpr (std::is_same_v<T, DeviceName>) {
                check(v.text().size() <= 16);
            } else if constexpr (std::is_same_v<T, UartSettingsByte>) {
                // Decoding and encoding again must give the same byte, so no bit of an arbitrary
                // setting may be lost.
                const auto setting = decodeUartSettings(v.value);
                check(encodeUartSettings(setting.baudIndex, setting.flowControl) == v.value);
            }
        },
        value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The lowest bit of the first byte picks the model and the rest is the answer. The seed writer
    // uses the same rule: 1 for BOX, 0 for DB.
    const Model model = (data[0] & 1) ? Model::BOX : Model::DB;
    const ByteView answer(data + 1, size - 1);
    const VariableDecode result = decodeVariables(answer, model);

    check(result.consumed <= answer.size());
    if (result.end == DecodeEnd::Complete) {
        check(result.consumed == answer.size());
    } else {
        // Checked first because the next line uses the count as an index: the byte at which
        // decoding stopped must be the reported one.
        check(result.consumed < answer.size());
        check(answer[result.consumed] == result.stopId);
    }
    // Holds only if an item takes at least one byte, so a decoder that yields items without
    // advancing is caught.
    check(result.items.size() <= result.consumed);

    // The part already taken holds no stopping byte, so a second pass must reach its end and yield
    // equal items.
    const VariableDecode again = decodeVariables(answer.first(result.consumed), model);
    check(again.end == DecodeEnd::Complete);
    check(again.items == result.items);
    check(again.model == result.model);

    for (const auto& item : result.items)
        showValue(item.value);
    return 0;
}
