/*
 * Turns off Qt's GLib event dispatcher unless QT_NO_GLIB is already set; it must run before the
 * application object is created.
 */
#include "common/start/eventdispatcher.h"

#include <QByteArray>
#include <QtGlobal>

namespace ruvo {

void preferQtsOwnEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

} // namespace ruvo
