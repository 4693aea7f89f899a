#include "platform/speech/SpeechRecognizer.h"

#include "platform/speech/SpeechDecoder.h"

#include <QCoreApplication>
#include <QThreadPool>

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
{
}

SpeechRecognizer::~SpeechRecognizer() = default;

bool SpeechRecognizer::isAvailable()
{
    if (!m_spare)
        m_spare = SpeechDecoder::load(m_model);
    return m_spare != nullptr;
}

std::shared_ptr<SpeechRecognitionTask> SpeechRecognizer::recognitionTask(
    const SpeechRecognitionRequest &request, SpeechResultHandler handler)
{
    // The application object waits for the thread pool as it goes away; stop first.
    static const bool stopsAtExit = [] {
        qAddPostRoutine(&SpeechRecognitionTask::stopAll);
        return true;
    }();
    Q_UNUSED(stopsAtExit);
    std::shared_ptr<SpeechRecognitionTask> task(new SpeechRecognitionTask);
    // A thread-pool job must be copyable; the decoder moves in once.
    auto decoder = std::make_shared<std::unique_ptr<SpeechDecoder>>(std::move(m_spare));
    QThreadPool::globalInstance()->start(
        [task, decoder, model = m_model, request, handler = std::move(handler)] {
            task->run(model, std::move(*decoder), request, handler);
        });
    return task;
}
