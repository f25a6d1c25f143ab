#pragma once
// Turns the answer frames of one request into writes or datagrams, shaped by
// the module's faults (late, bad checksum, split, doubled).
#include "actions.h"
#include "module_config.h"

namespace ruvo::vmod {

StreamActions shapeForStream(const Faults& faults, const std::vector<ByteBuffer>& frames);
OutDatagrams shapeForDatagrams(const Faults& faults, const std::vector<ByteBuffer>& frames);

} // namespace ruvo::vmod
