#pragma once
// Web and mail links go to the desktop's default programs through one
// replaceable function, so that tests can see what would have been opened.
#include <QUrl>

#include <functional>

namespace ruvo::widgets {

using UrlOpener = std::function<void(const QUrl& url)>;

// Empty: QDesktopServices::openUrl, whose outcome is not looked at.
void setUrlOpener(UrlOpener opener);
void openUrl(const QUrl& url);

} // namespace ruvo::widgets
