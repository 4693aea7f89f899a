#include "audio/AudioCaptureService.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureLog.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioRingBuffer.h"
#include "audio/CaptureTap.h"
#include "audio/LevelMeter.h"
#include "audio/MicrophoneInput.h"
#include "audio/RunBlocking.h"
#include "audio/SystemAudioHandler.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// The tap's buffer size: about 85 ms at 48 kHz.
constexpr qsizetype tapFrames = 4096;

struct SystemAudioStart
{
    std::shared_ptr<PulseRecordStream> stream; // none: no output device, or `error`
    std::string error;
};

// Collects the stream's chunks (of any size) into buffers of tapFrames and hands each to the
// tap with its place in time; at the end, the last partial buffer too, and a stream that failed
// as the tap's failure.
void runTap(PulseRecordStream &stream, CaptureTap &tap)
{
    AudioBuffer buffer(1, tapFrames);
    std::vector<float> chunk;
    chunk.reserve(size_t(tapFrames));
    qint64 position = 0; // of the buffer's first frame
    auto process = [&] {
        std::optional<CaptureTap::Timing> timing;
        if (const auto origin = stream.origin())
            timing =
                CaptureTap::Timing{.position = position, .origin = *origin, .sampleRate = double(stream.sampleRate())};
        position += buffer.frameLength();
        tap.process(buffer, timing);
        buffer.setFrameLength(0);
    };
    while (stream.read(chunk)) {
        size_t offset = 0;
        while (offset < chunk.size()) {
            const qsizetype filled = buffer.frameLength();
            const size_t n = std::min(size_t(tapFrames - filled), chunk.size() - offset);
            std::memcpy(buffer.channelData(0) + filled, chunk.data() + offset, n * sizeof(float));
            buffer.setFrameLength(filled + qsizetype(n));
            offset += n;
            if (buffer.frameLength() == tapFrames)
                process();
        }
        chunk.clear();
    }
    if (buffer.frameLength() > 0)
        process();
    const std::string failure = stream.failure();
    if (!failure.empty()) {
        qCCritical(lcAudioCapture, "Microphone stream failed: %s", failure.c_str());
        tap.fail(AudioCaptureError(AudioCaptureError::soundServerLost, QString::fromStdString(failure)));
    }
}
}

struct AudioCaptureService::Capture
{
    std::shared_ptr<PulseRecordStream> stream;
    std::unique_ptr<QThread> thread;

    ~Capture()
    {
        if (stream)
            stream->stop();
        if (thread)
            thread->wait();
    }
};

// The file and the microphone's stream are made on the blocking pool and handed over here. A
// start given up meanwhile finds them here and takes them down, or, when they are still being
// made, the work does so itself as it ends.
struct AudioCaptureService::PendingStart
{
    explicit PendingStart(QString location) : url(std::move(location)) {}

    const QString url;
    std::mutex mutex;
    bool abandoned = false;
    std::unique_ptr<M4aFileWriter> file;
    std::shared_ptr<PulseRecordStream> stream;

    // What was made and not taken yet; none once the start is given up.
    std::pair<std::unique_ptr<M4aFileWriter>, std::shared_ptr<PulseRecordStream>> take()
    {
        std::lock_guard lock(mutex);
        return {std::move(file), std::move(stream)};
    }
};

struct AudioCaptureService::StopOutcome
{
    qint64 frames = 0;
    std::optional<AudioCaptureError> failure;
    qint64 fileBytes = -1; // no file
    // Joined; a QThread goes on the thread it belongs to.
    std::vector<std::unique_ptr<QThread>> threads;
};

AudioCaptureService::AudioCaptureService(QObject *parent) : AudioCaptureService(PulseContext::shared(), parent) {}

AudioCaptureService::AudioCaptureService(std::shared_ptr<PulseContext> context, QObject *parent)
    : QObject(parent),
      m_context(std::move(context)),
      m_writer(std::make_shared<AudioFileWriter>()),
      m_meter(std::make_shared<LevelMeter>()),
      m_ringBuffer(std::make_shared<AudioRingBuffer>())
{}

AudioCaptureService::~AudioCaptureService()
{
    ++m_generation;
    const std::optional<QString> unfinished = dropStart();
    // Nothing is told any more: whoever listens may be going too.
    if (m_stopping) {
        m_stopWork.waitForFinished();
        stopEnded(m_stopCount, false);
    }
    stopCaptures();
    m_writer->close();
    if (unfinished)
        QFile::remove(*unfinished);
}

std::optional<QString> AudioCaptureService::dropStart()
{
    const std::shared_ptr<PendingStart> start = std::exchange(m_start, nullptr);
    if (!start)
        return std::nullopt;
    std::pair<std::unique_ptr<M4aFileWriter>, std::shared_ptr<PulseRecordStream>> made;
    {
        std::lock_guard lock(start->mutex);
        start->abandoned = true;
        made = {std::move(start->file), std::move(start->stream)};
    }
    // The stream first: nothing writes the file any more once it is gone.
    made.second.reset();
    made.first.reset();
    return start->url;
}

void AudioCaptureService::abandonStart()
{
    // A start that waits for the last stop goes on once that has ended; the quit waits for it too.
    waitForStop();
    if (!m_start)
        return;
    // A start that resumes after this finds its generation gone and drops what it made.
    ++m_generation;
    const std::optional<QString> unfinished = dropStart();
    // The microphone already runs (the system audio is starting): it is stopped as a stop does,
    // and its file finished before it goes.
    if (m_engine) {
        stopRecording();
        waitForStop();
    }
    QFile::remove(*unfinished);
}

QCoro::Task<> AudioCaptureService::startRecording(QString url)
{
    QPointer<AudioCaptureService> self(this);
    const auto start = std::make_shared<PendingStart>(url);
    m_start = start;
    // Ends with the start, however it ends, unless a newer start or a quit has taken its place.
    const auto done = qScopeGuard([self, start] {
        if (self && self->m_start == start)
            self->m_start.reset();
    });
    // The last recording's file and threads are done with before this one touches them.
    if (m_stopping) {
        co_await qCoro(this, &AudioCaptureService::stopFinished);
        if (!self || start->abandoned)
            co_return;
    }
    const quint64 generation = ++m_generation;
    auto current = [&] { return self && m_generation == generation; };

    m_recordingURL = url;
    m_failure.reset();
    stopCaptures(); // a start replaces any earlier engine, whose threads no longer touch the ring
    m_ringBuffer->reset();
    setHasSystemAudio(false);

    auto context = m_context;
    auto probe = runBlocking([context] { return MicrophoneInput::search(*context); });
    const MicrophoneSearch found = co_await probe;
    if (!current())
        co_return;
    // Without a sound server the device is not what is missing.
    if (!found.input) {
        throw AudioCaptureError(found.soundServerAnswered ? AudioCaptureError::noAudioInput
                                                          : AudioCaptureError::noSoundServer);
    }
    const std::optional<MicrophoneInput> &input = found.input;

    // A rate the encoder does not take is replaced by the nearest it does; the server converts
    // to it, and from here on it is the input's rate everywhere.
    const int rate = M4aFileWriter::supportedSampleRate(int(input->sampleRate));
    qCInfo(lcAudioCapture, "Mic: %fHz %uch", double(rate), unsigned(input->channels));

    // Handed over through the start, not as the result: the file is not copyable, and a quit may
    // take it down first. The result says whether it was handed over.
    auto open = runBlocking([context, url, rate, source = input->sourceName, start] {
        std::unique_ptr<M4aFileWriter> file;
        try {
            file = std::make_unique<M4aFileWriter>(url, rate);
        } catch (const MediaError &error) {
            throw AudioCaptureError::fromFileCreation(error);
        }
        std::shared_ptr<PulseRecordStream> stream;
        try {
            stream = std::make_shared<PulseRecordStream>(context, source, uint32_t(rate), "Microphone");
        } catch (const PulseError &error) {
            // Nothing refers to the new file yet: leave no empty file behind.
            file.reset();
            QFile::remove(url);
            throw AudioCaptureError::fromSoundServer(error);
        }
        {
            std::lock_guard lock(start->mutex);
            if (!start->abandoned) {
                start->file = std::move(file);
                start->stream = std::move(stream);
                return true;
            }
        }
        // Given up while they were made: nobody takes them.
        stream.reset();
        file.reset();
        QFile::remove(url);
        return false;
    });
    co_await open;
    auto [file, stream] = start->take();
    if (!current() || !file) {
        stream.reset();
        file.reset();
        QFile::remove(url);
        co_return;
    }

    m_writer->setFile(std::move(file));
    auto engine = std::make_unique<Capture>();
    engine->stream = std::move(stream);
    // The tap thread only hands its failure over: the service outlives the thread (every stop
    // and the destructor join it), and an event still queued dies with the service.
    auto onFailure = [this, generation](const AudioCaptureError &error) {
        QMetaObject::invokeMethod(
            this, [this, generation, error] { captureFailed(generation, error); }, Qt::QueuedConnection);
    };
    engine->thread.reset(QThread::create(
        [stream = engine->stream, tap = CaptureTap(m_writer, m_ringBuffer, m_meter, onFailure)]() mutable {
            runTap(*stream, tap);
        }));
    engine->thread->setObjectName(QStringLiteral("vantrell-tap"));
    engine->thread->start(QThread::TimeCriticalPriority);
    m_engine = std::move(engine);

    setIsRecording(true);
    qCInfo(lcAudioCapture, "Mic recording started");

    m_levelTimer = new QTimer(this);
    m_levelTimer->setInterval(50);
    connect(m_levelTimer, &QTimer::timeout, this, &AudioCaptureService::levelTick);
    m_levelTimer->start();

    auto systemAudio = startSystemAudioCapture(double(rate));
    co_await systemAudio;
    if (self && m_failedGeneration == generation) {
        // The capture failed while system audio was starting: to the caller the start failed.
        // Its file goes once its stop has finished it.
        if (m_stopping)
            co_await qCoro(this, &AudioCaptureService::stopFinished);
        QFile::remove(url);
        throw *m_failure;
    }
}

QCoro::Task<> AudioCaptureService::startSystemAudioCapture(double micSampleRate)
{
    QPointer<AudioCaptureService> self(this);
    const quint64 generation = m_generation;
    // The stream asks for whole hertz; nothing here resamples to match the microphone.
    const auto rate = uint32_t(micSampleRate);
    auto context = m_context;

    // The server info stands for the shareable content, the default sink for the first display.
    auto connect = runBlocking([context, rate] {
        SystemAudioStart result;
        try {
            const PulseServerInfo server = context->serverInfo();
            if (server.defaultSinkName.empty())
                return result;
            const std::optional<PulseSinkInfo> sink = context->sinkInfo(server.defaultSinkName);
            if (!sink || sink->monitorSourceName.empty())
                return result;
            // The monitor carries everything the sink plays, this application's own playback
            // included: the sound server cannot leave one client's output out of a monitor.
            // When the output goes, the server would move the stream to its default source, the
            // microphone, which would then be recorded twice: the stream fails instead.
            result.stream = std::make_shared<PulseRecordStream>(context, sink->monitorSourceName, rate, "System audio",
                                                                PulseRecordStream::WhenSourceGoes::fail);
        } catch (const PulseError &error) {
            result.error = error.what();
        }
        return result;
    });
    SystemAudioStart started = co_await connect;
    if (!self || m_generation != generation)
        co_return; // stopped or restarted meanwhile: the stream goes with `started`

    if (!started.stream && started.error.empty()) {
        qCCritical(lcAudioCapture, "No output device found for system audio");
        co_return;
    }
    if (!started.stream) {
        qCCritical(lcAudioCapture, "System audio failed: %s \u2014 mic-only mode", started.error.c_str());
        setHasSystemAudio(false);
        co_return;
    }

    m_systemAudioHandler = std::make_shared<SystemAudioHandler>(m_ringBuffer);
    auto capture = std::make_unique<Capture>();
    capture->stream = std::move(started.stream);
    const SystemAudioHandler::Format format{.sampleRate = double(rate), .channelsPerFrame = 1};
    // The tap waits for the samples of this stream while it runs.
    m_ringBuffer->setWriting(true);
    capture->thread.reset(QThread::create([this, generation, stream = capture->stream, handler = m_systemAudioHandler,
                                           ring = m_ringBuffer, format] {
        std::vector<float> chunk;
        while (stream->read(chunk)) {
            // Before the samples it places: the estimate only ever moves earlier.
            ring->setOrigin(stream->origin());
            handler->didOutputSamples(chunk.data(), qsizetype(chunk.size() * sizeof(float)), format);
            chunk.clear();
        }
        // The judgement the stream stopped with, for the tap's last buffers.
        ring->setOrigin(stream->origin());
        ring->setWriting(false);
        // Handed over as the tap hands over its failure.
        if (std::string failure = stream->failure(); !failure.empty()) {
            QMetaObject::invokeMethod(
                this, [this, generation, failure] { systemAudioFailed(generation, failure); }, Qt::QueuedConnection);
        }
    }));
    // This thread is the serial queue the system audio is delivered on.
    capture->thread->setObjectName(QStringLiteral("com.vantrell.sysaudio"));
    capture->thread->start(QThread::TimeCriticalPriority);
    m_systemAudio = std::move(capture);

    setHasSystemAudio(true);
    qCInfo(lcAudioCapture, "System audio capture started via PulseAudio monitor");
}

std::optional<QString> AudioCaptureService::stopRecording()
{
    ++m_generation;
    setIsRecording(false);
    setAudioLevel(0.0f);
    setAudioLevels({});
    setHasSystemAudio(false);
    if (m_stopping)
        return m_recordingURL;

    endStreams();

    // The rest waits for the server, the threads and the disk: never on the caller's thread,
    // which is the window's. The work owns what it touches.
    m_stopping = true;
    const quint64 stop = ++m_stopCount;
    std::shared_ptr<Capture> microphone(std::move(m_engine));
    std::shared_ptr<Capture> system(std::move(m_systemAudio));
    m_systemAudioHandler.reset();
    m_stopWork = QtConcurrent::run(
        blockingPool(), [microphone, system, writer = m_writer, ring = m_ringBuffer, url = m_recordingURL] {
            auto outcome = std::make_shared<StopOutcome>();
            std::shared_ptr<PulseRecordStream> stream = microphone ? microphone->stream : nullptr;
            // The system audio is joined first, so that the tap then mixes all of it into what
            // is left of the microphone's.
            for (const std::shared_ptr<Capture> &capture : {system, microphone}) {
                if (!capture)
                    continue;
                capture->thread->wait();
                outcome->threads.push_back(std::move(capture->thread));
                // The stream is taken down here, once its reader has returned.
                capture->stream.reset();
            }
            outcome->frames = writer->totalFrames();
            writer->close();
            // A failure the tap found just before the stop, its report still on its way, or one
            // of the last writes: the report is dropped with this generation, so the stop keeps
            // it instead.
            if (const std::optional<MediaError> failure = writer->failure())
                outcome->failure = AudioCaptureError::fromWriteFailure(*failure);
            else if (const std::string lost = stream ? stream->failure() : std::string(); !lost.empty())
                outcome->failure = AudioCaptureError(AudioCaptureError::soundServerLost, QString::fromStdString(lost));
            stream.reset();
            ring->reset();
            if (url) {
                const QFileInfo info(*url);
                if (info.exists())
                    outcome->fileBytes = info.size();
            }
            return outcome;
        });
    auto *watcher = new QFutureWatcher<std::shared_ptr<StopOutcome>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stop] {
        watcher->deleteLater();
        stopEnded(stop);
    });
    watcher->setFuture(m_stopWork);
    return m_recordingURL;
}

void AudioCaptureService::waitForStop()
{
    if (!m_stopping)
        return;
    m_stopWork.waitForFinished();
    stopEnded(m_stopCount);
}

void AudioCaptureService::stopEnded(quint64 stop, bool tell)
{
    if (!m_stopping || stop != m_stopCount)
        return; // told already, by waitForStop()
    m_stopping = false;
    const std::shared_ptr<StopOutcome> outcome = m_stopWork.result();
    if (!m_failure)
        m_failure = outcome->failure;
    outcome->threads.clear();
    qCInfo(lcAudioCapture, "Stopped. Frames: %lld", static_cast<long long>(outcome->frames));
    if (outcome->fileBytes >= 0)
        qCInfo(lcAudioCapture, "File: %lld bytes", static_cast<long long>(outcome->fileBytes));
    if (!tell)
        return;
    const bool failed = std::exchange(m_tellFailureAtStop, false) && m_failure;
    emit stopFinished();
    if (failed)
        emit recordingFailed(*m_failure);
}

double AudioCaptureService::fileDuration() const
{
    return m_writer->secondsInFile();
}

void AudioCaptureService::captureFailed(quint64 generation, const AudioCaptureError &error)
{
    if (generation != m_generation)
        return; // stopped or restarted meanwhile
    // Known at once, for a start still under way; told once the file is finished.
    m_failure = error;
    m_failedGeneration = generation;
    m_tellFailureAtStop = true;
    stopRecording();
}

void AudioCaptureService::systemAudioFailed(quint64 generation, const std::string &reason)
{
    if (generation != m_generation || !m_systemAudio)
        return;
    // The microphone goes on alone, as when system audio cannot start.
    qCCritical(lcAudioCapture, "System audio failed: %s \u2014 mic-only mode", reason.c_str());
    m_systemAudio.reset();
    m_systemAudioHandler.reset();
    setHasSystemAudio(false);
}

void AudioCaptureService::endStreams()
{
    delete m_levelTimer;
    m_levelTimer = nullptr;
    // Both streams end at this moment, each once the server has handed over what its source
    // captured until then; the system audio a little later, so that it still covers the
    // microphone's end where the tap places it up to systemAudioRealign apart.
    if (m_systemAudio)
        m_systemAudio->stream->stop(2 * CaptureTap::systemAudioRealign);
    if (m_engine)
        m_engine->stream->stop();
}

void AudioCaptureService::stopCaptures()
{
    endStreams();
    // The system audio is joined first, so that the tap then mixes all of it into what is left
    // of the microphone's.
    m_systemAudio.reset();
    m_systemAudioHandler.reset();
    m_engine.reset();
}

void AudioCaptureService::levelTick()
{
    setAudioLevel(m_meter->level());
    QList<float> levels = m_audioLevels;
    levels.append(m_audioLevel);
    if (levels.size() > maxLevelSamples)
        levels.removeFirst();
    setAudioLevels(levels);
}

void AudioCaptureService::setIsRecording(bool value)
{
    m_isRecording = value;
    emit isRecordingChanged(value);
}

void AudioCaptureService::setAudioLevel(float value)
{
    m_audioLevel = value;
    emit audioLevelChanged(value);
}

void AudioCaptureService::setAudioLevels(const QList<float> &value)
{
    m_audioLevels = value;
    emit audioLevelsChanged(value);
}

void AudioCaptureService::setHasSystemAudio(bool value)
{
    m_hasSystemAudio = value;
    emit hasSystemAudioChanged(value);
}
