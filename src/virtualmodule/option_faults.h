#pragma once
// ruvo-module's --fault NAME[=VALUE]: the faults a module is told to show. Pure.
#include "module_config.h"

#include <optional>
#include <string_view>

namespace ruvo::vmod {

// `faults` with the one that `text` names added (none clears them); nothing
// when the name or its value is not understood.
std::optional<Faults> applyFault(Faults faults, std::string_view text);

} // namespace ruvo::vmod
