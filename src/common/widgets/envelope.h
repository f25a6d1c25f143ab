#pragma once
// The envelope picture of the About boxes, drawn rather than shipped.
#include <QPixmap>

namespace ruvo::widgets {

QPixmap envelopePixmap(int size);

} // namespace ruvo::widgets
