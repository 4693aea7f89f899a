#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <QtGlobal>

namespace vantrell::test {

// Collects the messages of one logging category, from any thread, while it lives; other
// messages go to the handler that was installed before.
class CaptureLog
{
public:
    explicit CaptureLog(const char *category);
    ~CaptureLog();
    CaptureLog(const CaptureLog &) = delete;
    CaptureLog &operator=(const CaptureLog &) = delete;

    // The messages so far, each prefixed "info: " or "critical: " (and so on) by its level.
    QStringList lines() const;
    // The messages that start with `prefix` (level prefix included).
    QStringList linesStartingWith(const QString &prefix) const;
    // Blocks this thread, without running its event loop, until a message that starts with
    // `prefix` has come from any thread; false when `timeoutMs` passed first. A test waits so when
    // what the message reports is queued for the event loop and must come only later.
    bool waitForLineStartingWith(const QString &prefix, int timeoutMs) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_added;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}
