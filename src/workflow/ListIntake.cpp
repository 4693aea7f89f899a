#include "workflow/ListIntake.h"

#include "audio/RunBlocking.h"

#include <QFile>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
const char kListName[] = "recordings.json";
// How long the file must stay as it is after a notice before it is read.
constexpr std::chrono::milliseconds kSettlePeriod{200};
// How long a file that does not read must stay as it is before it is set aside: a writer that
// pauses in the middle of the file is given that long to go on.
constexpr std::chrono::milliseconds kUnreadableWait{1500};
}

ListIntake::ListIntake(Receiver receiver, QObject *parent)
    : QObject(parent), m_receiver(std::move(receiver)), m_settle(new QTimer(this)), m_unreadableWait(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettlePeriod);
    connect(m_settle, &QTimer::timeout, this, &ListIntake::settled);
    m_unreadableWait->setSingleShot(true);
    m_unreadableWait->setInterval(kUnreadableWait);
    connect(m_unreadableWait, &QTimer::timeout, this, &ListIntake::stillUnreadable);
}

ListIntake::~ListIntake()
{
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void ListIntake::follow(std::shared_ptr<const HeldFolder> folder, std::shared_ptr<KnownStamp> known)
{
    ++m_following;
    m_folder = std::move(folder);
    m_known = std::move(known);
    m_reading = false;
    m_readAgain = false;
    m_unreadable.reset();
    m_settle->stop();
    m_unreadableWait->stop();
    watch();
}

void ListIntake::watch()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_inotify >= 0)
        ::close(m_inotify);
    m_inotify = -1;
    if (!m_folder || !m_folder->isOpen())
        return;
    // The folder, not the file: a rename over the file, which is how most programs save, leaves a
    // watch on the file with the old one. Through the held folder, whatever its path names now.
    // Without a watch (the system's limit reached), each save still checks the file first.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    const uint32_t events = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
    if (::inotify_add_watch(m_inotify, QFile::encodeName(m_folder->reach()).constData(), events | IN_ONLYDIR) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ListIntake::noticed);
}

void ListIntake::noticed()
{
    alignas(inotify_event) char buffer[4096];
    bool aboutTheList = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Notices were lost: the list may be among them.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && std::strcmp(event->name, kListName) == 0))
                aboutTheList = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (aboutTheList)
        m_settle->start();
}

bool ListIntake::isChanged() const
{
    if (!m_folder || !m_folder->isOpen())
        return false;
    const std::optional<ListStamp> now = ListStamp::ofFile(m_folder->fd(), kListName);
    // A list that is gone has nothing to take in: the next save puts the window's list there.
    return now && now != m_known->get();
}

void ListIntake::settled()
{
    if (isChanged())
        read(StorageService::Unreadable::leave);
}

void ListIntake::readNow()
{
    if (m_unreadableWait->isActive())
        return;
    read(StorageService::Unreadable::leave);
}

void ListIntake::read(StorageService::Unreadable unreadable)
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_unreadableWait->stop();
    // The read blocks on the disk, so it runs on the blocking pool. It holds no reference to this
    // object: the watcher, a child, hands the list over on this thread and dies with it.
    auto *watcher = new QFutureWatcher<StorageService::Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, unreadable, following = m_following] {
        watcher->deleteLater();
        if (following != m_following)
            return;
        m_reading = false;
        // Changed again while it was read: what was read is out of date already.
        if (std::exchange(m_readAgain, false)) {
            read(StorageService::Unreadable::leave);
            return;
        }
        StorageService::Loaded loaded = watcher->future().takeResult();
        if (unreadable == StorageService::Unreadable::leave && loaded.keptUnreadable) {
            m_unreadable = loaded.stamp;
            m_unreadableWait->start();
            return;
        }
        m_unreadable.reset();
        m_receiver(std::move(loaded));
    });
    watcher->setFuture(QtConcurrent::run(blockingPool(), [folder = m_folder, unreadable] {
        StorageService::Loaded loaded = StorageService::loadRecordingsFrom(*folder, unreadable);
        std::stable_sort(loaded.recordings.begin(), loaded.recordings.end(),
                         [](const Recording &a, const Recording &b) { return a.date > b.date; });
        return loaded;
    }));
}

void ListIntake::stillUnreadable()
{
    if (!m_folder || !m_folder->isOpen())
        return;
    // Written to again meanwhile: read as it is now.
    if (ListStamp::ofFile(m_folder->fd(), kListName) != m_unreadable) {
        read(StorageService::Unreadable::leave);
        return;
    }
    read(StorageService::Unreadable::setAside);
}
