/*
 * Keeps the files a run leaves behind whole: bytes go to a temporary file first and take the
 * target's name only at the commit. RunEnding also passes the signal watcher's count on as its own
 * signal and checks the report path against the run's inputs.
 */
#include "common/runcontrol/runending.h"

#include <QSaveFile>

#include <filesystem>

namespace ruvo {

std::string writeFileAtomically(const std::string& path, const QByteArray& bytes)
{
    QSaveFile file(QString::fromStdString(path));
    // The order matters: a short write returns before commit, so QSaveFile drops the temporary
    // file and the old one stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return {};
}

RunEnding::RunEnding(std::string reportPath, QObject* parent)
    : QObject(parent)
    , reportPath_(std::move(reportPath))
{
    connect(&watcher_, &InterruptWatcher::interrupted, this, &RunEnding::interrupted);
}

std::string RunEnding::writeReportTo(const std::string& path, const QByteArray& json)
{
    if (path.empty())
        return {};
    const std::string problem = writeFileAtomically(path, json);
    return problem.empty() ? problem : "the report " + path + " cannot be written: " + problem;
}

std::string RunEnding::overwritesInput(const std::vector<std::string>& inputs) const
{
    for (const std::string& input : inputs) {
        // Compares the files themselves, so a link to an input counts too. With the error code, a
        // report that does not exist yet is simply no match instead of an exception.
        std::error_code ec;
        if (!reportPath_.empty() && !input.empty() && std::filesystem::equivalent(reportPath_, input, ec))
            return "--report " + reportPath_ + " would replace the input file " + input;
    }
    return {};
}

} // namespace ruvo
