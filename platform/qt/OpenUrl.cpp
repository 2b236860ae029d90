/*
 * Turns a link text into a URL and hands it to the desktop. OpenUrl goes through LinkUrl, so the
 * scheme check there decides what reaches QDesktopServices.
 */
#include "platform/qt/OpenUrl.h"

#include <QDesktopServices>

namespace platform {

std::optional<QUrl> LinkUrl(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (s.isEmpty()) return std::nullopt;
    // "www.example.com" becomes an http link, as a browser would take it.
    const QUrl url = QUrl::fromUserInput(s);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty()) return std::nullopt;
        return url;
    }
    // A mail link has no host, so its address is looked for in the path; a bare "mailto:" is
    // refused.
    if (scheme == u"mailto" && !url.path().isEmpty()) return url;
    return std::nullopt;
}

bool OpenUrl(std::string_view text) {
    const auto url = LinkUrl(text);
    return url && QDesktopServices::openUrl(*url);
}

}  // namespace platform
