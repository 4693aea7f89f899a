/*
 * Builds APIError values through one factory per kind and chooses the text shown. The client's own
 * localized wording is used for unauthorized and decodingError, and the carried message for the
 * rest.
 */
#include "backend/APIError.h"

#include "model/L10n.h"

APIError::APIError(Kind kind, Text message) : m_kind(kind), m_message(std::move(message)) {}

APIError APIError::network(Text message)
{
    return APIError(Kind::network, std::move(message));
}

APIError APIError::forbidden(Text message)
{
    return APIError(Kind::forbidden, std::move(message));
}

APIError APIError::badRequest(Text message)
{
    return APIError(Kind::badRequest, std::move(message));
}

APIError APIError::serverError(Text message)
{
    return APIError(Kind::serverError, std::move(message));
}

// Carries an empty text, so message() reads empty; description() supplies the wording.
APIError APIError::unauthorized()
{
    return APIError(Kind::unauthorized, QString());
}

APIError APIError::decodingError()
{
    return APIError(Kind::decodingError, QString());
}

QString APIError::description() const
{
    switch (m_kind) {
    case Kind::unauthorized:
        return L10n::sessionExpired();
    case Kind::decodingError:
        return L10n::dataNotProcessed();
    case Kind::network:
    // These kinds fall through to message(), which calls a stored L10n function at this moment if
    // one was given.
    case Kind::forbidden:
    case Kind::badRequest:
    case Kind::serverError:
        break;
    }
    return message();
}
