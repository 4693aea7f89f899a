#pragma once

#include "ui/kit/Theme.h"

#include <QDBusVariant>
#include <QObject>

#include <optional>

// The desktop's light or dark preference: the freedesktop appearance setting "color-scheme",
// read through the desktop portal on the session bus and followed while the application runs.
// Where no portal answers there is no preference and the platform's palette decides.
class DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject *parent = nullptr);

    // Dark or light as the desktop asks; none without a portal or while it states no preference.
    std::optional<Appearance> scheme() const { return m_scheme; }

    // Applies what the user wants (VANTRELL_APPEARANCE, else the desktop's scheme, else the
    // platform's palette) now and again whenever the desktop's scheme changes.
    void applyAndFollow();

signals:
    void schemeChanged();

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply();
    void setScheme(std::optional<Appearance> scheme);

    std::optional<Appearance> m_scheme;
};
