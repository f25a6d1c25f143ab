#pragma once
// Writing what the tool makes: a packed image streamed file by file (the
// files' bytes are copied by the kernel where it can, never held in memory all
// at once), and the entries of an unpacked image below a folder without ever
// following a link out of it.
#include "packplan.h"
#include "unpackplan.h"

#include <string>

namespace ruvo::imagetool {

// Writes the plan's head and then each file's bytes to `output`. A file whose
// size changed since it was listed fails the job. On failure the output is
// removed and `error` says why.
bool writePackedImage(const PackPlan& plan, const std::string& output, std::string& error);

// Creates `folder` if needed and writes each planned entry of `image` below it,
// creating its folders. A folder or file below `folder` that is a link is not
// followed: the write fails instead.
bool writeUnpackedImage(ByteView image, const UnpackPlan& plan, const std::string& folder, std::string& error);

} // namespace ruvo::imagetool
