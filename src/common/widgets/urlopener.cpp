#include "common/widgets/urlopener.h"

#include <QDesktopServices>

namespace ruvo::widgets {

namespace {
UrlOpener& currentOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

void setUrlOpener(UrlOpener opener)
{
    currentOpener() = std::move(opener);
}

void openUrl(const QUrl& url)
{
    if (currentOpener())
        currentOpener()(url);
    else
        QDesktopServices::openUrl(url); // a failure to open shows nothing
}

} // namespace ruvo::widgets
