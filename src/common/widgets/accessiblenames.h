#pragma once
// Combo boxes that a screen reader names by what they are ("UART baud rate"),
// not by the entry they show: on Linux, Qt's own interface for a combo box gives
// its current text as its name and leaves the naming to a label relation, which
// a box without a label (or a reader that ignores relations) never gets.

namespace ruvo::widgets {

// Installs the interface for every QComboBox: its name is its accessible name,
// or the text of the label whose buddy it is. Call once, right after the
// QApplication.
void installComboBoxNames();

} // namespace ruvo::widgets
