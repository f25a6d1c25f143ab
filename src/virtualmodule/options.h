#pragma once
// The command line and configuration file of ruvo-module, turned into module
// descriptions. Pure apart from reading the configuration file. The single
// values are read by option_values.h, the faults by option_faults.h.
#include "module_config.h"
#include "option_faults.h"
#include "option_values.h"
#include "protocol/ports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::vmod {

struct PortSet {
    std::uint16_t udp = kDiscoveryPort;
    std::uint16_t control = kControlPort;
    std::uint16_t flash = kFlashPort;
    std::uint16_t uart = kUartPort;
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

// True when `arg` is an option that takes the next argument as its value (for
// the --version and --help pre-scan), from the same tables as parseOptions.
bool optionTakesValue(std::string_view arg);

std::string usageText();

} // namespace ruvo::vmod
