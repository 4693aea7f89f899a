/*
 * Turns any exception into user text, preferring an AppError's description; what() keeps the UTF-8
 * bytes alive in m_what.
 */
#include "model/AppError.h"

QString AppError::describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const AppError *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

const char *AppError::what() const noexcept
{
    try {
        m_what = description().toUtf8();
    } catch (...) {
        return "AppError";
    }
    return m_what.constData();
}
