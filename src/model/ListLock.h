#pragma once

// The lock every copy of the application takes around looking at a list file and putting a new one
// in its place, so no copy replaces a list that another has just written without having read it.
// An advisory lock of the open file description (fcntl, which network file systems honour too) on
// a small hidden file beside the list. Held while the object lives, and only that short while. Where
// no lock can be made (a file system without locks, a folder that cannot hold the file), or its
// holder does not let go within a few seconds, the write goes on without it.
class ListLock
{
public:
    // Locks for the list file `listName` in the open folder `folder`.
    ListLock(int folder, const char *listName);
    ~ListLock();
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
