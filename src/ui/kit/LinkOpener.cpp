/*
 * Accepts only a strict absolute http or https address with a host before handing it to the
 * desktop.
 */
#include "ui/kit/LinkOpener.h"

#include <QDesktopServices>

std::optional<QUrl> LinkOpener::webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Compared lowercased, so a scheme such as HTTPS passes too.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool LinkOpener::open(const QString &text)
{
    const std::optional<QUrl> url = webAddress(text);
    return url && QDesktopServices::openUrl(*url);
}
