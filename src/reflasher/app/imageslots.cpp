#include "reflasher/app/imageslots.h"

#include "common/start/remembered.h"
#include "common/widgets/elidedlabel.h"
#include "reflasher/app/statetext.h"
#include "reflasher/app/targetsettings.h"

#include <QCoreApplication>
#include <QLabel>

#include <optional>

namespace ruvo::reflasher {

namespace {

const QString kNoImageVersion = QStringLiteral("--.--");

QString text(const std::string& s) { return QString::fromStdString(s); }

QString& pathOf(ImageKind kind)
{
    TargetSettings& target = targetSettings();
    return kind == ImageKind::Bin ? target.binPath : kind == ImageKind::Bi2 ? target.bi2Path : target.webPath;
}

std::optional<LoadedImage>& imageOf(ImageSet& images, ImageKind kind)
{
    return kind == ImageKind::Bin ? images.bin : kind == ImageKind::Bi2 ? images.bi2 : images.web;
}

std::vector<std::string> stdPaths(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& p : list)
        out.push_back(p.toStdString());
    return out;
}

// The file dialog's filter and the name of the folder remembered for the kind.
struct ImageFileKind {
    QString filter;
    QString folderName;
};

ImageFileKind fileKindOf(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Bin: return {QStringLiteral("Bin files (*.bin)"), QStringLiteral("bin")};
    case ImageKind::Bi2: return {QStringLiteral("I2C devices bin files (*.bi2)"), QStringLiteral("bi2")};
    case ImageKind::Web: break;
    }
    return {QStringLiteral("Web files (*.web)"), QStringLiteral("web")};
}

} // namespace

ImageSlots::ImageSlots(ImageLabels bin, ImageLabels bi2, ImageLabels web, StateLine stateLine)
    : bin_(bin)
    , bi2_(bi2)
    , web_(web)
    , stateLine_(std::move(stateLine))
{
}

bool ImageSlots::loadForBatch(const TargetSettings& target, const std::function<void(const std::string&)>& refused)
{
    const TriedPaths tried {stdPaths(target.binTried), stdPaths(target.bi2Tried), stdPaths(target.webTried)};
    return loadImageFiles(target.binPath.toStdString(), target.bi2Path.toStdString(), target.webPath.toStdString(),
        images_, refused, tried);
}

void ImageSlots::choose(ImageKind kind, const FileChooser& chooser, const QString& rememberedProgram)
{
    const ImageFileKind file = fileKindOf(kind);
    const QString key = QStringLiteral("folders/") + file.folderName;
    QString folder = QCoreApplication::applicationDirPath();
    if (!rememberedProgram.isEmpty())
        folder = Remembered(rememberedProgram).folder(key, folder);
    const QString chosen = chooser ? chooser(file.filter, folder) : QString();
    if (!chosen.isEmpty()) {
        pathOf(kind) = chosen;
        if (!rememberedProgram.isEmpty())
            Remembered(rememberedProgram).rememberFolderOf(key, chosen);
    }
    // Chosen or cancelled, all three images are loaded again from their paths.
    reload();
}

void ImageSlots::reload()
{
    const TargetSettings& target = targetSettings();
    // A refused file is taken off as "Clear" does, and the others are loaded
    // again without it: the window never shows a file that is not loaded.
    for (;;) {
        std::vector<std::string> messages;
        const bool loaded = loadImageFiles(target.binPath.toStdString(), target.bi2Path.toStdString(),
            target.webPath.toStdString(), images_, [&messages](const std::string& message) {
                reportImageError(message);
                messages.push_back(message);
            });
        if (loaded)
            break;
        // Loading stops at the refused file, which is the first one left unloaded.
        std::optional<ImageKind> refused;
        for (ImageKind kind : {ImageKind::Bin, ImageKind::Bi2, ImageKind::Web}) {
            if (pathOf(kind) != kNoTarget && !imageOf(images_, kind)) {
                refused = kind;
                break;
            }
        }
        if (!refused)
            break;
        refuse(*refused, messages);
    }
    showLabels();
}

void ImageSlots::refuse(ImageKind kind, const std::vector<std::string>& messages)
{
    const QString path = pathOf(kind);
    // The first message is the reason; the loader's summary ("Bin file not valid.") follows it.
    const QString reason = messages.empty() ? text(notValidMessage(kind)) : text(messages.front());
    stateLine_(text(fileNameOf(path.toStdString())) + QStringLiteral(": ") + oneStateLine(reason));
    // The whole group goes: no text of an image that is not loaded stays.
    if (kind == ImageKind::Bi2)
        forgetBi2Image();
    else
        clear(kind);
}

void ImageSlots::showLabels()
{
    // A long name is shortened in the middle; the tooltip holds the whole path.
    for (const auto& [kind, labels] :
        {std::pair {ImageKind::Bin, bin_}, std::pair {ImageKind::Bi2, bi2_}, std::pair {ImageKind::Web, web_}}) {
        const std::optional<LoadedImage>& image = imageOf(images_, kind);
        if (!image)
            continue;
        labels.file->setFullText(text(image->fileName), pathOf(kind));
        labels.length->setText(text(image->lengthText));
        if (labels.version)
            labels.version->setText(text(image->versionText));
    }
}

void ImageSlots::clear(ImageKind kind)
{
    pathOf(kind) = kNoTarget;
    imageOf(images_, kind).reset();
    const ImageLabels& labels = kind == ImageKind::Bin ? bin_ : kind == ImageKind::Bi2 ? bi2_ : web_;
    labels.file->setFullText(QStringLiteral("---"));
    labels.length->setText(QStringLiteral("0 Bytes"));
    // The bin version goes with its file; the bi2 version stays until the I2C device is forgotten.
    if (kind == ImageKind::Bin)
        labels.version->setText(kNoImageVersion);
}

void ImageSlots::forgetBi2Image()
{
    clear(ImageKind::Bi2);
    bi2_.version->setText(kNoImageVersion);
}

} // namespace ruvo::reflasher
