/*
 * Builds the detail pane: header, player bar, a strip of three tab buttons and a stacked area that
 * holds only the selected tab's content. The view creates the AudioPlayerService that the player
 * bar and the transcript tab both use. Audio loads on a non-spontaneous show, or when setRecording
 * brings another recording or a finished one while the view is visible; playback stops on a
 * non-spontaneous hide and on destruction. selectTab builds the new tab's content and cross-fades
 * from the old one, which waits in m_outgoing until finishFade deletes it. finishFade runs before
 * every switch and on hide, so at most one fade and one outgoing widget exist at a time.
 */
#include "ui/detail/RecordingDetailView.h"

#include "audio/AudioPlayerService.h"
#include "model/L10n.h"
#include "ui/detail/DetailHeader.h"
#include "ui/detail/DetailTabButton.h"
#include "ui/detail/ParticipantsTabView.h"
#include "ui/detail/PlayerBar.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cerrno>

namespace {
constexpr int kTabBarPadX = 24;
// Length of the tab switch in milliseconds, used for both the buttons' selection change and the
// content cross-fade.
constexpr int kTabFadeMs = 200;

// The tab bar's strip: the buttons at the leading edge over a hairline across the full width.
class TabStrip : public QWidget
{
public:
    explicit TabStrip(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The hairline covers the bottom pixel row across the full width, while the buttons above
        // it are inset by kTabBarPadX on each side.
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), Hairline::color(palette()));
    }
};
}

RecordingDetailView::RecordingDetailView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent),
      m_recording(recording),
      m_viewModel(viewModel),
      m_player(new AudioPlayerService(this)),
      m_header(new DetailHeader(recording, viewModel, this)),
      m_playerBar(new PlayerBar(*m_player, this)),
      m_tabStack(new QStackedLayout)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *strip = new TabStrip(this);
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(kTabBarPadX, 0, kTabBarPadX, 0);
    tabs->setSpacing(0);
    const QStringList icons{QStringLiteral("text.alignleft"), QStringLiteral("sparkles"), QStringLiteral("person.2")};
    for (int tab = 0; tab < icons.size(); ++tab) {
        // Buttons start with empty text because retranslate sets the titles; the button at
        // m_selectedTab starts selected, and each click lambda captures its own index.
        auto *button = new DetailTabButton({}, icons[tab], tab == m_selectedTab, strip);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        tabs->addWidget(button);
        m_tabButtons.append(button);
    }
    tabs->addStretch(1);

    // StackAll keeps every widget in the stack visible, so outgoing and incoming content overlap
    // during the fade instead of the stack hiding the outgoing one.
    m_tabStack->setStackingMode(QStackedLayout::StackAll);
    auto *content = new QWidget(this);
    content->setLayout(m_tabStack);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_playerBar);
    layout->addWidget(strip);
    layout->addWidget(content, 1);

    // makeTab returns nullptr for an index outside the three tabs, which leaves the stack empty.
    m_tabContent = makeTab(m_selectedTab);
    if (m_tabContent)
        m_tabStack->addWidget(m_tabContent);

    Retranslate::bind(this);
}

RecordingDetailView::~RecordingDetailView()
{
    // Playback ends with the view, whether or not it was hidden first.
    m_player->stop();
}

void RecordingDetailView::setRecording(const Recording &recording)
{
    // A copy of the old recording, needed to compare id and status after m_recording is replaced.
    const Recording previous = m_recording;
    m_recording = recording;
    m_header->setRecording(recording);
    // The selected tab keeps its own state (a typed name, an open rename) across recordings.
    if (auto *transcript = qobject_cast<TranscriptTabView *>(m_tabContent))
        transcript->setRecording(recording);
    else if (auto *summary = qobject_cast<SummaryTabView *>(m_tabContent))
        summary->setRecording(recording);
    else if (auto *participants = qobject_cast<ParticipantsTabView *>(m_tabContent))
        participants->setRecording(recording);

    // The same recording updated keeps playing; another one, or the one just recorded now that
    // its file is complete, is loaded.
    const bool otherRecording = recording.id != previous.id;
    const bool recordingFinished =
        previous.status == RecordingStatus::recording && recording.status != RecordingStatus::recording;
    // A hidden view loads nothing here, because showEvent loads later. For example, the same id
    // going from recording to any other status is loaded again.
    if ((otherRecording || recordingFinished) && isVisible())
        loadAudio();
}

void RecordingDetailView::selectTab(int tab)
{
    if (tab == m_selectedTab)
        return;
    // Ends any running fade first, deleting the earlier outgoing widget before a new one takes its
    // place.
    finishFade();
    m_selectedTab = tab;
    const Animation animation = Motion::easeInOut(kTabFadeMs);
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setSelected(i == tab, animation);

    QWidget *outgoing = m_tabContent;
    m_tabContent = makeTab(tab);
    if (m_tabContent) {
        m_tabStack->addWidget(m_tabContent);
        m_tabStack->setCurrentWidget(m_tabContent);
    }
    if (!outgoing)
        return;
    // While hidden, the old content is deleted at once, without animation.
    if (!isVisible()) {
        delete outgoing;
        return;
    }

    // The outgoing content fades out while the new one fades in.
    outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *outEffect = new QGraphicsOpacityEffect(outgoing);
    outgoing->setGraphicsEffect(outEffect);
    QGraphicsOpacityEffect *inEffect = nullptr;
    if (m_tabContent) {
        inEffect = new QGraphicsOpacityEffect(m_tabContent);
        inEffect->setOpacity(0);
        m_tabContent->setGraphicsEffect(inEffect);
    }
    m_outgoing = outgoing;
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(animation.durationMs);
    fade->setEasingCurve(animation.curve);
    // The incoming effect can be deleted before the fade sends its last value; the QPointer then
    // skips the update. At a value of 0.3, the outgoing content shows at 0.7 opacity and the
    // incoming at 0.3.
    QPointer<QGraphicsOpacityEffect> in = inEffect;
    connect(fade, &QVariantAnimation::valueChanged, outEffect, [outEffect, in](const QVariant &value) {
        outEffect->setOpacity(1 - value.toReal());
        if (in)
            in->setOpacity(value.toReal());
    });
    connect(fade, &QVariantAnimation::finished, this, &RecordingDetailView::finishFade);
    m_fade = fade;
    fade->start();
}

void RecordingDetailView::finishFade()
{
    // m_fade is cleared before deleting, and deleteLater is used, because this method can run from
    // the fade's own finished signal.
    if (m_fade) {
        QVariantAnimation *fade = m_fade;
        m_fade = nullptr;
        fade->disconnect(this);
        fade->stop();
        fade->deleteLater();
    }
    // Does nothing when there is no outgoing widget or it is already gone. Removing the incoming
    // effect draws the new content at full opacity.
    delete m_outgoing.data();
    if (m_tabContent)
        m_tabContent->setGraphicsEffect(nullptr);
}

void RecordingDetailView::retranslate()
{
    // The titles are listed in the Tab enum's order, which is also the order the constructor
    // created the buttons in.
    const QStringList titles{L10n::transcript(), L10n::summary(), L10n::participantsTab()};
    for (int i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setText(titles[i]);
}

void RecordingDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example when the window is
    // minimized and restored, so playback is left alone then.
    if (!event->spontaneous())
        loadAudio();
}

void RecordingDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        finishFade();
        m_player->stop();
    }
}

void RecordingDetailView::loadAudio()
{
    // A stored name that is not a bare file name has no location: the player stays empty.
    const std::optional<QString> url = m_viewModel.audioFileURL(m_recording);
    // A recording that has just started has no file yet: it is loaded once it stops.
    const bool notYetWritten = url && m_recording.status == RecordingStatus::recording && !QFileInfo::exists(*url);
    // When there is no URL, the player is emptied and holds an ENOENT file-not-opened error,
    // instead of keeping the previous recording's audio.
    if (!url)
        m_player->unload(AudioPlayerError(AudioPlayerError::fileNotOpened, {}, ENOENT));
    else if (notYetWritten)
        m_player->stop();
    else
        m_player->load(*url);
}

QWidget *RecordingDetailView::makeTab(int tab)
{
    // Each call creates fresh, parentless content; adding it to the stack gives it a parent. Only
    // the transcript tab receives the player.
    switch (tab) {
    case transcriptTab:
        return new TranscriptTabView(m_recording, *m_player);
    case summaryTab:
        return new SummaryTabView(m_recording);
    case participantsTab:
        return new ParticipantsTabView(m_recording, m_viewModel);
    default:
        return nullptr;
    }
}
