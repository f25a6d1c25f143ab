/*
 * Turns what a test wants to check into plain values: file contents as bytes, QString as UTF-8,
 * folder listings in name order and message boxes as records. The message-box function is one for
 * the process, so one BoxRecorder at a time can be in charge of it.
 */
#pragma once
// Small helpers shared by the common-support tests.
#include "common/logging/reporter.h"

#include <QDir>
#include <QString>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ruvotest {

inline std::optional<std::string> readFile(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    // No value means the file could not be opened; an empty file gives an empty string.
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

struct RecordedBox {
    QString text;
    QString caption;
    ruvo::BoxIcon icon;
};

// Installs a message-box function that records instead of showing; removes it again.
class BoxRecorder {
public:
    BoxRecorder()
    {
        // The installed function holds this object's address, hence the deleted copies and the
        // reset in the destructor.
        ruvo::setMessageBoxFunction([this](const QString& text, const QString& caption, ruvo::BoxIcon icon) {
            boxes.push_back({ text, caption, icon });
        });
    }
    ~BoxRecorder() { ruvo::setMessageBoxFunction({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;
};

} // namespace ruvotest
