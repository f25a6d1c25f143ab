#pragma once
// The main window's three image slots (bin, bi2, web): the images loaded from
// the target's paths and the labels that show them. A file is chosen, loaded
// or refused here; a refused file is taken off as "Clear" does, so the window
// never shows a file that is not loaded.
#include "reflasher/images/imageloader.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace ruvo::widgets {
class ElidedLabel;
}

namespace ruvo::reflasher {

struct TargetSettings;

// One slot's labels: the file's name, its length and, for bin and bi2, the
// version the image carries.
struct ImageLabels {
    widgets::ElidedLabel* file = nullptr;
    QLabel* length = nullptr;
    QLabel* version = nullptr;
};

class ImageSlots {
public:
    // A file-open dialog for one existing file; the empty text when cancelled.
    using FileChooser = std::function<QString(const QString& filter, const QString& startFolder)>;
    // A line of the window's state text.
    using StateLine = std::function<void(const QString& line)>;

    ImageSlots(ImageLabels bin, ImageLabels bi2, ImageLabels web, StateLine stateLine);

    const ImageSet& images() const { return images_; }

    // The command line's images of a batch run, the paths looked at for one
    // found nowhere named; false at the first refused (each message to `refused`).
    bool loadForBatch(const TargetSettings& target, const std::function<void(const std::string&)>& refused);
    // The file dialog for one image, starting in the folder remembered for its
    // kind under `rememberedProgram` (none when empty); chosen or cancelled, the
    // three images are loaded again from their paths.
    void choose(ImageKind kind, const FileChooser& chooser, const QString& rememberedProgram);
    // "Clear": the path, the image and its file labels.
    void clear(ImageKind kind);
    // "Clear *.bi2 file", and the image's version text too: no text of it stays.
    void forgetBi2Image();
    // Every image goes (the engine that borrowed them has gone first).
    void release() { images_ = ImageSet {}; }

private:
    void reload();
    void refuse(ImageKind kind, const std::vector<std::string>& messages);
    void showLabels();

    ImageLabels bin_;
    ImageLabels bi2_;
    ImageLabels web_;
    StateLine stateLine_;
    ImageSet images_;
};

} // namespace ruvo::reflasher
