#include "backend/APIError.h"

#include "model/L10n.h"

using namespace Qt::Literals::StringLiterals;

APIError::APIError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

APIError APIError::network(QString message)
{
    return APIError(Kind::network, std::move(message));
}

APIError APIError::forbidden(QString message)
{
    return APIError(Kind::forbidden, std::move(message));
}

APIError APIError::badRequest(QString message)
{
    return APIError(Kind::badRequest, std::move(message));
}

APIError APIError::serverError(QString message)
{
    return APIError(Kind::serverError, std::move(message));
}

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
        return L10n::isGerman() ? u"Sitzung abgelaufen. Bitte erneut anmelden."_s
                                : u"Session expired. Please log in again."_s;
    case Kind::decodingError:
        return L10n::isGerman() ? u"Daten konnten nicht verarbeitet werden."_s : u"Failed to process data."_s;
    case Kind::network:
    case Kind::forbidden:
    case Kind::badRequest:
    case Kind::serverError:
        break;
    }
    return m_message;
}
