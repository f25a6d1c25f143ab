#pragma once
// A key given twice in one object of a JSON text. Qt's reader keeps one of the
// two without a word, so a settings file that sets a value twice would be
// taken with either; this second reading finds the repeat. Keys are compared
// as the reader decodes them, escapes resolved ("na\u006de" is "name"). Pure.
#include <QByteArray>

#include <string>

namespace ruvo::moduleconfig {

// Empty when no object holds a key twice; otherwise the refusal, naming where
// the key stands: "settings.ioLines[2].line: given twice ...". A text this
// reader cannot read at all is refused with its reason.
std::string repeatedKeyProblem(const QByteArray& json);

} // namespace ruvo::moduleconfig
