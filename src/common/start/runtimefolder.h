#pragma once
// Qt keeps sockets and locks in the user's runtime folder (XDG_RUNTIME_DIR). A
// desktop session sets one; sudo, cron, ssh without a session and CI do not, and
// Qt then warns on every start. The programs give themselves a private one instead.
#include <string>

namespace ruvo {

// Leaves a usable XDG_RUNTIME_DIR alone (a folder owned by this user with mode
// 0700). Otherwise makes /tmp/ruvo-runtime-UID (0700, checked to be this user's
// own folder and not a link) or, when someone else holds that name, a fresh
// folder beside it, and sets XDG_RUNTIME_DIR to it. Returns the folder in use,
// or empty when none could be made (Qt then says why itself).
std::string providePrivateRuntimeFolder();

} // namespace ruvo
