/*
 * Keeps the list of web files and steers the load of their image into the module, with the two
 * states Idle and Loading. Saving and loading use the same files and layout, so both start from
 * the same content. The load functions touch no socket, timer or widget: they return a
 * WebFilesAction and leave it to the caller to carry it out. While Idle, answers, timeouts and
 * lost connections give an empty action.
 */
#include "setbench/webfiles/webfilesmodel.h"

#include "webcontent/includeexport.h"
#include "webcontent/webfile.h"

namespace ruvo::setbench {

namespace {

constexpr const char* kLoadErrorCaption = "Load files error";
constexpr const char* kErrorCaption = "Error";

bool endsWith(const std::string& s, const std::string& end)
{
    // The size check comes first, since the subtraction would wrap around for a string shorter
    // than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// One unreadable file does not stop the rest: the others are added, and a single box names all
// that failed. A path given twice is added twice.
WebFilesPage::AddOutcome WebFilesPage::addFiles(const std::vector<std::string>& paths)
{
    AddOutcome out;
    std::string unreadable;
    for (const auto& path : paths) {
        auto file = loadWebFile(path);
        if (!file) {
            unreadable += "\n" + path;
            continue;
        }
        files_.push_back(std::move(*file));
        ++out.added;
    }
    recomputeTotal();
    if (!unreadable.empty())
        out.box = PageBox { "These files cannot be read and were not added:" + unreadable, kErrorCaption };
    return out;
}

bool WebFilesPage::removeFile(int index)
{
    // Negative values are refused before the cast to an unsigned type. False tells the caller that
    // the list is unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size())
        return false;
    files_.erase(files_.begin() + index);
    recomputeTotal();
    return true;
}

void WebFilesPage::clearList()
{
    files_.clear();
    recomputeTotal();
}

void WebFilesPage::recomputeTotal()
{
    // Summed from scratch after every change of the list, so the total cannot drift from the
    // files.
    totalLength_ = 0;
    for (const auto& f : files_)
        totalLength_ += f.length;
}

std::vector<std::string> WebFilesPage::itemTexts() const
{
    std::vector<std::string> out;
    for (const auto& f : files_)
        out.push_back(std::string("(").append(std::to_string(f.length)).append(") ").append(f.fileName));
    return out;
}

std::string WebFilesPage::totalLengthText() const { return std::to_string(totalLength_) + " Bytes"; }

std::string WebFilesPage::webFilePath(const std::string& chosenName)
{
    // The comparison is case-sensitive: "site" becomes "site.web", "site.web" stays, and
    // "site.WEB" becomes "site.WEB.web".
    return endsWith(chosenName, ".web") ? chosenName : chosenName + ".web";
}

WebFilesPage::SaveOutcome WebFilesPage::saveWebFile(const std::string& chosenName)
{
    SaveOutcome out;
    if (files_.empty())
        return out;
    out.path = webFilePath(chosenName);
    ByteBuffer image;
    // The image is complete in memory before the file is written, so a failed build leaves an
    // existing file as it was.
    const auto built = buildWebImage(files_, layout(), image);
    if (!built.ok) {
        out.box = PageBox { built.error, kErrorCaption };
        return out;
    }
    if (!writeFileBytes(out.path, image)) {
        out.box = PageBox { "Cannot create file " + out.path + ".", kErrorCaption };
        return out;
    }
    out.written = true;
    return out;
}

WebFilesPage::SaveOutcome WebFilesPage::saveIncludeFile(const std::string& chosenName, bool pageVisible)
{
    SaveOutcome out;
    if (!pageVisible || files_.empty())
        return out;
    ByteBuffer image;
    // The qualifier picks the free function; the bare name would find this member instead.
    const auto exported = ruvo::saveIncludeFile(chosenName, files_, layout(), image);
    out.path = exported.path;
    out.written = exported.written;
    if (!exported.written)
        out.box = PageBox { exported.error, kErrorCaption };
    return out;
}

WebFilesAction WebFilesPage::load(bool connectionOpen)
{
    WebFilesAction out;
    ByteBuffer image;
    // Built before the connection is looked at, so a problem with the files is reported first,
    // even without a connection.
    const auto built = buildWebImage(files_, layout(), image);
    if (!built.ok) {
        out.box = PageBox { built.error, kLoadErrorCaption };
        return out;
    }
    if (!connectionOpen) {
        out.box = PageBox { "Socket not active !", kLoadErrorCaption };
        return out;
    }
    const UploadStep step = upload_.start(std::move(image));
    // If the session does not get under way, the page never enters Loading, and only the box is
    // returned.
    if (step.state != UploadState::InProgress) {
        out.box = PageBox { step.message, kLoadErrorCaption };
        return out;
    }
    // The progress bar keeps its last position until the first block is sent.
    state_ = WebFilesState::Loading;
    out.send = step.send;
    out.startAnswerTimer = true;
    return out;
}

WebFilesAction WebFilesPage::uploadAnswer(ByteView oneRead, bool connectionOpen)
{
    WebFilesAction out;
    // Bytes that arrive outside a load are dropped.
    if (state_ != WebFilesState::Loading)
        return out;
    const UploadStep step = upload_.handleUploadAnswer(oneRead, connectionOpen);
    out.send = step.send;
    if (step.progress) {
        progress_ = *step.progress;
        out.progress = progress_;
    }
    // Set ahead of the branch below, so a close the session asks for is passed on whether or not
    // the load goes on.
    out.closeConnection = step.closeConnection;
    if (step.state == UploadState::InProgress) {
        // An answer that is no status answer changes nothing, the wait included.
        out.startAnswerTimer = !step.send.empty();
        return out;
    }
    // Any state but InProgress ends the load, success and failure alike; a box appears only if the
    // session has something to say.
    state_ = WebFilesState::Idle;
    out.stopAnswerTimer = true;
    if (!step.message.empty())
        out.box = PageBox { step.message, kErrorCaption };
    return out;
}

WebFilesAction WebFilesPage::endLoad()
{
    // A new session discards the image and the position of the broken load, so the next one starts
    // from the beginning.
    upload_ = UploadSession(UploadBehaviour::Setbench);
    state_ = WebFilesState::Idle;
    WebFilesAction out;
    out.stopAnswerTimer = true;
    return out;
}

WebFilesAction WebFilesPage::connectionEnded()
{
    // A close requested by this class also ends up here, but by then the state is Idle and nothing
    // is reported.
    if (state_ != WebFilesState::Loading)
        return {};
    return endLoad();
}

WebFilesAction WebFilesPage::answerTimedOut()
{
    if (state_ != WebFilesState::Loading)
        return {};
    // The state goes to Idle before the caller closes the connection, so the disconnect that
    // follows is not taken for a second failure.
    WebFilesAction out = endLoad();
    out.closeConnection = true;
    out.box = PageBox { "Load web error : the module stopped answering.", kErrorCaption };
    return out;
}

} // namespace ruvo::setbench
