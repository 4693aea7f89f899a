#include "platform/speech/SpeechRecognizer.h"

#include "platform/speech/SpeechDecoder.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {
// The reading threads of running requests. Not the global pool: Qt's painting borrows threads
// from that one and waits for them, so requests that run for minutes must never fill it.
QThreadPool &requestPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("speech requests"));
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

// Quitting does not wait for a long recording's recognition, but for its thread to end.
void stopRequests()
{
    SpeechRecognitionTask::stopAll();
    requestPool().waitForDone();
}
}

SpeechAuthorizationStatus SpeechRecognizer::requestAuthorization()
{
    return SpeechAuthorizationStatus::authorized;
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(const QString &localeIdentifier)
{
    auto model = SpeechModel::forLocale(localeIdentifier);
    if (!model)
        return nullptr;
    return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(localeIdentifier, *model));
}

SpeechRecognizer::SpeechRecognizer(QString locale, SpeechModel model)
    : m_locale(std::move(locale)), m_model(std::move(model))
{}

SpeechRecognizer::~SpeechRecognizer() = default;

bool SpeechRecognizer::isAvailable()
{
    if (!m_spare)
        m_spare = SpeechDecoder::load(m_model);
    return m_spare != nullptr;
}

std::shared_ptr<SpeechRecognitionTask> SpeechRecognizer::recognitionTask(const SpeechRecognitionRequest &request,
                                                                         SpeechResultHandler handler)
{
    static const bool stopsAtExit = [] {
        qAddPostRoutine(&stopRequests);
        return true;
    }();
    Q_UNUSED(stopsAtExit);
    std::shared_ptr<SpeechRecognitionTask> task(new SpeechRecognitionTask);
    // A thread-pool job must be copyable; the decoder moves in once.
    auto decoder = std::make_shared<std::unique_ptr<SpeechDecoder>>(std::move(m_spare));
    requestPool().start([task, decoder, model = m_model, request, handler = std::move(handler)] {
        task->run(model, std::move(*decoder), request, handler);
    });
    return task;
}
