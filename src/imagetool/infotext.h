#pragma once
// What `info` prints about an image file: for *.bin and *.bi2 the header in the
// texts the upgrader shows, for *.web the layout and the entry table. Pure.
#include "reflasher/images/firmwareimage.h"
#include "webcontent/webimage.h"

#include <string>

namespace ruvo::imagetool {

// "Name : ", "Length : ", "New FW version : " as the upgrader shows them, then
// type, firmware version, supported hardware and lowest firmware.
std::string firmwareInfoText(const LoadedImage& image);

// "1.0 to 2.5", "from 1.0", "up to 2.5", or "any" when the header sets no bound.
std::string hardwareRangeText(const ImageHeader& header);

// Name, length, layout, one line per entry read (offset, length, path) and the
// total. On a broken image the entries read before the break.
std::string webInfoText(const std::string& fileName, std::size_t imageSize, WebLayout layout, const WebImageScan& scan);

} // namespace ruvo::imagetool
