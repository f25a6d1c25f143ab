// ruvo-sample-images DIR: writes module.bin, device.bi2 and site.web into DIR,
// made to upgrade a virtual module with its default identity (type 0x00010002,
// firmware 2.10 on hardware 1.0) and its default I2C device (type 0x00200001,
// firmware 1.0 on hardware 1.0).
#include "common/start/commandline.h"
#include "common/start/programversion.h"
#include "sample_images.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace ruvo;
using namespace ruvo::vmod;

namespace {

// Command line tool that writes three sample images into an existing directory. main() answers a
// version or help request first, then insists on exactly one argument and passes each generated
// image to writeFile(), which reports the result on stderr. Only the version and help texts asked
// for go to stdout. The types and versions named in this text repeat the numbers passed in main(),
// so both have to change together.
constexpr const char* kUsage =
    "ruvo-sample-images: writes sample images that upgrade a virtual module.\n"
    "\n"
    "Usage: ruvo-sample-images DIR\n"
    "\n"
    "Writes three image files into DIR, which must exist; files of the same names\n"
    "are replaced. They fit ruvo-module's default module (type 0x00010002, firmware\n"
    "2.10 on hardware 1.0) and an I2C device added with --i2c ADDR alone (type\n"
    "0x00200001, firmware 1.0 on hardware 1.0), for trying Reflasher, ruvo-fleet\n"
    "and ruvo-image without real images, and for tests:\n"
    "  module.bin  module firmware 2.11 for type 0x00010002, hardware 1.0 to 2.5, from firmware 1.0\n"
    "  device.bi2  I2C device firmware 1.1 for type 0x00200001, hardware 1.0 to 1.0, from firmware 1.0\n"
    "  site.web    a web image (standard layout) with index.html, style.css and status.html\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the program's version\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be written, 2 wrong command line.\n";

bool writeFile(const std::string& path, const ByteBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes buffered bytes, so a disk that fills up at the last moment
    // is still reported. A failed open also ends in this check.
    out.close();
    if (!out) {
        std::fprintf(stderr, "ruvo-sample-images: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const start::TakesValue noValues; // DIR is its only argument, no option takes a value
    // Tested before help, so a command line asking for both prints the version.
    if (start::asksForVersion(args, noValues)) {
        std::fputs(programVersionText("ruvo-sample-images").c_str(), stdout);
        return 0;
    }
    if (start::asksForHelp(args, noValues)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs(kUsage, stderr);
        return start::kExitRefused;
    }
    const std::string dir = argv[1];
    // Version bytes are hardware, then firmware: {2, 5, 2, 11} is hardware 2.5 with firmware 2.11,
    // and the minimum {1, 0, 1, 0} is 1.0 for both. The && chain stops at the first file that
    // fails; files written before it stay in the directory.
    const bool ok = writeFile(dir + "/module.bin", sampleFirmware(0x00010002, {2, 5, 2, 11}, {1, 0, 1, 0}, 20000))
        && writeFile(dir + "/device.bi2", sampleFirmware(0x00200001, {1, 0, 1, 1}, {1, 0, 1, 0}, 3000))
        && writeFile(dir + "/site.web", sampleWebImage());
    return ok ? 0 : 1;
}
