// Setbench's answer handler against arbitrary reads.
#include "upload_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return ruvo::fuzz::runUpload(ruvo::UploadBehaviour::Setbench, data, size);
}
