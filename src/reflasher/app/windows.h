#pragma once
// Reflasher's windows, created at start-up in this order and wired together:
// the main window, the scan devices dialog, the About box and the I2C device
// scan dialog. They live until the program ends.
#include "common/widgets/aboutform.h"
#include "discovery/scanform/scanform.h"
#include "reflasher/app/formmain.h"
#include "reflasher/app/fscani2c.h"

namespace ruvo::reflasher {

struct ReflasherWindows {
    ReflasherWindows();

    TFormMain main;
    discovery::TScanUDPForm scan;
    widgets::TAboutForm about;
    TFScanI2C scanI2C;
};

// A log that cannot be written is said once in the main window's state text,
// from whatever thread found it (and at once when it was found before); until
// setLogTroubleNotice is called again.
void sayLogTroubleIn(TFormMain& window);

// The About box of Reflasher with the build's version text.
widgets::AboutOptions reflasherAboutOptions();

} // namespace ruvo::reflasher
