/*
 * Builds the text that info prints from data already loaded, and leaves the writing to the caller.
 * Firmware images get one labelled line per value, with the hardware bounds joined into a phrase;
 * web images get a table with right-aligned numbers and a closing total.
 */
#include "infotext.h"

#include "unpackplan.h"
#include "webcontent/webimagecheck.h"

#include <cstdio>

namespace ruvo::imagetool {

namespace {

std::string typeText(std::uint32_t type)
{
    // "0x", eight digits and the terminator take 11 bytes, so any 32-bit value fits; 26 gives
    // "0x0000001A".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(type));
    return text;
}

std::string column(std::size_t value, int width)
{
    std::string text = std::to_string(value);
    // A number wider than the column is kept whole. Without this test the unsigned subtraction
    // would wrap around. Example: 1234 in width 9 gets five spaces in front.
    if (text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

} // namespace

std::string hardwareRangeText(const ImageHeader& header)
{
    // kNoVersion marks a bound that is not set, and each bound can be missing on its own.
    const bool low = header.lowestHardware != kNoVersion;
    const bool high = header.highestHardware != kNoVersion;
    if (low && high)
        return versionText(header.lowestHardware) + " to " + versionText(header.highestHardware);
    if (low)
        return "from " + versionText(header.lowestHardware);
    if (high)
        return "up to " + versionText(header.highestHardware);
    return "any";
}

std::string firmwareInfoText(const LoadedImage& image)
{
    std::string out;
    out += "Name : " + image.fileName + "\n";
    out += "Length : " + image.lengthText + "\n";
    out += "New FW version : " + image.versionText + "\n";
    // An image without a header gets just the three lines above.
    if (image.header) {
        const ImageHeader& h = *image.header;
        out += "Type : " + typeText(h.imageType) + "\n";
        out += "Firmware version : " + versionText(h.imageFirmware) + "\n";
        out += "Hardware : " + hardwareRangeText(h) + "\n";
        out += "Lowest firmware : " + versionText(h.lowestFirmware) + "\n";
    }
    return out;
}

std::string webInfoText(const std::string& fileName, std::size_t imageSize, WebLayout layout, const WebImageScan& scan)
{
    std::string out;
    out += "Name : " + fileName + "\n";
    out += "Length : " + lengthText(imageSize) + "\n";
    out += "Layout : " + webLayoutName(layout) + "\n";
    // The headings end where the numbers end: two columns of 9 with one space between them, so a
    // change of width below must be made here too.
    out += "   Offset    Length  Path\n";
    std::size_t total = 0;
    for (const WebTableEntry& e : scan.entries) {
        // shownPath puts quotes around the path; substr drops the opening one.
        out += column(e.offset, 9) + " " + column(e.length, 9) + "  " + shownPath(e.path).substr(1);
        out.pop_back(); // the closing quote: paths are shown bare, escaped bytes as \xNN
        out += "\n";
        total += e.length;
    }
    // The sum covers the entries' lengths, without the head in front of them.
    out += "Total : " + std::to_string(scan.entries.size()) + (scan.entries.size() == 1 ? " entry, " : " entries, ")
        + std::to_string(total) + " bytes of files\n";
    return out;
}

} // namespace ruvo::imagetool
