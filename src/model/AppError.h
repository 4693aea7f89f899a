#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the system shows to users. The text is computed when read, so it follows
// the interface language at that moment.
class AppError : public std::exception
{
public:
    virtual QString description() const = 0;
    const char *what() const noexcept override;

    // What users are shown for any error: an AppError's description, else the exception's text.
    static QString describe(const std::exception &error);

private:
    mutable QByteArray m_what;
};
