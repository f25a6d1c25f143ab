#include "reflasher/app/windows.h"

#include "common/logging/logfile.h"
#include "reflasher/versiontext.h"

namespace ruvo::reflasher {

widgets::AboutOptions reflasherAboutOptions()
{
    widgets::AboutOptions options = widgets::AboutOptions::reflasher();
    // One version text for the box and the read-back's User-Agent.
    options.versionText = QString::fromUtf8(kReflasherVersionText);
    return options;
}

void sayLogTroubleIn(TFormMain& window)
{
    setLogTroubleNoticeOn(window, [&window](const QString& text) { window.showNote(text); });
}

ReflasherWindows::ReflasherWindows()
    : main()
    , scan(discovery::ScanFormOptions::reflasher(), main.scanner(), &main)
    , about(reflasherAboutOptions(), &main)
    , scanI2C(main.scanner(), &main)
{
    main.setDialogs(&scan, &about, &scanI2C);
    scan.setPickFunction([this](const discovery::VRKCVarnokDevice& device) { main.modulePicked(device); });
    // Closed without a pick: back to the main window as it was.
    scan.setCloseFunction([this] { main.show(); });
}

} // namespace ruvo::reflasher
