# The Debian package of the tools, made by CPack (scripts/package.sh runs it).
# Its dependencies come from the programs' libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvo-tcp-tools)
set(CPACK_PACKAGE_VENDOR Varnok)
set(CPACK_PACKAGE_CONTACT "Varnok Ruvo-TCP tools <ruvo-tools@varnok.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips programs, in the staging folder before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStrip.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision is the newest changelog entry's (its version before the "-"
# is the project's; a test holds them together).
file(STRINGS ${PROJECT_SOURCE_DIR}/data/debian/changelog newest LIMIT_COUNT 1)
string(REGEX REPLACE "^[^ ]+ \\([^)]*-([0-9]+)\\).*" "\\1" CPACK_DEBIAN_PACKAGE_RELEASE "${newest}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.varnok.example)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# debconf asks whether the echo helper may hold cap_net_raw; the rest comes from
# the programs' libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "debconf (>= 0.5) | debconf-2.0")
# setcap for the post-install step; ip for the neighbour-table reset.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, iproute2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/data/debian/templates
  ${PROJECT_SOURCE_DIR}/data/debian/config
  ${PROJECT_SOURCE_DIR}/data/debian/preinst
  ${PROJECT_SOURCE_DIR}/data/debian/postinst
  ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "firmware upgrade and configuration tools for Ruvo-TCP modules
Tools for engineers who install, configure and upgrade Ruvo-TCP Ethernet
modules and the I2C devices behind them. Reflasher upgrades a module's
firmware, its web image and the firmware of an I2C device, in a window or
unattended from a script. Setbench configures and exercises one module:
settings, A/D and I/O, I2C, the UART terminal and the web files.
ruvo-fleet upgrades many modules at once from the command line, ruvo-config
reads, compares and writes modules' settings as JSON files, ruvo-image
builds and inspects image files, and ruvo-module plays virtual modules for
trying the tools and for tests.")

include(CPack)
