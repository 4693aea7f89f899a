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

private:
    mutable QByteArray m_what;
};
