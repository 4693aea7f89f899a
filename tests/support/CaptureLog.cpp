/*
 * Routes messages of one logging category into a mutex-guarded list while a CaptureLog lives,
 * through a process-wide handler that finds the object via one atomic pointer. Messages of other
 * categories pass on to the handler that was saved at construction. Readers copy the list under
 * the same mutex, and a waiter sleeps on a condition that every appended line wakes.
 */
#include "CaptureLog.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

namespace vantrell::test {

namespace {
// Set by the constructor and cleared by the destructor; it is atomic because the handler reads it
// on whichever thread logs.
std::atomic<CaptureLog *> g_current = nullptr;

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return {};
}
}

CaptureLog::CaptureLog(const char *category) : m_category(category)
{
    g_current = this;
    // The previous handler is kept so the destructor can put it back and messages of other
    // categories still reach it.
    m_previous = qInstallMessageHandler(&CaptureLog::handler);
    // Progress lines are off by default: collect them all.
    QLoggingCategory::setFilterRules(QString::fromLatin1(category) + QStringLiteral(".debug=true\n")
                                     + QString::fromLatin1(category) + QStringLiteral(".info=true"));
}

CaptureLog::~CaptureLog()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

void CaptureLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CaptureLog *self = g_current;
    // Compares the category's name bytes, so a message counts as captured whenever its category
    // has the same name.
    if (self && context.category && self->m_category == context.category) {
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append(levelName(type) + QStringLiteral(": ") + message);
        self->m_added.wakeAll();
        return;
    }
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}

QStringList CaptureLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool CaptureLog::waitForLineStartingWith(const QString &prefix, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) { return line.startsWith(prefix); }))
            return true;
        // The wait releases the mutex so the handler can append. Each wake rescans the whole list,
        // and the wait returns false once the deadline has passed.
        if (!m_added.wait(&m_mutex, deadline))
            return false;
    }
}

QStringList CaptureLog::linesStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

}
