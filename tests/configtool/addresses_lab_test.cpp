// ruvo-config against virtual modules in one lab for the suite: every address
// a module must not take, in the settings file and in the per-module table, is
// refused with exit code 2 and leaves the modules as they were. An independent
// discovery (a plain broadcast read from the computer's namespace, outside the
// tool's code) shows where each module is and with which mask and name.
#include "labfixture.h"

#include "protocol/frame.h"
#include "protocol/variable_decoder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace ruvo;

namespace {

namespace fs = std::filesystem;

// The defaulted comparison lets whole discovery maps be compared at once. A time-out of -1 means
// that the module reported none, since 0 is a real reading.
struct Seen {
    std::string ip;
    std::string mask;
    std::string name;
    int timeout = -1;
    bool operator==(const Seen&) const = default;
};
// GoogleTest finds this operator through the type's namespace and uses it to print differing
// modules in readable form.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << s.ip << "/" << s.mask << " \"" << s.name << "\" " << s.timeout << " s";
}

std::string dotted(const std::array<std::uint8_t, 4>& a)
{
    // std::to_string takes each byte as a number; streaming a std::uint8_t would print it as a
    // character.
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Every module that answers a read of MAC address, address, mask, time-out and
// name out of pc0 (a broadcast unless `to` names a module), by MAC address. The
// thread must be in the computer's namespace.
std::map<std::string, Seen> discover(const char* to = "192.168.16.255")
{
    // The answers are told apart by their value type further down. Address and mask share one
    // type, so for these the id decides: 0x12 is the address, 0x13 the mask.
    const std::array<std::uint8_t, 5> ids {0x11, 0x12, 0x13, 0x14, 0x15};
    const ByteBuffer request = protocol::buildFrame(protocol::fn::ReadVariables, 0, ids);
    std::map<std::string, Seen> out;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Binding to pc0's own address fixes the sender of the request. The port stays 0, so the
    // system picks a free one and the answers come back to it.
    sockaddr_in from {};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.168.16.5", &from.sin_addr);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(7010);
    ::inet_pton(AF_INET, to, &destination.sin_addr);
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    pollfd watch {fd, POLLIN, 0};
    // The wait starts anew with each datagram: the loop ends after 800 ms of silence, however many
    // modules answer before that.
    while (::poll(&watch, 1, 800) > 0) {
        ByteBuffer buffer(2048);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        const auto frame = n > 0 ? protocol::parseFrame(ByteView(buffer.data(), static_cast<std::size_t>(n))) : std::nullopt;
        // A datagram that is no valid frame is passed over without ending the collection.
        if (!frame)
            continue;
        std::string mac;
        Seen seen;
        for (const auto& item : protocol::decodeVariables(frame->data, protocol::Model::DB).items) {
            if (const auto* m = std::get_if<protocol::MacAddress>(&item.value)) {
                // Six pairs of digits, five dashes and the closing zero make 18 characters.
                char text[18];
                std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m->bytes[0], m->bytes[1], m->bytes[2],
                    m->bytes[3], m->bytes[4], m->bytes[5]);
                mac = text;
            } else if (const auto* a = std::get_if<protocol::Ipv4Bytes>(&item.value)) {
                (item.id == 0x12 ? seen.ip : seen.mask) = dotted(a->bytes);
            } else if (const auto* t = std::get_if<protocol::TcpTimeout>(&item.value)) {
                seen.timeout = t->seconds;
            } else if (const auto* name = std::get_if<protocol::DeviceName>(&item.value)) {
                // Names come padded with blanks. For "RUVO-100   " the last other character is at
                // 7, so 8 characters are kept; for a name of blanks only, npos + 1 wraps to 0 and
                // the result is empty.
                seen.name = name->text().substr(0, name->text().find_last_not_of(' ') + 1);
            }
        }
        // An answer without a MAC address has no key and is dropped. A module that answers twice
        // still counts once, with its last answer.
        if (!mac.empty())
            out[mac] = seen;
    }
    ::close(fd);
    return out;
}

// The last four bytes of these MAC addresses are the module's starting address in hexadecimal:
// C0-A8-10-64 is 192.168.16.100. They stay the same when a test moves the module.
const std::string kTarget = "02-52-C0-A8-10-64"; // 192.168.16.100
const std::string kOther = "02-52-C0-A8-10-65";  // 192.168.16.101
const std::string kThird = "02-52-C0-A8-10-66";  // 192.168.16.102

class AddressLab : public lab::SuiteLabFixture {
protected:
    static void SetUpTestSuite()
    {
        // discover() needs this thread in the computer's namespace, so the lab comes first, then
        // the entry, then the reading. If either step fails, before_ stays empty.
        if (startSuiteLab("ruvo-address-lab", {"--count", "3", "--base-ip", "192.168.16.100"}))
            ready_ = lab_->enterPcNamespace();
        if (ready_)
            before_ = discover();
    }
    void SetUp() override
    {
        SuiteLabFixture::SetUp();
        // A skip or fatal failure in the base SetUp() returns only from that function, so it has
        // to be checked before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(before_.size(), 3u);
    }

    static void writeText(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    static lab::CommandResult config(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv {"env", "HOME=" + path("home"), RUVO_CONFIG_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return lab_->runInPc(argv);
    }

    // All tests of the suite compare with this one reading, so each must leave the modules as it
    // found them.
    static inline std::map<std::string, Seen> before_; // the three modules as they started
};

TEST_F(AddressLab, EveryAddressAModuleCannotTakeIsRefusedAndNothingChanges)
{
    ASSERT_EQ(before_.at(kTarget), (Seen {"192.168.16.100", "255.255.255.0", "RUVO-100", 0}));
    // Each case is joined with a valid new name, so a tool that wrote the good part and refused
    // only the rest would be caught by the last check. For the mask: 100 & 248 is 96, so the
    // subnet runs from .96 to .103 and pc0 at .5 lies outside it.
    const struct {
        const char* settings;
        const char* reason;
    } cases[] = {
        {R"("ip": "192.168.16.255")", "192.168.16.255 is the broadcast address of 192.168.16.0/24"},
        {R"("ip": "192.168.16.0")", "192.168.16.0 is the network address of 192.168.16.0/24"},
        {R"("ip": "192.168.16.5")", "192.168.16.5 is an address of this computer (pc0)"},
        {R"("ip": "192.168.16.101")", "another module answers at 192.168.16.101: 02-52-C0-A8-10-65"},
        {R"("mask": "255.255.255.248")",
            "the module will not be reachable from here: no adapter of this computer is in its new subnet "
            "192.168.16.96/29 (--allow-unreachable changes it all the same)"},
    };
    for (const auto& c : cases) {
        writeText("refused.json", std::string(R"({"settings": {"name": "Moved", )") + c.settings + "}}");
        // The dry run reports the same refusal as its plan (tried with the first case).
        for (const bool dryRun : &c == cases ? std::vector {true, false} : std::vector {false}) {
            std::vector<std::string> args {"set", "192.168.16.100", path("refused.json")};
            if (dryRun)
                args.push_back("--dry-run");
            const auto r = config(args);
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_NE(r.output.find("ruvo-config: 192.168.16.100: " + std::string(c.reason) + ". Nothing was written."),
                std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("refused"), std::string::npos) << r.output;
        }
    }
    // One discovery after the loop covers every case, as none of them may have changed anything.
    EXPECT_EQ(discover(), before_);
}

TEST_F(AddressLab, AnotherModulesAddressInThePerModuleTableStopsTheWholeApply)
{
    writeText("timeout.json", R"({"settings": {"tcpTimeout": 90}})");
    const struct {
        const char* csv;
        const char* line;
    } cases[] = {
        {"mac,ip\n02-52-C0-A8-10-64,192.168.16.101\n",
            "02-52-C0-A8-10-64  192.168.16.100   refused    another module answers at 192.168.16.101: 02-52-C0-A8-10-65"},
        {"mac,ip\n02-52-C0-A8-10-66,192.168.16.5\n",
            "02-52-C0-A8-10-66  192.168.16.102   refused    192.168.16.5 is an address of this computer (pc0)"},
        // One new address for two modules: the table itself is refused.
        {"mac,ip\n02-52-C0-A8-10-64,192.168.16.150\n02-52-C0-A8-10-66,192.168.16.150\n",
            "modules.csv: row 3, ip: 192.168.16.150 is given on row 2 too. Nothing was sent."},
        {"mac,mask\n02-52-C0-A8-10-65,255.255.255.128\n02-52-C0-A8-10-66,255.255.255.0\n02-52-C0-A8-10-64,255.255.255.252\n",
            "02-52-C0-A8-10-64  192.168.16.100   refused    192.168.16.100 is the network address of 192.168.16.100/30"},
    };
    for (const auto& c : cases) {
        writeText("modules.csv", c.csv);
        // c refers into the array, so its address equals cases for the first element only; that
        // case runs as a dry run and then for real.
        for (const bool dryRun : &c == cases ? std::vector {true, false} : std::vector {false}) {
            std::vector<std::string> args {"apply", path("timeout.json"), "--scan", "--per-module", path("modules.csv")};
            if (dryRun)
                args.push_back("--dry-run");
            const auto r = config(args);
            EXPECT_EQ(r.exitCode, 2) << r.output;
            EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        }
    }
    // Not even the time-out, which every module could take, was written.
    EXPECT_EQ(discover(), before_);
}

TEST_F(AddressLab, AnUnreachableSubnetIsTakenWhenTheUserSaysSo)
{
    writeText("narrow.json", R"({"settings": {"mask": "255.255.255.248"}})");
    const auto r = config({"set", "192.168.16.101", path("narrow.json"), "--allow-unreachable"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Allowed: the module will not be reachable from here at 192.168.16.101."), std::string::npos)
        << r.output;
    // The module is asked at its own address, because .255 is no longer its broadcast address:
    // with the /29 mask that is 192.168.16.103.
    const auto narrowed = discover("192.168.16.101");
    // at() throws for a missing key, so a module that did not answer has to end the test here.
    ASSERT_EQ(narrowed.count(kOther), 1u);
    EXPECT_EQ(narrowed.at(kOther).mask, "255.255.255.248");
    // Back to where it was: a subnet this computer reaches needs no option.
    writeText("wide.json", R"({"settings": {"mask": "255.255.255.0"}})");
    EXPECT_EQ(config({"set", "192.168.16.101", path("wide.json")}).exitCode, 0);
    // The comparison also confirms that the shared modules are back in their starting state for
    // the other tests.
    EXPECT_EQ(discover(), before_);
}

} // namespace
