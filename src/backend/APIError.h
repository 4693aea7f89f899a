#pragma once

#include "model/AppError.h"

#include <QString>

// A failure of the backend client. The server's refusals carry its "error" text; the expired
// session and the unreadable answer have texts of their own in both interface languages.
class APIError : public AppError
{
public:
    enum class Kind { network, forbidden, badRequest, serverError, unauthorized, decodingError };

    // The client's own texts: "Invalid URL" or "No response", English in both languages.
    static APIError network(QString message);
    static APIError forbidden(QString message);
    static APIError badRequest(QString message);
    static APIError serverError(QString message);
    static APIError unauthorized();
    static APIError decodingError();

    Kind kind() const { return m_kind; }
    // The carried text; empty for unauthorized and decodingError.
    QString message() const { return m_message; }
    // Chosen when read, so an error made before a language switch reads in the new language.
    QString description() const override;

private:
    APIError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
};
