#include "model/ListLock.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Another copy holds the lock only around a rename: a holder this slow is stuck, and waiting on
// would stop every save of this one.
constexpr std::chrono::seconds kLongestWait{10};
constexpr std::chrono::milliseconds kLookAgain{5};
}

ListLock::ListLock(int folder, const char *listName)
{
    const QByteArray name = QByteArray(".") + listName + ".lock";
    int fd = -1;
    do {
        fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // Locks of the open file description, not of the process: closing another descriptor of the
    // same file elsewhere in the process does not let go of it. Older kernels know only the other.
    int command = F_OFD_SETLK;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        if (::fcntl(fd, command, &whole) == 0) {
            m_fd = fd;
            return;
        }
        if (errno == EINVAL && command == F_OFD_SETLK) {
            command = F_SETLK;
            continue;
        }
        const bool held = errno == EAGAIN || errno == EACCES || errno == EINTR;
        if (!held || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(kLookAgain);
    }
    ::close(fd);
}

ListLock::~ListLock()
{
    // Closing the file lets go of the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}
