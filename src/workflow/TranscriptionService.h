#pragma once

#include "model/TranscriptSegment.h"
#include "model/TranscriptionLanguage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// Turns one recorded audio file into timed transcript lines with the on-device recogniser.
// Keeps no recogniser between calls, so calls are independent and may overlap. Use it on the
// main thread: the recognition itself runs on worker threads.
class TranscriptionService : public QObject
{
    Q_OBJECT
    // Nothing reads these yet; they change only on the main thread.
    Q_PROPERTY(bool isTranscribing READ isTranscribing WRITE setIsTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    explicit TranscriptionService(QObject *parent = nullptr);

    bool isTranscribing() const { return m_isTranscribing; }
    void setIsTranscribing(bool on);
    double progress() const { return m_progress; }
    void setProgress(double value);

    // True when speech recognition may be used.
    QCoro::Task<bool> requestAuthorization();
    // Whether a speech model for the language is installed, so that transcribe() can find a
    // recogniser for it. Cheap: loads nothing. Safe on any thread.
    static bool isModelInstalled(TranscriptionLanguage language);

    // Recognises the file in the language's locale and returns its lines in time order. Throws
    // TranscriptionError: recognizerUnavailable when the locale has no usable recogniser
    // (isTranscribing is then never set), recognitionFailed for any other failure. Audio without
    // speech is no failure: it yields one placeholder line at 00:00 in the interface language.
    QCoro::Task<QList<TranscriptSegment>> transcribe(QString audioURL, TranscriptionLanguage language);
    // Ends the running calls for the file at once: each throws recognitionFailed with the
    // recogniser's "Recognition cancelled". For a file that is going away.
    void cancel(const QString &audioURL);

    // Word segments into lines of at most 15 words; a word ending in ".", "?", "!" or ":" closes
    // its line early. A line starts at its first word's time; words are joined by one space.
    static QList<TranscriptSegment> groupSegments(const QList<TranscriptSegment> &words);

signals:
    void isTranscribingChanged(bool isTranscribing);
    void progressChanged(double progress);

private:
    struct RunningCall;

    bool m_isTranscribing = false;
    double m_progress = 0;
    // The calls under way, so that cancel() finds them; each call removes itself as it ends.
    QList<std::shared_ptr<RunningCall>> m_running;
};
