#pragma once

#include "model/AppError.h"
#include "model/L10n.h"

#include <QNetworkReply>
#include <QString>

// The network transfer itself failed (no connection, time-out, TLS): the transport's own code and
// text, passed on unchanged. The client ends a transfer itself when it runs out of time, its
// answer grows too large, arrives cut off, redirects where the client does not follow, or the
// client is destroyed; those carry texts of their own in both interface languages.
class TransportError : public AppError
{
public:
    TransportError(QNetworkReply::NetworkError code, QString message) : m_code(code), m_message(std::move(message)) {}

    static TransportError timedOut() { return TransportError(QNetworkReply::TimeoutError, &L10n::requestTimedOut); }
    static TransportError answerTooLarge()
    {
        return TransportError(QNetworkReply::UnknownContentError, &L10n::answerTooLarge);
    }
    // Shorter than announced, or broken off by the transport after the status arrived.
    static TransportError answerIncomplete(QNetworkReply::NetworkError code = QNetworkReply::RemoteHostClosedError)
    {
        return TransportError(code, &L10n::answerIncomplete);
    }
    static TransportError redirectRefused(QNetworkReply::NetworkError code)
    {
        return TransportError(code, &L10n::redirectRefused);
    }
    // The client was destroyed while the request ran.
    static TransportError cancelled()
    {
        return TransportError(QNetworkReply::OperationCanceledError, &L10n::requestCancelled);
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    // The client's own texts are chosen when read, so they follow a language switch.
    QString description() const override { return m_text ? m_text() : m_message; }

private:
    TransportError(QNetworkReply::NetworkError code, QString (*text)()) : m_code(code), m_text(text) {}

    QNetworkReply::NetworkError m_code;
    QString m_message;
    QString (*m_text)() = nullptr;
};
