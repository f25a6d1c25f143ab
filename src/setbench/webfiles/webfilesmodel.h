#pragma once
// The web files page without widgets: the list of files with its total, the
// layout choice, "Save *.web" and "Save *.inc", and a load into the module over
// port 8004 with its idle and loading states. Pure code over the web image and
// the upload exchange; the host owns the connection, the dialogs, the boxes
// and the time-out timer, and carries out what each action says.
#include "common/core/bytes.h"
#include "webcontent/uploadexchange.h"
#include "webcontent/webimage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::setbench {

// Variable 0x00 of a module whose flash takes "Fat 24" web images.
constexpr std::uint32_t kFat24ModuleType = 0x00080002;

struct PageBox {
    std::string text;
    std::string caption;
    bool operator==(const PageBox&) const = default;
};

// What the host does after an event of the page, in this order: send `send`,
// move the progress bar, close the connection the way "Close" does (a graceful
// close: the bytes just sent still reach the module), show the box.
struct WebFilesAction {
    ByteBuffer send;
    std::optional<int> progress;
    bool closeConnection = false;
    std::optional<PageBox> box;
    // Start (or restart) the wait for the module's next answer, or stop it.
    bool startAnswerTimer = false;
    bool stopAnswerTimer = false;
};

enum class WebFilesState { Idle, Loading };

class WebFilesPage {
public:
    // A module gets this long to answer the erase request and each block.
    static constexpr int kAnswerTimeoutMs = 10000;

    // "Add files...": each readable file, in the order given, becomes one list
    // entry; a file that cannot be read is not listed and is named in the box.
    struct AddOutcome {
        int added = 0;
        std::optional<PageBox> box;
    };
    AddOutcome addFiles(const std::vector<std::string>& paths);
    // "Remove file": false (nothing changes) when `index` names no entry.
    bool removeFile(int index);
    // "Clear list".
    void clearList();

    const std::vector<CWWWFile>& files() const { return files_; }
    // "(100) index.html" for each entry.
    std::vector<std::string> itemTexts() const;
    std::int64_t totalLength() const { return totalLength_; }
    // "3129 Bytes".
    std::string totalLengthText() const;

    // The hidden "Fat 24" box: set from the type of the last module read on the
    // main port, it selects the layout of every image the page builds.
    static bool isFat24Type(std::uint32_t moduleType) { return moduleType == kFat24ModuleType; }
    void setFat24(bool fat24) { fat24_ = fat24; }
    bool fat24() const { return fat24_; }
    WebLayout layout() const { return fat24_ ? WebLayout::Fat24 : WebLayout::Standard; }

    // The name "Save *.web" writes to: ".web" is appended unless the chosen
    // name ends in it (case-sensitive, so x.WEB becomes x.WEB.web).
    static std::string webFilePath(const std::string& chosenName);
    struct SaveOutcome {
        bool written = false;
        std::string path;
        std::optional<PageBox> box;
    };
    // Nothing happens for an empty list. An image the layout cannot hold, or
    // a name with a space, is refused with a box and no file is written.
    SaveOutcome saveWebFile(const std::string& chosenName);
    // "Save *.inc": only while the page is visible and the list has entries.
    SaveOutcome saveIncludeFile(const std::string& chosenName, bool pageVisible);

    // "Load". The image is built first: one that is refused leaves the module
    // untouched (nothing is erased) and shows why.
    WebFilesAction load(bool connectionOpen);
    // One read of the port-8004 connection while the page is shown.
    WebFilesAction uploadAnswer(ByteView oneRead, bool connectionOpen);
    // The connection closed or failed: a load under way ends, without a box.
    WebFilesAction connectionEnded();
    // The module did not answer within kAnswerTimeoutMs.
    WebFilesAction answerTimedOut();

    WebFilesState state() const { return state_; }
    int progress() const { return progress_; }
    // The image being loaded; empty when no load is under way.
    const ByteBuffer& webImage() const { return upload_.image(); }

private:
    WebFilesAction endLoad();
    void recomputeTotal();

    std::vector<CWWWFile> files_;
    std::int64_t totalLength_ = 0;
    bool fat24_ = false;
    WebFilesState state_ = WebFilesState::Idle;
    int progress_ = 0;
    UploadSession upload_ { UploadBehaviour::Setbench };
};

} // namespace ruvo::setbench
