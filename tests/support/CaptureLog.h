#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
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

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QByteArray m_category;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}
