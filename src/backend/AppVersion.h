/*
 * Declares the offered version record, built from JSON and compared member by member.
 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The latest version the backend offers.
struct AppVersion
{
    QString version;
    // checkForUpdate() offers this version only when this exceeds the local build number.
    qint64 build_number = 0;
    std::optional<QString> download_url;
    std::optional<QString> release_notes;

    static AppVersion fromJson(const QJsonObject &o);

    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};
