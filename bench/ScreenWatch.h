#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

// What the benchmarks of whole programs watch from outside, as a user sees them: a program's
// windows on an X server of the benchmark's own, when they are mapped and painted, when a part
// of them first shows what it shows once settled, how many frames reach the screen, and the
// processor time and peak memory of the program.
namespace bench {

// What a process has used so far: processor seconds of all its threads, and its largest
// resident size in MB. Negative where /proc did not tell.
struct Usage
{
    double cpu = -1;
    double peak = -1;
};

inline Usage usageOf(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // utime and stime are the 12th and 13th fields after the name in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.cpu = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                usage.peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return usage;
}

// An X server of its own (Xvfb, 1280 × 800, as a small laptop's screen); its display name, or
// nothing when it did not start.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (m_server.waitForReadyRead(30000))
            m_display = ":" + m_server.readLine().trimmed();
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    QByteArray display() const { return m_display; }
    // The environment a program started on this display gets: the xcb platform, as on a desktop.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

private:
    QProcess m_server;
    QByteArray m_display;
};

// Starts one program at a time and watches its windows: its main window is the largest it maps.
// Times are milliseconds since the program was started.
class ScreenWatch
{
public:
    explicit ScreenWatch(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~ScreenWatch()
    {
        end();
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool isReady() const { return m_ready; }

    // Starts a program; its standard output can be read through process().
    void launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        end();
        m_windows.clear();
        m_main = 0;
        m_mapped = m_painted = m_shown = -1;
        m_paintedUsage = m_shownUsage = {};
        m_frames = 0;
        m_rectangles = 0;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_clock.start();
        m_process->start(program, arguments);
        m_process->waitForStarted();
        m_pid = m_process->processId();
    }
    QProcess *process() const { return m_process.get(); }
    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

    // Ends the program, if it still runs.
    void end()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(30000))
            m_process->kill();
        m_process.reset();
    }

    // The part of the main window to look at, and what it shows once settled: the first time
    // it shows exactly that is shown().
    void expect(const QRect &area, const QByteArray &pixels)
    {
        m_area = area;
        m_expected = pixels;
    }

    // Handles what the X server reported, waiting up to `ms` for something to report.
    void pump(int ms)
    {
        pollfd poll{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&poll, 1, ms);
        bool areaDamaged = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            areaDamaged = handle(event) || areaDamaged;
            std::free(event);
        }
        if (areaDamaged && m_shown < 0 && grab(m_area) == m_expected) {
            m_shown = elapsedMs();
            m_shownUsage = usage();
        }
    }
    // Pumps until `done` holds or `ms` have passed; false when the time ran out or the program
    // ended first.
    template<typename Done>
    bool pumpUntil(Done done, int ms)
    {
        while (!done()) {
            if (elapsedMs() > ms || !isRunning())
                return false;
            pump(10);
        }
        return true;
    }
    // Pumps for `ms`.
    void pumpFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            pump(int(ms - timer.elapsed()));
    }

    // When the main window was mapped, when it had been painted all over, when the expected
    // area first showed what was expected; negative until then. With the program's usage at
    // the last two.
    double mapped() const { return m_mapped; }
    double painted() const { return m_painted; }
    double shown() const { return m_shown; }
    Usage paintedUsage() const { return m_paintedUsage; }
    Usage shownUsage() const { return m_shownUsage; }
    Usage usage() const { return usageOf(m_pid); }
    // Frames that reached the main window: drawing into it after it had stood still.
    qint64 frames() const { return m_frames; }
    // Rectangles drawn into the main window: what X DAMAGE reports one by one.
    qint64 rectangles() const { return m_rectangles; }
    void resetFrames()
    {
        m_frames = 0;
        m_rectangles = 0;
    }
    QSize mainSize() const { return m_main ? m_windows.value(m_main).size : QSize(); }

    // The pixels of an area of the main window, as the X server holds them.
    QByteArray grab(const QRect &area) const
    {
        if (!m_main || area.isEmpty())
            return {};
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_main, int16_t(area.x()),
                                              int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                nullptr);
        if (!reply)
            return {};
        QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

private:
    struct Window
    {
        QSize size;
        bool mapped = false;
        QRegion painted;
        xcb_damage_damage_t frames = 0;
    };

    // True when the expected area of the main window was drawn into.
    bool handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            Window &window = m_windows[created->window];
            window.size = QSize(created->width, created->height);
            // Watched from its creation, so no drawing into it is missed: every rectangle, and
            // once per frame (the report comes when the window's damage turns non-empty, and is
            // cleared at once).
            xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            window.frames = xcb_generate_id(m_connection);
            xcb_damage_create(m_connection, window.frames, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(m_connection);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configured = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (m_windows.contains(configured->window))
                m_windows[configured->window].size = QSize(configured->width, configured->height);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
            auto found = m_windows.find(mapped->window);
            if (found != m_windows.end()) {
                found->mapped = true;
                if (!m_main || area(found->size) > area(m_windows.value(m_main).size)) {
                    m_main = mapped->window;
                    m_mapped = elapsedMs();
                }
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            const auto *unmapped = reinterpret_cast<xcb_unmap_notify_event_t *>(event);
            if (m_windows.contains(unmapped->window))
                m_windows[unmapped->window].mapped = false;
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            auto found = m_windows.find(damage->drawable);
            if (found == m_windows.end() || !found->mapped || damage->drawable != m_main)
                return false;
            if (damage->damage == found->frames) {
                ++m_frames;
                xcb_damage_subtract(m_connection, found->frames, XCB_NONE, XCB_NONE);
                xcb_flush(m_connection);
                return false;
            }
            const QRect rect(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
            ++m_rectangles;
            found->painted += rect;
            // Painted once all over: the first frame a user sees.
            if (m_painted < 0 && found->painted.contains(QRect(QPoint(0, 0), found->size))) {
                m_painted = elapsedMs();
                m_paintedUsage = usage();
            }
            return m_shown < 0 && !m_expected.isEmpty() && rect.intersects(m_area);
        }
        return false;
    }
    static qint64 area(const QSize &size) { return qint64(size.width()) * size.height(); }

    xcb_connection_t *m_connection = nullptr;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
    QHash<xcb_window_t, Window> m_windows;
    xcb_window_t m_main = 0;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    QElapsedTimer m_clock;
    double m_mapped = -1;
    double m_painted = -1;
    double m_shown = -1;
    Usage m_paintedUsage;
    Usage m_shownUsage;
    qint64 m_frames = 0;
    qint64 m_rectangles = 0;
    QRect m_area;
    QByteArray m_expected;
};

}
