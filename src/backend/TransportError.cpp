#include "backend/TransportError.h"

QString TransportError::description() const
{
    if (m_text)
        return m_text();
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return L10n::serverNotReached(m_systemText);
    case QNetworkReply::SslHandshakeFailedError:
        return L10n::secureConnectionFailed(m_systemText);
    // The server answered, but not in HTTP: a bad status line, an answer without a head, a
    // connection closed before the head was whole.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
        return L10n::answerNotReadable(m_systemText);
    default:
        return L10n::requestFailed(m_systemText);
    }
}
