// Runs one upgrade with the real engine and prints each notice on standard
// output ("M text", "P percent", "SUCCEEDED", "FAILED"); the exit code is 0 after
// Succeeded. The lab tests run it inside the lab's computer namespace.
//   reflasher_engine_driver IP [--bin F] [--bi2 F --i2ca N] [--web F]
#include "common/start/runtimefolder.h"
#include "reflasher/engine/vrkcreflasher.h"
#include "reflasher/images/imageloader.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace ruvo;
using namespace ruvo::reflasher;

// Exit codes: 2 for unusable arguments or images that don't load, 1 for an upgrade that is not
// started or fails, 0 only after Succeeded.
int main(int argc, char** argv)
{
    ruvo::providePrivateRuntimeFolder();
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const std::string ip = argv[1];
    // "0" is the loader's marker for no image, so an option that is left out simply leaves that
    // image out of the upgrade.
    std::string binPath = "0", bi2Path = "0", webPath = "0";
    int i2cAddress = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--bin")
            binPath = argv[i + 1];
        else if (option == "--bi2")
            bi2Path = argv[i + 1];
        else if (option == "--web")
            webPath = argv[i + 1];
        else if (option == "--i2ca")
            i2cAddress = std::atoi(argv[i + 1]);
        else
            return 2;
    }
    ImageSet images;
    const auto toStderr = [](const std::string& m) { std::cerr << "image: " << m << "\n"; };
    if (!loadImageFiles(binPath, bi2Path, webPath, images, toStderr))
        return 2;

    // Starts as failure, so an event loop that ends without a Succeeded notice still reports 1.
    int exitCode = 1;
    VRKCReflasher engine(
        [&](UpgradeEvent kind, int percent, const std::string& text) {
            switch (kind) {
            case UpgradeEvent::Message: std::cout << "M " << text << std::endl; break;
            case UpgradeEvent::Progress: std::cout << "P " << percent << std::endl; break;
            case UpgradeEvent::Succeeded:
                std::cout << "SUCCEEDED" << std::endl;
                exitCode = 0;
                break;
            case UpgradeEvent::Failed:
                std::cout << "FAILED" << std::endl;
                exitCode = 1;
                break;
            }
            // Quitting is put off by 200 ms instead of done here: the callback runs inside the
            // engine, which gets to return and finish what it has queued.
            if (kind == UpgradeEvent::Succeeded || kind == UpgradeEvent::Failed)
                QTimer::singleShot(200, &app, [&app] { app.quit(); });
        });
    engine.setReportFunction([](const std::string& text) { std::cerr << "report: " << text << "\n"; });
    // Gives a pointer into `images`, or null for an image that was not loaded; `images` has to
    // stay alive and unchanged while the engine runs.
    const auto image = [](const std::optional<LoadedImage>& i) { return i ? &*i : nullptr; };
    if (!engine.startUpgrade(ip, i2cAddress, image(images.bin), image(images.bi2), image(images.web), true))
        return 1;
    app.exec();
    return exitCode;
}
