#pragma once

#include "model/HeldFolder.h"
#include "model/KnownStamp.h"
#include "model/StorageService.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

// Takes in what others write to the list file of the window's folder: another copy of the
// application, a sync tool, an editor. It watches the folder for the file being replaced (a rename
// over it) or written in place, and once a change has settled (the file stayed as it is for a
// moment after the last notice, so a writer that writes in several steps is read once it is done),
// reads the file off the window's thread and hands the list over. The window's own saves leave the
// file as the window knows it, and are not read. A file that does not read may be half written:
// it is read again when it changes, and set aside as a load sets it aside only once it has stayed
// so for a while. Main thread.
class ListIntake : public QObject
{
    Q_OBJECT

public:
    // Hears the file as read, newest first; called on the main thread.
    using Receiver = std::function<void(StorageService::Loaded loaded)>;

    explicit ListIntake(Receiver receiver, QObject *parent = nullptr);
    ~ListIntake() override;

    // Follows the list of `folder`, whose state the window's list holds as `known`. What was
    // followed before is let go, a read of it under way included.
    void follow(std::shared_ptr<const HeldFolder> folder, std::shared_ptr<KnownStamp> known);
    // Reads the file now (a save found it changed). A read under way is followed by another; while
    // an unreadable file is waited for, the wait decides.
    void readNow();
    // Whether the file is in a state other than the known one.
    bool isChanged() const;

private:
    void watch();
    void noticed();
    void settled();
    void read(StorageService::Unreadable unreadable);
    void stillUnreadable();

    Receiver m_receiver;
    std::shared_ptr<const HeldFolder> m_folder;
    std::shared_ptr<KnownStamp> m_known;
    int m_inotify = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_settle;
    QTimer *m_unreadableWait;
    // The file as it was when it read unreadable.
    std::optional<ListStamp> m_unreadable;
    // Counts the folders followed: a read of one left since is dropped.
    quint64 m_following = 0;
    bool m_reading = false;
    bool m_readAgain = false;
};
