// One window's recordings in a process of its own, driven over standard input one line at a time,
// for the tests of copies of the application that share a storage folder. Each answer is one line
// on standard output:
//   start           -> "recording <id>" once the capture runs
//   stop            -> "stopped" once the stop has saved the entry
//   delete <id>     -> "deleted"
//   shows <id> ...  -> "shows" once the window lists exactly these, or "timeout <ids listed>"
//   quit            -> ends once the list is on disk
// "ready" comes first, once the list is read.
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {
void answer(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Runs the event loop until `done` holds, checked whenever `sender` sends `signal`; false after
// 60 seconds without.
template<typename Signal>
bool waitFor(const RecorderViewModel &vm, Signal signal, const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&vm, signal, &loop, [&] {
        if (done())
            loop.exit(0);
    });
    return loop.exec() == 0;
}

QSet<QString> listed(const RecorderViewModel &vm)
{
    QSet<QString> ids;
    for (const Recording &r : vm.recordings())
        ids.insert(r.id.toString(QUuid::WithoutBraces));
    return ids;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto vm = RecorderViewModel::create();
    answer(u"ready"_qs);
    const auto run = [&](const QString &line) {
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString command = words.isEmpty() ? QString() : words.takeFirst();
        if (command == u"start") {
            vm->toggleRecording();
            if (waitFor(*vm, &RecorderViewModel::isRecordingChanged, [&] { return vm->isRecording(); }))
                answer(u"recording "_qs + vm->recordings().first().id.toString(QUuid::WithoutBraces));
            else
                answer(u"not recording: "_qs + vm->errorMessage().value_or(QString()));
        } else if (command == u"stop") {
            vm->toggleRecording();
            waitFor(*vm, &RecorderViewModel::isRecordingChanged, [&] { return !vm->isRecording(); });
            StorageService::shared().waitForSaves();
            answer(u"stopped"_qs);
        } else if (command == u"delete" && !words.isEmpty()) {
            for (const Recording &r : vm->recordings()) {
                if (r.id == QUuid(words.first())) {
                    vm->deleteRecording(r);
                    break;
                }
            }
            answer(u"deleted"_qs);
        } else if (command == u"shows") {
            const QSet<QString> wanted(words.cbegin(), words.cend());
            if (waitFor(*vm, &RecorderViewModel::recordingsChanged, [&] { return listed(*vm) == wanted; }))
                answer(u"shows"_qs);
            else
                answer(u"timeout "_qs + QStringList(listed(*vm).values()).join(u' '));
        }
    };
    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got > 0)
            pending.append(buffer, got);
        // A command waits in a loop of its own: no other begins meanwhile.
        input.setEnabled(false);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line == u"quit") {
                got = 0;
                break;
            }
            run(line);
        }
        input.setEnabled(true);
        if (got <= 0) {
            vm->finishRecordingForQuit();
            QCoreApplication::exit(0);
        }
    });
    return app.exec();
}
