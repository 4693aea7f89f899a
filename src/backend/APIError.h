#pragma once

#include "model/AppError.h"

#include <QString>

// A failure of the backend client. The server's refusals carry its "error" text; the client's
// own texts (the expired session, the unreadable answer, an address or answer it cannot use, a
// refusal that came without a text) are chosen in the interface language when read.
class APIError : public AppError
{
public:
    enum class Kind { network, forbidden, badRequest, serverError, unauthorized, decodingError };

    // What an error carries: the server's text as it came, or one of the client's own texts (an
    // L10n function), read in the language of the moment.
    class Text
    {
    public:
        Text(QString server) : m_server(std::move(server)) {}
        Text(QString (*own)()) : m_own(own) {}
        QString read() const { return m_own ? m_own() : m_server; }

    private:
        QString m_server;
        QString (*m_own)() = nullptr;
    };

    static APIError network(Text message);
    static APIError forbidden(Text message);
    static APIError badRequest(Text message);
    static APIError serverError(Text message);
    static APIError unauthorized();
    static APIError decodingError();

    Kind kind() const { return m_kind; }
    // The carried text; empty for unauthorized and decodingError.
    QString message() const { return m_message.read(); }
    // Chosen when read, so an error made before a language switch reads in the new language.
    QString description() const override;

private:
    APIError(Kind kind, Text message);

    Kind m_kind;
    Text m_message;
};
