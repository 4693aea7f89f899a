/*
 * Builds an AppVersion from one JSON object; download URL and release notes are read as optional
 * strings.
 */
#include "backend/AppVersion.h"

#include "backend/WireJson.h"

AppVersion AppVersion::fromJson(const QJsonObject &o)
{
    return AppVersion{
        .version = wirejson::string(o, "version"),
        .build_number = wirejson::integer(o, "build_number"),
        .download_url = wirejson::optionalString(o, "download_url"),
        .release_notes = wirejson::optionalString(o, "release_notes"),
    };
}
