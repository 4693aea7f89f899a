#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Opens web addresses that come from outside (a download link of the backend) in the user's
// browser, and nothing else: a file, a custom scheme or a relative address could start a local
// program or open a local file.
class LinkOpener
{
public:
    LinkOpener() = delete;

    // The address when it is an absolute http or https address with a host.
    static std::optional<QUrl> webAddress(const QString &text);
    // Hands a web address to the desktop's handler; false, and nothing opened, for any other.
    static bool open(const QString &text);
};
