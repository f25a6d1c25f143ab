/*
 * Turns the state number of a stopped run into one sentence: the step that was cut and what it
 * means for the device. The table rows cover the states 0 to 32 without a gap, so a renumbered
 * state needs its row changed too.
 */
#include "interruption.h"

namespace ruvo::reflasher {

namespace {

constexpr const char* kAgain = ": the module may need this upgrade again";
constexpr const char* kDeviceAgain = ": the I2C device may need this upgrade again";

// Both ends are part of the range. The consequence brings its own colon and space, as the texts
// are joined as they are.
struct StepRange {
    int first;
    int last;
    const char* step;
    const char* consequence;
};

// The states of each step, in the order a run goes through them.
constexpr StepRange kSteps[] = {
    {0, 3, "checking the module", ": nothing was written"},
    {4, 6, "uploading the firmware", kAgain},
    {7, 8, "reading the uploaded firmware back", kAgain},
    {9, 10, "activating the firmware", kAgain},
    {11, 15, "flashing", kAgain}, // from the reset on, the module installs the firmware
    {16, 18, "reading the new firmware version", ": the module may already run the new firmware; read its version"},
    {19, 22, "uploading the web image", kAgain},
    {23, 25, "checking the I2C device", ": nothing was written to the I2C device"},
    {26, 28, "uploading the I2C device's firmware", kDeviceAgain},
    {29, 30, "flashing the I2C device", kDeviceAgain},
    {31, 32, "reading the I2C device's new firmware version",
        ": the I2C device may already run the new firmware; read its version"},
};

} // namespace

std::string interruptedStepText(int state)
{
    // State 12 falls in the row 11 to 15 and gives "interrupted while flashing: the module may
    // need this upgrade again".
    for (const StepRange& s : kSteps)
        if (state >= s.first && state <= s.last)
            return std::string("interrupted while ") + s.step + s.consequence;
    return "interrupted before the upgrade started: nothing was written";
}

} // namespace ruvo::reflasher
