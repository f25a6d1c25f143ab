#pragma once
// The pictures of the two module models on the start page, drawn by the
// program itself: a DIN-rail DB board and the BOX housing.
#include <QPixmap>

namespace ruvo::setbench {

QPixmap dbModulePicture(QSize size);
QPixmap boxModulePicture(QSize size);

} // namespace ruvo::setbench
