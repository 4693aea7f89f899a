/*
 * Runs one speech recognition per transcribe() call and hands back timed lines. Each call creates
 * its own recogniser and checks its availability on a worker through runBlocking. It lists itself
 * in m_running so that cancel() can reach it. The recogniser's callback reports go through a
 * TranscriptionCall into a QPromise, whose future the coroutine awaits. The isTranscribing and
 * progress properties are set once recognition is about to start, and reset by a queued call when
 * the call ends. groupSegments shapes the word segments into lines.
 */
#include "workflow/TranscriptionService.h"

#include "audio/RunBlocking.h"
#include "platform/speech/SpeechRecognizer.h"
#include "workflow/TranscriptionCall.h"
#include "workflow/TranscriptionError.h"
#include "workflow/TranscriptionLog.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>

#include <qcoro/qcorofuture.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Progress lines are off unless QT_LOGGING_RULES turns them on
// ("com.vantrell.app.Transcription.info=true"); failures always show.
Q_LOGGING_CATEGORY(tLogger, "com.vantrell.app.Transcription", QtWarningMsg)

namespace {
// The line-length cap for groupSegments: the fifteenth word of a line closes it even without
// closing punctuation.
constexpr int kWordsPerLine = 15;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}
}

struct TranscriptionService::RunningCall
{
    QString audioURL;
    bool cancelled = false;
    // Set once the recognition has started.
    std::shared_ptr<SpeechRecognitionTask> task;
};

TranscriptionService::TranscriptionService(QObject *parent) : QObject(parent) {}

void TranscriptionService::cancel(const QString &audioURL)
{
    // Every listed call for the same file is marked, not just the first, so overlapping calls on
    // one file all end.
    for (const std::shared_ptr<RunningCall> &call : std::as_const(m_running)) {
        if (call->audioURL != audioURL)
            continue;
        // The flag also covers a call whose task has not started yet: transcribe() reads it after
        // the model loads and then never starts the task.
        call->cancelled = true;
        if (call->task)
            call->task->cancel();
    }
}

void TranscriptionService::setIsTranscribing(bool on)
{
    // An unchanged value sends no signal, so the repeated resets of overlapping calls stay silent.
    if (m_isTranscribing == on)
        return;
    m_isTranscribing = on;
    emit isTranscribingChanged(on);
}

void TranscriptionService::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged(value);
}

QCoro::Task<bool> TranscriptionService::requestAuthorization()
{
    co_return SpeechRecognizer::requestAuthorization() == SpeechAuthorizationStatus::authorized;
}

bool TranscriptionService::isModelInstalled(TranscriptionLanguage language)
{
    // A recogniser is created only to test it against null, and it is dropped at once.
    return SpeechRecognizer::create(rawValue(language)) != nullptr;
}

QCoro::Task<QList<TranscriptSegment>> TranscriptionService::transcribe(QString audioURL, TranscriptionLanguage language)
{
    const QString locale = rawValue(language);
    qCInfo(tLogger, "Transcribing locale=%s file=%s", qUtf8Printable(locale),
           qUtf8Printable(QFileInfo(audioURL).fileName()));

    std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::create(locale);
    // Thrown before the call is listed or any property is touched, so cancel() never sees this
    // call.
    if (!recognizer) {
        qCCritical(tLogger, "Could not create recognizer for %s", qUtf8Printable(locale));
        throw TranscriptionError::recognizerUnavailable();
    }
    // The owner may delete the service while a call waits; the call then finishes without it.
    const QPointer<TranscriptionService> self(this);
    const auto running = std::make_shared<RunningCall>(RunningCall{.audioURL = audioURL});
    m_running.append(running);
    // Runs on every exit, normal or thrown. The QPointer leaves the list alone once the service is
    // gone.
    const auto unlist = qScopeGuard([self, running] {
        if (self)
            self->m_running.removeOne(running);
    });
    // Loading the model takes about half a second: keep it off the main thread.
    auto loading = runBlocking([recognizer] { return recognizer->isAvailable(); });
    const bool available = co_await loading;
    qCInfo(tLogger, "Recognizer available=%s onDevice=%s", boolText(available),
           boolText(recognizer->supportsOnDeviceRecognition()));
    if (!available) {
        qCCritical(tLogger, "Recognizer not available");
        throw TranscriptionError::recognizerUnavailable();
    }

    // Cancelled while the model loaded, its file may be gone already: that is no failure. Only a
    // regular file is audio; the reader refuses anything else as missing.
    if (const QFileInfo file(audioURL); !running->cancelled && !file.isFile())
        qCCritical(tLogger, "Audio file NOT FOUND: %s", qUtf8Printable(audioURL));
    else if (!running->cancelled)
        qCInfo(tLogger, "Audio file: %lld bytes", static_cast<long long>(file.size()));

    // A missing file is only logged above. Recognition still starts, and the recogniser reports
    // the failure itself through the call.
    if (self) {
        self->setIsTranscribing(true);
        self->setProgress(0);
    }
    // Queued, not waited for: the caller may get the answer just before the reset lands.
    const auto reset = qScopeGuard([self] {
        // Declared after the unlist guard, so this reset runs first on exit. Both reach the
        // service only through the QPointer.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    self->setIsTranscribing(false);
                    self->setProgress(1.0);
                },
                Qt::QueuedConnection);
    });

    SpeechRecognitionRequest request{.audioFilePath = audioURL,
                                     .shouldReportPartialResults = true,
                                     .addsPunctuation = true,
                                     .taskHint = SpeechTaskHint::dictation};
    if (recognizer->supportsOnDeviceRecognition()) {
        request.requiresOnDeviceRecognition = true;
        qCInfo(tLogger, "Using on-device recognition");
    } else {
        qCInfo(tLogger, "Using server-based recognition");
    }

    // The completion lambda holds the promise through a shared pointer, so it lives as long as the
    // call that fulfils it.
    auto answer = std::make_shared<QPromise<QList<TranscriptSegment>>>();
    QFuture<QList<TranscriptSegment>> future = answer->future();
    // Started before any result arrives. The lambda then adds a result or an exception and
    // finishes the promise, which resumes the co_await below.
    answer->start();
    auto call = std::make_shared<TranscriptionCall>([answer](TranscriptionCall::Answer outcome) {
        if (auto *lines = std::get_if<QList<TranscriptSegment>>(&outcome))
            answer->addResult(std::move(*lines));
        else
            answer->setException(std::make_exception_ptr(std::get<TranscriptionError>(outcome)));
        answer->finish();
    });
    // Cancelled during the model load: a cancellation error is fed straight into the call. The
    // call then completes with recognitionFailed without the recogniser ever opening the file.
    if (running->cancelled) {
        // Nothing to recognise: started, the task could report the deleted file before its
        // cancellation.
        call->handle(std::nullopt, SpeechRecognitionTask::cancelledError());
    } else {
        const auto task = recognizer->recognitionTask(
            request,
            [call](const std::optional<SpeechRecognitionResult> &result,
                   const std::optional<SpeechRecognitionError> &error) { call->handle(result, error); });
        // Stored so that a later cancel() can stop the running task.
        running->task = task;
        qCInfo(tLogger, "Recognition task started, state=%ld", long(task->state()));
    }

    QList<TranscriptSegment> lines = co_await future;
    co_return lines;
}

// Example: the words "Hi" at 0.0, "there." at 0.4 and "Next" at 1.2 give "Hi there." at 0.0 and
// "Next" at 1.2.
QList<TranscriptSegment> TranscriptionService::groupSegments(const QList<TranscriptSegment> &words)
{
    QList<TranscriptSegment> lines;
    QString running;
    double lineStart = 0;
    int count = 0;
    for (const TranscriptSegment &word : words) {
        if (running.isEmpty())
            lineStart = word.timestamp;
        else
            running += u' ';
        running += word.text;
        ++count;
        // An empty word never closes a line but still counts toward the fifteen. As a line's first
        // word it leaves the line empty, so the next word sets the line's start time.
        const QChar last = word.text.isEmpty() ? QChar() : word.text.back();
        const bool closes = last == u'.' || last == u'?' || last == u'!' || last == u':' || count >= kWordsPerLine;
        if (closes) {
            lines.append({.timestamp = lineStart, .text = running});
            running.clear();
            count = 0;
        }
    }
    // Words left after the last closing word form a final, shorter line.
    if (!running.isEmpty())
        lines.append({.timestamp = lineStart, .text = running});
    return lines;
}
