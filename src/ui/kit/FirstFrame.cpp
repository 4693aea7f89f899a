#include "ui/kit/FirstFrame.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
// Watches the widget until it has a platform window, then that window until it is exposed.
class FirstFrameWatch : public QObject
{
public:
    FirstFrameWatch(QWidget *window, std::function<void()> done) : QObject(window), m_done(std::move(done))
    {
        if (!watchPlatformWindow(window))
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            // The platform window exists once the widget shows.
            if (watchPlatformWindow(static_cast<QWidget *>(watched)))
                watched->removeEventFilter(this);
        } else if (event->type() == QEvent::Expose && watched == m_platformWindow && m_platformWindow->isExposed()) {
            m_platformWindow->removeEventFilter(this);
            // Queued, so it runs after this exposure's paint has reached the screen.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_done();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool watchPlatformWindow(QWidget *window)
    {
        m_platformWindow = window->windowHandle();
        if (m_platformWindow)
            m_platformWindow->installEventFilter(this);
        return m_platformWindow;
    }

    std::function<void()> m_done;
    QPointer<QWindow> m_platformWindow;
};
}

void afterFirstFrame(QWidget *window, std::function<void()> done)
{
    new FirstFrameWatch(window, std::move(done));
}
