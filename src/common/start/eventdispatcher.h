#pragma once
// Qt's GLib event dispatcher keeps its socket notifiers in a list that it walks
// on every turn of the loop and on every change of a notifier, so a process
// with thousands of sockets (a fleet of a thousand engines, a virtual module
// serving a thousand modules) spends its time there. Qt's own poll() dispatcher
// keeps them in a hash. Console programs with many sockets call this before
// their QCoreApplication is made; a QT_NO_GLIB already set is left as it is.
namespace ruvo {

void preferQtsOwnEventDispatcher();

} // namespace ruvo
