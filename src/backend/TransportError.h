#pragma once

#include "model/AppError.h"

#include <QNetworkReply>
#include <QString>

// The network transfer itself failed (no connection, time-out, TLS): the transport's own code and
// text, passed on unchanged.
class TransportError : public AppError
{
public:
    TransportError(QNetworkReply::NetworkError code, QString message)
        : m_code(code), m_message(std::move(message))
    {
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    QString description() const override { return m_message; }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
};
