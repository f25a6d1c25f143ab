// The loader's default report, apart from the loader so that a program that
// reports its own way (ruvo-image) does not link the logging.
#include "imageloader.h"

#include "common/logging/reporter.h"

namespace ruvo {

void reportImageError(const std::string& message) { reportText(QString::fromStdString(message)); }

} // namespace ruvo
