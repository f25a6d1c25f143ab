#pragma once
// A one-line field made as wide as a given text needs in the field's own font,
// frame and margins included, and again whenever its font or style changes
// (the desktop's font): "255" for one byte of an address, so that a larger
// font never cuts a digit off.
class QLineEdit;
class QString;

namespace ruvo::widgets {

enum class FieldFit {
    Exactly, // the field keeps that width (a byte of an address)
    AtLeast, // the field may grow with its layout
};

// `extra`: pixels for what sits inside the field besides the text (an icon).
void fitFieldTo(QLineEdit* field, const QString& widest, FieldFit fit, int extra = 0);

} // namespace ruvo::widgets
