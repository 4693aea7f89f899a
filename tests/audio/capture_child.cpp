// Records into the file named on the command line until it is killed; prints "recording" once
// the capture runs. The capture test kills it to show that a crashed recording stays playable.
#include "audio/AudioCaptureService.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    AudioCaptureService service;
    const QString path = QString::fromLocal8Bit(argv[1]);
    auto start = [&]() -> QCoro::Task<> {
        try {
            co_await service.startRecording(path);
            std::printf("recording\n");
        } catch (const std::exception &error) {
            std::printf("failed: %s\n", error.what());
            QCoreApplication::exit(1);
        }
        std::fflush(stdout);
    };
    auto task = start();
    return app.exec();
}
