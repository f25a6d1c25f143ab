#pragma once
// The command line and configuration file of ruvo-module, turned into module
// descriptions. Pure apart from reading the configuration file.
#include "module_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::vmod {

struct PortSet {
    std::uint16_t udp = 7010;
    std::uint16_t control = 8010;
    std::uint16_t flash = 8004;
    std::uint16_t uart = 8000;
    std::uint16_t http = 80;
};

enum class AddressMode { Auto, On, Off };

struct ProgramOptions {
    std::vector<ModuleConfig> modules;
    PortSet ports;
    std::string bindAddress = "0.0.0.0";
    bool bindGiven = false; // without --bind, only a lab namespace listens on every address
    AddressMode manageAddresses = AddressMode::Auto; // Auto: on when running as root
    bool help = false;
};

// Nothing, with `error` set, when an option or value is not understood.
std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

// The options a configuration file stands for (see usageText()).
std::optional<std::vector<std::string>> configFileOptions(std::string_view text, std::string& error);

// Single values, exposed for tests.
std::optional<Faults> applyFault(Faults faults, std::string_view text);
std::optional<I2CDeviceConfig> parseI2CDevice(std::string_view text);
std::optional<std::uint32_t> parseType(std::string_view text);
std::optional<VersionBytes> parseVersionWord(std::string_view text);
std::optional<Mac> parseMac(std::string_view text);

std::string usageText();

} // namespace ruvo::vmod
