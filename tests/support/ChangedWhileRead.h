#pragma once

#include "model/FileCalls.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <mutex>
#include <utility>

namespace vantrell::test {

// The list file changed from outside while the store reads it (a shell's redirection, an editor
// saving in place): each time a read asks for a part after the file's first, `change` is called
// first, with how often that happened before. The other reading threads wait meanwhile, as they
// would for the disk.
class ChangedWhileRead : public FileCalls
{
public:
    explicit ChangedWhileRead(std::function<void(int calls)> change) : m_change(std::move(change)) {}

    // Writes the file over in place, as a shell's redirection does: emptied, then written. Safe
    // on the reading threads, where a failed check cannot be told.
    static bool overwrite(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    ssize_t pread(int fd, void *data, size_t size, off_t offset) override
    {
        if (offset > 0) {
            std::lock_guard lock(m_mutex);
            m_change(m_calls++);
        }
        return FileCalls::pread(fd, data, size, offset);
    }

private:
    std::function<void(int)> m_change;
    std::mutex m_mutex;
    int m_calls = 0;
};

}
