/*
 * Builds a widget that shows a recording detail view for one of two sample recordings, which is
 * saved to StorageService and selected on a fresh view model first. The full sample has a timed
 * transcript with two named speakers, a Markdown summary with headings, both list markers and
 * stray markup, four participants and a hum audio file. The fresh sample has only a title, date,
 * duration and the same audio, so the view shows its empty states. The audio file is generated
 * once in the audio directory and reused afterwards. On the first show the player is moved to a
 * fixed position part-way in.
 */
#include "DetailShot.h"

#include "audio/AudioPlayerService.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "platform/media/M4aFileWriter.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// This one constant sets both the audio length and the recording's duration, so the two agree. 185
// s runs well past the last transcript line at 88 s.
constexpr double kAudioSeconds = 185;
// 47 s lies inside the transcript line that starts at 44 s and ends where the next starts at 53 s.
constexpr double kShownPosition = 47;

// A quiet hum long enough for the transcript below, written once per run.
QString sampleAudio()
{
    const QString name = u"sample-meeting.m4a"_s;
    const QString path = QDir(AppSettings::shared().audioDirectory()).filePath(name);
    // An existing file is kept as it is, so changing the tone or the length takes effect only
    // after the file is removed.
    if (!QFile::exists(path)) {
        const int rate = 16000;
        // At 16000 samples per second, 185 s gives 2,960,000 mono float samples of a 110 Hz sine
        // at amplitude 0.01.
        std::vector<float> samples(size_t(kAudioSeconds * rate));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.01 * std::sin(2 * M_PI * 110 * double(i) / rate));
        M4aFileWriter writer(path, M4aFileWriter::supportedSampleRate(rate));
        writer.write(samples.data(), int64_t(samples.size()));
        writer.finish();
    }
    // Only the file name is returned, not the full path. The recording stores it relative to
    // AppSettings' audio directory.
    return name;
}

Recording fullSample()
{
    const QList<std::pair<double, QString>> lines{
        {0, u"Good morning everyone, thanks for joining the planning call."_s},
        {6, u"Today we go through the budget for the next quarter and the launch dates."_s},
        {14, u"Marketing asked for two more weeks before the campaign starts."_s},
        {23, u"That works if the store listing is ready by the end of May:"_s},
        {31, u"the screenshots, the release notes and the pricing table."_s},
        {38, u"Can we keep the beta open until then?"_s},
        {44, u"Yes, the servers can take about twice the current load without any changes."_s},
        {53, u"Then let's fix the date now and tell the partners on Friday."_s},
        {62, u"<b>Agreed</b> & noted, I'll write it up in the shared document."_s},
        {70, u"One more point: the support team needs the new help pages one week earlier."_s},
        {81, u"I can draft them this week."_s},
        {88, u"Great, thank you all."_s},
    };
    // Only the first line (Anna, at 0 s) and the seventh line (Jonas, at 44 s) get a speaker.
    // Every other segment keeps the default speaker, so the view shows both cases.
    QList<TranscriptSegment> segments;
    for (int i = 0; i < lines.size(); ++i) {
        TranscriptSegment segment{.timestamp = lines[i].first, .text = lines[i].second};
        if (i == 0)
            segment.speaker = u"Anna"_s;
        if (i == 6)
            segment.speaker = u"Jonas"_s;
        segments.append(segment);
    }
    // The date is fixed, so the shots come out the same on every run.
    return Recording{
        .title = u"Quarterly planning"_s,
        .date = QDateTime(QDate(2025, 3, 14), QTime(10, 30)),
        .duration = kAudioSeconds,
        .audioFileName = sampleAudio(),
        .status = RecordingStatus::completed,
        .transcriptSegments = segments,
        .summary = u"# Quarterly planning\n"
                   "The team agreed on the launch plan for the next quarter.\n"
                   "\n"
                   "## Decisions\n"
                   "- The campaign starts two weeks later than planned.\n"
                   "- The beta stays open until the store listing is ready, which includes the "
                   "screenshots, the release notes and the pricing table.\n"
                   "* Partners hear about the date on Friday.\n"
                   "\n"
                   "## Open points\n"
                   "### Support\n"
                   "Help pages are due one week earlier; **draft** this week.\n"
                   "#hashtag and <i>tags</i> show as they stand."_s,
        .participants = {Participant{.name = u"Anna"_s, .isDetectedByAI = true},
                         Participant{.name = u"Jonas"_s, .isDetectedByAI = true}, Participant{.name = u"élan Moreau"_s},
                         Participant{.name = u"ßabine"_s}},
    };
}

// Transcript, summary and participants are left at their defaults, which gives the detail view
// nothing to show on those tabs.
Recording freshSample()
{
    return Recording{
        .title = u"Meeting 14.03.2025 10:30"_s,
        .date = QDateTime(QDate(2025, 3, 14), QTime(10, 30)),
        .duration = kAudioSeconds,
        .audioFileName = sampleAudio(),
        .status = RecordingStatus::completed,
    };
}

}

DetailShot::DetailShot(Sample sample, int tab, QWidget *parent) : QWidget(parent)
{
    // The same recording value is stored, selected on the view model and given to the view, so all
    // three agree on it.
    const Recording recording = sample == Sample::full ? fullSample() : freshSample();
    StorageService::shared().saveRecordings({recording});
    m_viewModel = RecorderViewModel::create();
    m_viewModel->setSelectedRecording(recording);
    m_view = new RecordingDetailView(recording, *m_viewModel, this);
    // The tab index is passed through unchanged, so its meaning comes from RecordingDetailView.
    m_view->selectTab(tab);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

// The view is deleted here while m_viewModel is still alive. Otherwise the shared_ptr member would
// be released first and the view, which was given *m_viewModel, would be destroyed later with the
// QWidget children.
DetailShot::~DetailShot()
{
    delete m_view;
}

void DetailShot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag limits the seek to the first show, so a later hide and show does not move the
    // player back.
    if (m_positioned)
        return;
    m_positioned = true;
    // Paused part-way in, so the transcript marks the line being played.
    QTimer::singleShot(0, this, [this] { m_view->player().seek(kShownPosition); });
}
