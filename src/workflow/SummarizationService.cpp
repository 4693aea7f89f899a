/*
 * Turns a transcript into the backend's summary text in the interface language, and raises a flag
 * while a request is out. An empty transcript throws before the flag is touched. Otherwise the
 * flag is set at once and cleared by a queued timer once the coroutine's scope ends, whether it
 * returns or throws. Nothing is queued if the service is already gone.
 */
#include "workflow/SummarizationService.h"

#include "backend/APIService.h"
#include "model/L10n.h"
#include "workflow/SummarizationError.h"

#include <QPointer>
#include <QTimer>

QString SummarizationError::description() const
{
    return L10n::noTranscriptAvailable();
}

SummarizationService::SummarizationService(QObject *parent) : QObject(parent) {}

void SummarizationService::setSummarizing(bool on)
{
    m_isSummarizing = on;
    emit isSummarizingChanged(on);
}

QCoro::Task<QString> SummarizationService::summarize(QString transcript)
{
    if (transcript.isEmpty())
        throw SummarizationError::emptyTranscript();
    setSummarizing(true);
    // The flag returns to false in a later turn of the event loop, however the call ends.
    struct Reset
    {
        QPointer<SummarizationService> service;
        ~Reset()
        {
            if (service)
                QTimer::singleShot(0, service.data(), [s = service] { s->setSummarizing(false); });
        }
    } reset{this};
    const QString language = L10n::isGerman() ? QStringLiteral("de") : QStringLiteral("en");
    co_return co_await APIService::shared().summarize(transcript, language);
}
