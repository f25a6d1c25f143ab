/*
 * Empties the calling thread's capability sets and then reads them back, so success rests on the
 * state found afterwards and not only on what the calls return. Doubt counts as failure: sets that
 * cannot be read are taken as held. startWithoutCapabilities adds only the message.
 */
#include "common/start/privileges.h"

#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ruvo {

bool holdsAnyCapability()
{
    cap_t current = cap_get_proc();
    if (!current)
        return true; // not known: assume the worst
    cap_t none = cap_init();
    // cap_compare gives 0 for equal sets alone, so one flag left in the effective, permitted or
    // inheritable set is enough, as is a failed cap_init.
    const bool holds = !none || cap_compare(current, none) != 0;
    cap_free(none);
    cap_free(current);
    return holds;
}

bool dropCapabilities()
{
    cap_t none = cap_init();
    if (!none)
        return false;
    const bool cleared = cap_set_proc(none) == 0;
    cap_free(none);
    // Ambient capabilities cannot outlive the permitted ones; cleared all the same.
    const bool ambientCleared = cap_reset_ambient() == 0 || errno == EINVAL;
    return cleared && ambientCleared && !holdsAnyCapability();
}

bool dropCapabilitiesUnlessRoot()
{
    if (::getuid() == 0 || ::geteuid() == 0)
        return true;
    if (!holdsAnyCapability())
        return true;
    return dropCapabilities();
}

} // namespace ruvo

namespace ruvo {

bool startWithoutCapabilities(const char* program)
{
    if (dropCapabilitiesUnlessRoot())
        return true;
    std::fprintf(stderr, "%s: cannot give up the capabilities it was started with, and does not run with them\n",
        program);
    return false;
}

} // namespace ruvo
