#include "ui/kit/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The desktop answers at once or not at all; start-up must not wait on it.
constexpr int kReadTimeoutMs = 1000;

// The portal wraps the value in one or two variants: 1 is dark, 2 light, 0 no preference.
std::optional<Appearance> schemeFrom(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (ok && scheme == 1)
        return Appearance::dark;
    if (ok && scheme == 2)
        return Appearance::light;
    return std::nullopt;
}
}

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The connection finds the slot's QDBusVariant by its name, which Qt knows only once the type
    // is registered. In main() this is the process's first use of the bus, before anything else
    // has registered it: unregistered, the connection fails without a word and no match rule
    // reaches the bus. So the type first, then the connection.
    qRegisterMetaType<QDBusVariant>();
    // Followed also when the portal starts later than the application.
    bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asking only a running portal: activating one could keep start-up waiting.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_scheme = schemeFrom(reply.arguments().constFirst());
}

void DesktopAppearance::applyAndFollow()
{
    apply();
    connect(this, &DesktopAppearance::schemeChanged, this, &DesktopAppearance::apply, Qt::UniqueConnection);
}

void DesktopAppearance::apply()
{
    Theme::apply(Theme::preferredAppearance(m_scheme));
}

void DesktopAppearance::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kGroup && key == kKey)
        setScheme(schemeFrom(value.variant()));
}

void DesktopAppearance::setScheme(std::optional<Appearance> scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit schemeChanged();
}
