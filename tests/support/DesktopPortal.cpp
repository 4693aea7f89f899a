/*
 * Runs the portal program as a child process whose standard input carries scheme changes, one
 * number per line.
 */
#include "DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace vantrell::test {

DesktopPortal::DesktopPortal(uint scheme)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PORTAL_STANDIN), {QString::number(scheme)});
}

DesktopPortal::~DesktopPortal()
{
    // The stand-in ends when its input closes.
    m_process.closeWriteChannel();
    // Gives the child five seconds to exit after its input closes, then kills it; the last wait
    // collects it either way.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished();
}

bool DesktopPortal::running()
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void DesktopPortal::setScheme(uint scheme)
{
    m_process.write(QByteArray::number(scheme) + '\n');
}

}
