// Writes the seed corpus of every fuzz target: the requests, answers, images and
// uploads the unit tests use, each laid out in the input format of its target,
// so that a fuzz run starts from inputs that reach deep into the code.
//
//   ruvo-fuzz-seeds DIR     writes DIR/<target>/<seed> (tests/fuzz/corpus in the repository)
#include "../../virtualmodule/i2cboot.h"

#include "protocol/frame.h"
#include "protocol/i2c.h"
#include "protocol/requests.h"
#include "protocol/variables.h"
#include "virtualmodule/sample_images.h"
#include "virtualmodule/virtual_module.h"
#include "webcontent/firmwarewrap.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

using namespace ruvo;
using namespace ruvo::protocol;
using namespace ruvo::vmod;
using ruvo::vmod::test::bootCommand;
using ruvo::vmod::test::readBlock;
using ruvo::vmod::test::writeBlock;

namespace fs = std::filesystem;

namespace {

// Writes seeds to disk as soon as they are added, one file per call in a folder named after the
// target. Adding the same target and name twice replaces the file but counts twice, so names must
// differ within a target.
class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) { }
    void add(const std::string& target, const std::string& name, const ByteBuffer& bytes)
    {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        // Binary mode keeps bytes such as 0x0A from being translated on platforms that do so, and
        // truncation removes what is left of a longer old seed.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ++written_;
    }
    int written() const { return written_; }

private:
    fs::path root_;
    int written_ = 0;
};

// Joins buffers in order. Callers use it mostly to put the selector byte of a target in front of a
// frame or answer.
ByteBuffer cat(std::initializer_list<ByteBuffer> parts)
{
    ByteBuffer out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The project's sample firmware: the header at offset 16, filler bytes around it.
ByteBuffer firmwareFile(std::uint32_t type, VersionBytes version, std::size_t size)
{
    return vmod::sampleFirmware(type, version, { 1, 0, 1, 0 }, size);
}

// Builds a small image of three files, one of them in a folder so that paths with a slash are
// covered. Only the layout differs between calls.
ByteBuffer webImage(WebLayout layout)
{
    std::vector<CWWWFile> files(3);
    const std::string texts[] = { "<html><body>module</body></html>", "body { color: red }", "GIF89a" };
    const char* names[] = { "index.html", "style.css", "img/logo.gif" };
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].fileName = names[i];
        files[i].content.assign(texts[i].begin(), texts[i].end());
        // The length is a field separate from the content, so both must be set from the same text.
        files[i].length = std::int32_t(texts[i].size());
    }
    ByteBuffer image;
    buildWebImage(files, layout, image);
    return image;
}

// Gives the erase request first and then the blocks in order. The loop runs while a block's start
// lies inside the image, so a shorter last block is included and an empty image gives the erase
// alone. Element 1 is therefore the first data block, which the faults_all seed relies on.
std::vector<ByteBuffer> uploadFrames(const ByteBuffer& image)
{
    std::vector<ByteBuffer> frames = { eraseRequest() };
    for (std::size_t k = 0; k * kUploadBlockSize < image.size(); ++k)
        frames.push_back(blockFrame(image, k));
    return frames;
}

// The size goes out as three bytes, lowest first: 300 is 0x12C and becomes 2C 01 00. Bits above
// the 24th are dropped.
ByteBuffer activateRequest(std::size_t size)
{
    return buildFrame(fn::FlashActivate, 0,
                      ByteBuffer { static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                   static_cast<std::uint8_t>(size >> 16) });
}

// ---- the virtual module target: a selector byte, then (control, chunk) pairs ----

class ModuleInput {
public:
    explicit ModuleInput(std::uint8_t selector) : bytes_ { selector } { }
    // A TCP stream (port 1 control, 2 flash, 3 UART) in chunks of the lengths the
    // control byte can give (1 + 5k, at most 156).
    ModuleInput& stream(int port, const ByteBuffer& bytes)
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t left = bytes.size() - at;
            // Takes the largest length of the form 1 + 5k that still fits, with k at most 31. With
            // 10 bytes left, k is 1 and 6 bytes go out; the remaining 4 then go as single bytes
            // with k = 0. The subtraction cannot wrap, because the loop runs only while bytes are
            // left.
            const std::size_t k = std::min<std::size_t>(31, (left - 1) / 5);
            chunk(port, ByteView(bytes).subspan(at, 1 + 5 * k), k);
            at += 1 + 5 * k;
        }
        return *this;
    }
    // One datagram on port 7010; zeros behind the frames make up the chunk length.
    ModuleInput& datagram(ByteBuffer bytes)
    {
        // An 8-byte frame is padded to 11 bytes, which gives k = 2. The datagram must hold 1 to
        // 156 bytes: an empty one would wrap the subtraction, and a longer one needs a k above 31,
        // which the control byte cannot hold.
        while ((bytes.size() - 1) % 5 != 0)
            bytes.push_back(0);
        chunk(0, bytes, (bytes.size() - 1) / 5);
        return *this;
    }
    // The reference lives only as long as the object. Using it on a temporary works in the calls
    // below because add finishes writing within the same expression.
    const ByteBuffer& bytes() const { return bytes_; }

private:
    void chunk(int port, ByteView b, std::size_t k)
    {
        // The port takes the low three bits and k the upper five, so a full 156-byte chunk on port
        // 1 has the control byte 0xF9.
        bytes_.push_back(static_cast<std::uint8_t>((k << 3) | std::size_t(port)));
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    ByteBuffer bytes_;
};

// The answer data the virtual module gives to a read of `ids`.
ByteBuffer answerData(std::uint32_t type, ByteView ids)
{
    // Sets up a fresh module for this one read, so no seed depends on what an earlier request
    // changed.
    ModuleConfig c;
    c.type = type;
    c.i2cDevices.push_back({});
    // The clock stands still at 1000, so time cannot make the seeds differ from run to run.
    VirtualModule m(c, [] { return std::int64_t(1000); });
    const auto request = parseFrame(*buildReadRequest(ids));
    const auto out = m.handleFrame(*request, Port::Control);
    // A read may go unanswered. The caller then gets an empty buffer, which the loop over the
    // variables uses to skip that one.
    if (out.frames.empty())
        return {};
    return parseFrame(out.frames[0])->data;
}

// Unlike answerData, this expects an answer: at(0) throws if the module returns no frame.
ByteBuffer i2cAnswerData(const std::vector<I2CSubTransaction>& subs)
{
    ModuleConfig c;
    c.i2cDevices.push_back({});
    VirtualModule m(c, [] { return std::int64_t(1000); });
    const auto out = m.handleFrame(*parseFrame(*buildI2CRequest(subs)), Port::Control);
    return parseFrame(out.frames.at(0))->data;
}

// These requests feed the request, answer and virtual module seeds. The scanner and UDP seeds take
// the identity request by its index 1, so inserting an entry before it would change them without
// any error.
std::vector<std::pair<std::string, std::vector<I2CSubTransaction>>> i2cRequests()
{
    // Counting bytes 0 to 63 make a swapped or shifted byte in the written block visible.
    ByteBuffer block(64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i);
    return {
        { "type_read", { { 0x50, { 0x00 }, 4 } } },
        { "identity", { { 0x50, { 0x00 }, 4 }, { 0x50, { 0x01 }, 4 }, { 0x50, { 0x15 }, 16 } } },
        { "absent_device", { { 0x23, { 0x00 }, 4 } } },
        { "boot_command", { bootCommand(0x50, 0x00000000) } },
        { "write_block", writeBlock(0x50, block, 0) },
        { "read_block", readBlock(0x50, 0) },
    };
}

// ---- the scanner target: a flag byte, then (control, datagram piece) pairs ----

ByteBuffer scannerInput(bool setbench, const std::vector<ByteBuffer>& datagrams)
{
    // The scanner target reads its program setting from the lowest bit of this byte.
    ByteBuffer out { static_cast<std::uint8_t>(setbench ? 1 : 0) };
    for (const ByteBuffer& d : datagrams) {
        // Pieces of at most 64 bytes, all from the first sender: the control byte's
        // top bits are chosen so that its sender number comes out 0.
        for (std::size_t at = 0; at < d.size(); at += 64) {
            const std::size_t len = std::min<std::size_t>(64, d.size() - at);
            const std::size_t low = len - 1;
            // The target computes the sender as (control >> 2) % 3. The top bits add 16 per step
            // there, which is 1 modulo 3, so top makes up what low lacks to a multiple of 3. For 8
            // bytes, low is 7 and low >> 2 is 1, so top is 2 and control is 0x87; 0x87 >> 2 is 33,
            // which gives sender 0. The outer remainder turns 3 into 0, so that top fits two bits.
            const std::size_t top = (3 - (low >> 2) % 3) % 3;
            out.push_back(static_cast<std::uint8_t>(low | (top << 6)));
            out.insert(out.end(), d.begin() + std::ptrdiff_t(at), d.begin() + std::ptrdiff_t(at + len));
        }
    }
    return out;
}

// ---- the upload targets: image size, then (mode, length, tail) reads ----

ByteBuffer uploadInput(std::size_t imageSize, const std::vector<std::pair<std::uint8_t, ByteBuffer>>& reads)
{
    // The image size is written high byte first, so 300 becomes 01 2C, the reverse of the order in
    // activateRequest.
    ByteBuffer out { static_cast<std::uint8_t>(imageSize >> 8), static_cast<std::uint8_t>(imageSize) };
    for (const auto& [mode, tail] : reads) {
        out.push_back(mode);
        // The tail length has a single byte, so a tail may hold at most 255 bytes.
        out.push_back(static_cast<std::uint8_t>(tail.size()));
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

} // namespace

// Builds the seeds target by target and writes them as it goes. Several sections draw on the
// shared request map, so a new request there also adds a reassembler seed and lengthens the
// control streams. If a step throws, the files written so far remain.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ruvo-fuzz-seeds DIR\n";
        return 2;
    }
    Corpus corpus(argv[1]);

    // The map sorts by name, so the streams joined from it run from actual_settings to
    // version_check, whatever the order here. That order is the same in every run. The names also
    // serve as file names and as keys for the reads below.
    const std::map<std::string, ByteBuffer> requests = {
        { "actual_settings", readActualSettingsRequest() }, { "db_read", dbReadRequest() },
        { "box_read", boxReadRequest() },                   { "ad_values", adGetValuesRequest() },
        { "io_read", ioReadRequest() },                     { "box_button", boxReadButtonRequest() },
        { "supply", supplyReadRequest() },                  { "type_probe", typeProbeRequest() },
        { "discovery", discoveryRequest() },                { "version_check", versionCheckRequest() },
        { "uart_write", uartWriteRequest(0x05) },           { "tcp_timeout_write", tcpTimeoutWriteRequest(4) },
        { "ip_write", ipWriteRequest({ 10, 16, 0, 7 }) },   { "mask_write", maskWriteRequest({ 255, 255, 0, 0 }) },
        { "name_write", nameWriteRequest("Bench") },        { "save_user", saveUserSettingsRequest() },
        { "restore_user", restoreUserSettingsRequest() },   { "restore_factory", restoreFactorySettingsRequest() },
        { "db_io_write", dbIoWriteRequest({}) },            { "box_write", boxWriteRequest(0x00020000, 0x00FF) },
        { "i2c_scan", buildI2CScanRequest() },
    };

    // Frames, alone and several in one stream, through a small and a full buffer.
    for (const auto& [name, frame] : requests)
        corpus.add("fuzz_reassembler", name, cat({ { 0xFF }, frame }));
    // The target makes its buffer 8 bytes plus the first byte, so 0xFF gives 263 bytes. Several
    // frames back to back test that the end of one is found as the start of the next.
    corpus.add("fuzz_reassembler", "stream_of_frames",
               cat({ { 0xFF }, discoveryRequest(), buildI2CScanRequest(), versionCheckRequest(), dbReadRequest() }));
    // 0x11 gives a buffer of only 25 bytes, which a frame with 64 bytes of data cannot fit. The
    // frame behind it shows whether the stream is picked up again afterwards.
    corpus.add("fuzz_reassembler", "oversize_then_frame",
               cat({ { 0x11 }, blockFrame(ByteBuffer(64, 1), 0), versionCheckRequest() }));

    // The answer of each variable on both models, and the answers to the fixed reads.
    for (int id = 0; id < 0x40; ++id) {
        for (const auto& [type, model] : { std::pair { 0x00010002u, Model::DB }, std::pair { 0x00080002u, Model::BOX } }) {
            // Variables that the model lacks, or that have no width, have no value to decode and
            // get no seed.
            const auto width = variableWidth(std::uint8_t(id), model);
            if (!width || *width == 0)
                continue;
            const ByteBuffer data = answerData(type, ByteBuffer { std::uint8_t(id) });
            if (data.empty())
                continue;
            const std::uint8_t modelByte = model == Model::BOX ? 1 : 0;
            char name[32];
            // The model is part of the name because the same number is tried on both; without it
            // the BOX seed would overwrite the DB one.
            std::snprintf(name, sizeof name, "%s_var_%02x", model == Model::BOX ? "box" : "db", id);
            corpus.add("fuzz_variables", name, cat({ { modelByte }, data }));
        }
    }
    for (const char* which : { "actual_settings", "db_read", "discovery", "supply", "io_read" }) {
        // Only the data of the request is taken, which is the list of variables; answerData builds
        // a new frame around it. A name missing from the map makes at() throw.
        const auto req = parseFrame(requests.at(which));
        corpus.add("fuzz_variables", std::string("db_") + which, cat({ { 0 }, answerData(0x00010002, req->data) }));
    }
    for (const char* which : { "box_read", "box_button", "actual_settings" }) {
        const auto req = parseFrame(requests.at(which));
        corpus.add("fuzz_variables", std::string("box_") + which, cat({ { 1 }, answerData(0x00080002, req->data) }));
    }

    // I2C requests, their answers split by the request, scan answers and error codes.
    for (const auto& [name, subs] : i2cRequests()) {
        corpus.add("fuzz_i2c_request", name, *encodeI2CRequest(subs));
        // The layout is the number of sub-transactions, their read counts, then the answer. For
        // the identity request this is 3, 4, 4, 16, and a matching answer has 27 bytes: the 24
        // read plus one status byte for each part.
        ByteBuffer in { static_cast<std::uint8_t>(subs.size()) };
        for (const auto& s : subs)
            in.push_back(s.readCount);
        const ByteBuffer answer = i2cAnswerData(subs);
        in.insert(in.end(), answer.begin(), answer.end());
        corpus.add("fuzz_i2c_answer", name, in);
    }
    corpus.add("fuzz_i2c_scan", "one_device", { 0x50 });
    corpus.add("fuzz_i2c_scan", "three_devices", { 0x10, 0x50, 0x7F });
    // The scan target looks up an error text only when its input is a single byte, so these seeds
    // must be exactly one byte long.
    for (int code : { 1, 2, 3 })
        corpus.add("fuzz_i2c_scan", "error_" + std::to_string(code), { static_cast<std::uint8_t>(code) });

    // Datagrams as the scanner receives them: discovery answers of each kind, I2C answers.
    {
        // Takes its settings by value and starts a new module for a single datagram. Only the
        // first answer is kept, and no answer gives an empty buffer.
        auto moduleAnswer = [](ModuleConfig c, const ByteBuffer& request) {
            VirtualModule m(c, [] { return std::int64_t(1000); });
            const auto out = m.handleDatagram(request);
            return out.empty() ? ByteBuffer {} : out[0].bytes;
        };
        ModuleConfig db;
        db.i2cDevices.push_back({});
        // Copying the first settings keeps the I2C device; type and address are then changed so
        // that the answers describe different modules.
        ModuleConfig box = db;
        box.type = 0x00080002;
        box.ip = { 192, 168, 16, 101 };
        ModuleConfig old = db;
        old.type = 0x00010000;
        old.version = { 0, 2, 0, 10 };
        old.ip = { 10, 16, 0, 100 };
        const ByteBuffer dbAnswer = moduleAnswer(db, discoveryRequest());
        const ByteBuffer boxAnswer = moduleAnswer(box, discoveryRequest());
        const ByteBuffer oldAnswer = moduleAnswer(old, discoveryRequest());
        const ByteBuffer scan = moduleAnswer(db, buildI2CScanRequest());
        const ByteBuffer info = moduleAnswer(db, *buildI2CRequest(i2cRequests()[1].second));
        // Built by hand, so the seed has an error answer without having to provoke one from the
        // module.
        const ByteBuffer error = buildFrame(fn::I2CError, 0, ByteBuffer { 2 });
        for (bool setbench : { false, true }) {
            const std::string program = setbench ? "setbench_" : "reflasher_";
            corpus.add("fuzz_scanner_decode", program + "discovery", scannerInput(setbench, { dbAnswer, boxAnswer, oldAnswer }));
            corpus.add("fuzz_scanner_decode", program + "i2c", scannerInput(setbench, { scan, info, error }));
            // Two equal answers in one datagram test that both frames are found and that the
            // module is still listed once.
            corpus.add("fuzz_scanner_decode", program + "doubled", scannerInput(setbench, { cat({ dbAnswer, dbAnswer }) }));
        }
    }

    // Firmware files of each kind, and web images of both layouts.
    corpus.add("fuzz_image_header", "db_firmware", firmwareFile(0x00010002, { 1, 0, 2, 11 }, 300));
    corpus.add("fuzz_image_header", "box_firmware", firmwareFile(0x00080002, { 1, 0, 3, 1 }, 200));
    corpus.add("fuzz_image_header", "i2c_firmware", firmwareFile(0x00200001, { 1, 0, 1, 4 }, 256));
    corpus.add("fuzz_image_header", "old_version_word", firmwareFile(0x00010000, { 0, 2, 0, 10 }, 64));
    corpus.add("fuzz_image_header", "web_image", webImage(WebLayout::Standard));
    corpus.add("fuzz_web_image", "standard", webImage(WebLayout::Standard));
    corpus.add("fuzz_web_image", "fat24", webImage(WebLayout::Fat24));
    corpus.add("fuzz_web_image", "wrapped_firmware", *wrapFirmwareImage(firmwareFile(0x00010002, { 1, 0, 2, 11 }, 300)));

    // Uploads: every answer positive, refused midway, a wrong word, a closed connection.
    {
        const ByteBuffer tail = { 0x0D, 0x0A };
        const ByteBuffer refused = { 'W', 'r', 'i', 't', 'e', 'R', 'e', 'f', 'u', 's', 'e', 'd', 0x0D, 0x0A };
        // One read with mode 1 comes first, then five with mode 0. The 64-byte upload below needs
        // just one mode-0 read after the first.
        std::vector<std::pair<std::uint8_t, ByteBuffer>> good = { { 1, tail } };
        for (int i = 0; i < 5; ++i)
            good.push_back({ 0, tail });
        // Works on a copy so that the good sequence stays whole. Three positive reads are kept and
        // the refusal becomes the fourth.
        auto refusedMidway = good;
        refusedMidway.resize(3);
        refusedMidway.push_back({ 2, refused });
        // Two positive reads remain, followed by an entry with mode 0x80 and no tail, so its
        // length byte is 0.
        auto closed = good;
        closed.resize(2);
        closed.push_back({ 0x80, {} });
        const std::vector<std::pair<std::uint8_t, ByteBuffer>> garbage = { { 1, tail }, { 3, { 0x00, 0x33, 0x00 } } };
        for (const char* target : { "fuzz_upload_setbench", "fuzz_upload_reflasher" }) {
            corpus.add(target, "all_positive", uploadInput(300, good));
            corpus.add(target, "refused_midway", uploadInput(300, refusedMidway));
            corpus.add(target, "closed", uploadInput(300, closed));
            corpus.add(target, "garbage_answer", uploadInput(300, garbage));
            corpus.add(target, "one_block", uploadInput(64, { { 1, tail }, { 0, tail } }));
        }
    }

    // The virtual module: each port with the requests the tools send.
    {
        ByteBuffer control;
        for (const auto& [name, frame] : requests)
            control.insert(control.end(), frame.begin(), frame.end());
        corpus.add("fuzz_virtualmodule", "control_every_request", ModuleInput(0x00).stream(1, control).bytes());
        corpus.add("fuzz_virtualmodule", "control_box", ModuleInput(0x40).stream(1, control).bytes());
        ByteBuffer i2c;
        for (const auto& [name, subs] : i2cRequests()) {
            const ByteBuffer f = *buildI2CRequest(subs);
            i2c.insert(i2c.end(), f.begin(), f.end());
        }
        corpus.add("fuzz_virtualmodule", "control_i2c_boot", ModuleInput(0x00).stream(1, i2c).bytes());

        // The names are made std::string here so that the comparisons with == below compare text,
        // not pointers.
        for (const auto& [name, image] : { std::pair { std::string("firmware"), *wrapFirmwareImage(firmwareFile(0x00010002, { 1, 0, 2, 11 }, 300)) },
                                           std::pair { std::string("web_standard"), webImage(WebLayout::Standard) },
                                           std::pair { std::string("web_fat24"), webImage(WebLayout::Fat24) } }) {
            ByteBuffer flash;
            for (const ByteBuffer& f : uploadFrames(image))
                flash.insert(flash.end(), f.begin(), f.end());
            ModuleInput in(0x00);
            in.stream(2, flash);
            if (name == "firmware") {
                // Activation follows the complete upload and names 300, the size of the firmware
                // before wrapping. The reset comes last and goes to the control port rather than
                // the flash port.
                in.stream(2, activateRequest(300));
                in.stream(1, processorResetRequest());
            }
            corpus.add("fuzz_virtualmodule", "flash_" + name, in.bytes());
            if (name == "web_standard") // with the hang and reorder faults
                corpus.add("fuzz_virtualmodule", "flash_hang_reorder", ModuleInput(0x80).stream(2, flash).stream(1, control).bytes());
        }
        ModuleInput udp(0x00);
        udp.datagram(discoveryRequest()).datagram(buildI2CScanRequest()).datagram(versionCheckRequest());
        udp.datagram(*buildI2CRequest(i2cRequests()[1].second));
        corpus.add("fuzz_virtualmodule", "udp_requests", udp.bytes());
        ModuleInput change(0x00);
        ModuleConfig plain;
        const Mac mac = plain.effectiveMac();
        ByteBuffer changeData(mac.begin(), mac.end());
        for (int b : { 10, 16, 0, 7, 255, 255, 255, 0 })
            changeData.push_back(static_cast<std::uint8_t>(b));
        change.datagram(buildFrame(fn::ChangeIp, 0, changeData)).datagram(discoveryRequest());
        corpus.add("fuzz_virtualmodule", "udp_ip_change", change.bytes());
        const std::string text = "AT+VERSION?\r\nOK\r\n";
        corpus.add("fuzz_virtualmodule", "uart_text", ModuleInput(0x00).stream(3, ByteBuffer(text.begin(), text.end())).bytes());
        // Sends the first data block alone, with no erase request before it on the flash port.
        corpus.add("fuzz_virtualmodule", "faults_all", ModuleInput(0x3F).stream(1, control).stream(2, uploadFrames(webImage(WebLayout::Standard))[1]).bytes());
    }

    // Settings files (first byte even) and per-module tables (odd), as ruvo-config writes and reads them.
    const auto textSeed = [](std::uint8_t kind, const std::string& text) {
        ByteBuffer out { kind };
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    corpus.add("fuzz_settings_file", "db_document", textSeed(0, R"({"module": {"mac": "02-52-C0-A8-10-64", "type": "1.2",
 "firmware": "2.10", "hardware": "1.0"}, "settings": {"baudRate": 115200, "flowControl": false,
 "ioLines": [{"line": 1, "input": false, "state": true}, {"line": 2, "input": true}], "ip": "192.168.16.100",
 "mask": "255.255.255.0", "name": "Hall1-Pump", "tcpTimeout": 120}})"));
    corpus.add("fuzz_settings_file", "box_document", textSeed(0, R"({"module": {"type": "8.2"}, "settings":
 {"analogThreshold": 2.5, "outputs": [{"output": 1, "state": true}, {"output": 16, "state": false}]}})"));
    // Without a module part, the target must choose a type itself. There are no box fields here,
    // so it takes 0x00010002.
    corpus.add("fuzz_settings_file", "partial_document", textSeed(0, R"({"settings": {"tcpTimeout": 0}})"));
    // The first row has a comma inside a quoted name. The second writes its MAC with colons and
    // leaves name and mask empty, so optional cells are covered too.
    corpus.add("fuzz_settings_file", "per_module_table", textSeed(1, "mac,name,ip,mask\n"
        "02-52-C0-A8-10-64,\"Hall 1, pump\",192.168.16.150,255.255.255.0\n02:52:C0:A8:10:65,,192.168.16.151,\n"));

    std::cout << corpus.written() << " seeds written to " << argv[1] << "\n";
    return 0;
}
