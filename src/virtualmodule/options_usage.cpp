/*
 * Builds the help text of ruvo-module as one long string: raw string literals joined with the port
 * numbers from protocol/ports.h. Those constants are also the defaults in PortSet, so the ports in
 * the text follow a change there; an offset or port given on the command line does not show up
 * here. The other defaults, such as 262144 for the flash size or 3000 for the install time, are
 * typed into the text and have to be edited by hand when the real default changes. The comment at
 * configFileOptions() refers to this text for the file format.
 */
#include "options.h"

#include "protocol/ports.h"

#include <string>

namespace ruvo::vmod {

// Needs no parsed options, so it can be called before or after parseOptions, whatever that
// returned. Several fault lines describe rules kept elsewhere and have to change with them.
// FlashSession counts blocks per connection and closes after the answer: with drop=2 the first
// block leaves the connection open, the second is still answered and then the connection closes.
// An erase is not counted. The brick, flashver and readback faults act in VirtualModule.
std::string usageText()
{
    // The first literal is wrapped in std::string so that each + joins strings; two bare literals
    // cannot be added. Raw text keeps line breaks and column spacing exactly as typed, and ends at
    // the first closing parenthesis directly followed by a double quote, so help text must not
    // contain that pair. At the reorder fault the parentheses around the two ports are split over
    // two literals: the opening one ends a piece, the closing one starts the next.
    return std::string(R"(ruvo-module: virtual Ruvo-TCP modules for trying the tools and for tests.

It answers like a module on every port (discovery, settings, flash loading, UART,
web server) without hardware; run it in a lab network namespace or on 127.0.0.1.

Usage: ruvo-module [options]

Modules
  --ip A.B.C.D            add a module at this address (repeatable); the module
                          options that follow apply to it
  --count N --base-ip A   add N modules at consecutive addresses from A
  --config FILE           read options from FILE (see below)
  Without --ip or --count one module runs at 192.168.16.100.
  Module options given before the first --ip apply to every module.

Module options
  --mask A.B.C.D          subnet mask (255.255.255.0)
  --mac XX-XX-XX-XX-XX-XX MAC address (02-52 followed by the four address bytes)
  --name TEXT             device name, at most 16 characters (RUVO-<last number>)
  --type T                db-reduced (1.0), db (1.2), box (8.2), T.S or 0xTTTTSSSS
  --fw MAJ.MIN --hw MAJ.MIN|none
                          firmware and hardware version (2.10 and 1.0); hw none
                          gives the older firmware-only version word
  --version-word W        the four version bytes: 0x0102030A or 1.2.3.10
  --flash-size BYTES      flash size for uploads (262144)
  --flash-ms MS           silent time while an activated image is installed (3000)
  --restart-ms MS         silent time after a plain processor reset (300)
  --tcp-timeout S  --uart-settings BYTE
  --ad C0,C1,C2,C3,C4     A/D counts; --io-dir D1,D2,D3 and --io-state S1,S2,S3
  --supply V --threshold V --outputs MASK --warnings BITS
  --inputs V1,...,V16     BOX analog inputs in volts
  --uart echo|silent      port )") + std::to_string(kUartPort) + R"( echoes what it receives (echo)
  --i2c ADDR[:key=value,...]
                          an I2C device; keys type, fw, hw, version, name,
                          store (bytes), flashms
  --fault NAME[=VALUE]    none        no fault: clears the faults given before
                          silent      no answer on )" + std::to_string(kDiscoveryPort) + ", " + std::to_string(kControlPort) + " and "
        + std::to_string(kFlashPort) + R"(
                          late=MS     every framed answer waits MS milliseconds
                          badsum      answers carry a wrong checksum
                          split       each answer in two writes (two datagrams)
                          double      each answer twice in one write (datagram)
                          unknownvar  variable answers carry the unknown id 0x17
                          refuse[=WORD] flash blocks answered with WORD
                                      (WriteRefused)
                          drop=N      the flash connection closes after N blocks
                          hang=N      after N blocks the flash connection stays
                                      open but answers nothing more (a new
                                      connection is answered again)
                          reorder     variable read answers ()" + std::to_string(kDiscoveryPort) + ", "
        + std::to_string(kControlPort) + R"() list
                                      the items in reverse order
                          flashver=W  version word reported after flashing, by
                                      the module and its I2C devices
                          i2ccorrupt  I2C block read-backs differ in one byte
                          i2cerr=N    I2C requests answered with bus error N
                          readback=N  the web server serves /hex.hex (the
                                      firmware read-back) with byte N (0: the
                                      first of its 55 AA lead) inverted
                          brick       after flashing the module never comes
                                      back: silent on every port for good
                          flowoff     a UART settings write leaves flow
                                      control off, whatever it asked for

Program options
  -h, --help              this text
  --version               the program's version
  --port-offset N         add N to every port (tests on 127.0.0.1 without root)
  --udp-port --control-port --flash-port --uart-port --http-port P
  --bind A.B.C.D          listen address (default: 0.0.0.0 inside a named network
                          namespace such as the lab's, 127.0.0.1 anywhere else,
                          so that a virtual module never appears on a real network)
  --manage-addresses      add each module's address to the interface of its
  --no-manage-addresses   subnet and remove it at exit (default: on as root
                          inside a named network namespace, such as the lab's)

Configuration file: "key = value" lines named like the options without "--";
keys before the first [module] section (or under [defaults]) apply to every
module; each [module] section needs an "ip" key. Lines starting with # are comments.
)";
}

} // namespace ruvo::vmod
