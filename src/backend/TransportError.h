#pragma once

#include "model/AppError.h"
#include "model/L10n.h"

#include <QNetworkReply>
#include <QString>

// The network transfer itself failed (no connection, a broken answer, TLS): it reads as a sentence
// of ours in the interface language, chosen by the transport's code, with the transport's own text
// after it. The client ends a transfer itself when it runs out of time, its answer grows too
// large, arrives cut off, redirects where the client does not follow, or the client is destroyed;
// those carry texts of their own in both interface languages.
class TransportError : public AppError
{
public:
    TransportError(QNetworkReply::NetworkError code, QString systemText)
        : m_code(code), m_systemText(std::move(systemText))
    {}

    static TransportError timedOut() { return TransportError(QNetworkReply::TimeoutError, &L10n::requestTimedOut); }
    static TransportError answerTooLarge()
    {
        return TransportError(QNetworkReply::UnknownContentError, &L10n::answerTooLarge);
    }
    // Shorter than announced, announced in a way that cannot be trusted, or broken off by the
    // transport after the status arrived.
    static TransportError answerIncomplete(QNetworkReply::NetworkError code = QNetworkReply::RemoteHostClosedError)
    {
        return TransportError(code, &L10n::answerIncomplete);
    }
    // To another origin.
    static TransportError redirectRefused(QNetworkReply::NetworkError code)
    {
        return TransportError(code, &L10n::redirectRefused);
    }
    // One redirect after another, to any address.
    static TransportError redirectLoop(QNetworkReply::NetworkError code)
    {
        return TransportError(code, &L10n::redirectLoop);
    }
    // The client was destroyed while the request ran.
    static TransportError cancelled()
    {
        return TransportError(QNetworkReply::OperationCanceledError, &L10n::requestCancelled);
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    // Chosen when read, so it follows a language switch.
    QString description() const override;

private:
    TransportError(QNetworkReply::NetworkError code, QString (*text)()) : m_code(code), m_text(text) {}

    QNetworkReply::NetworkError m_code;
    QString m_systemText;
    QString (*m_text)() = nullptr;
};
