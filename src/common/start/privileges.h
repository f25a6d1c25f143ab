#pragma once
// Capabilities a program must not keep. Only the echo helper of the package is
// given one (CAP_NET_RAW, for its raw ICMP socket); every other program runs
// with none, whatever a parent or a file capability handed it, because they
// load code that the user's environment chooses (Qt's plugins, themes).
namespace ruvo {

// Clears the effective, permitted, inheritable and ambient sets of the calling
// thread for good. True when nothing is left.
bool dropCapabilities();

// For a program's main(), before anything else runs: a user's process gives up
// every capability it holds; root's stays as it is (it holds them as root, not
// from the package). False when a capability could not be given up.
bool dropCapabilitiesUnlessRoot();

// dropCapabilitiesUnlessRoot, saying on standard error when it failed (the
// program must then end: it does not run with a capability).
bool startWithoutCapabilities(const char* program);

// Whether the calling thread holds any capability in its permitted set.
bool holdsAnyCapability();

} // namespace ruvo
