#include "model/AppError.h"

const char *AppError::what() const noexcept
{
    try {
        m_what = description().toUtf8();
    } catch (...) {
        return "AppError";
    }
    return m_what.constData();
}
