#pragma once

#include "model/AppError.h"

// A stored record that does not follow the stored form.
class RecordDecodingError : public AppError
{
public:
    explicit RecordDecodingError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};
