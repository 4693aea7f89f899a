#pragma once

#include <QProcess>

namespace vantrell::test {

// The stand-in of the desktop portal (vantrell-portal-standin) on the test bus, serving the
// colour scheme it starts with until told another; gone again with the object.
class DesktopPortal
{
public:
    explicit DesktopPortal(uint scheme);
    ~DesktopPortal();
    DesktopPortal(const DesktopPortal &) = delete;
    DesktopPortal &operator=(const DesktopPortal &) = delete;

    // Whether a portal answers on the test bus.
    static bool running();
    // 0 no preference, 1 dark, 2 light; announced to everyone who follows the setting.
    void setScheme(uint scheme);

private:
    QProcess m_process;
};

}
