#include "ui/detail/PlayerBar.h"

#include "audio/AudioPlayerService.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {
constexpr int kPadX = 24;
constexpr int kPadY = 10;
constexpr int kSpacing = 8;
constexpr int kControlSpacing = 16;
constexpr int kTrackHeight = 6;
constexpr qreal kTrackRadius = 3;
constexpr int kTimeWidth = 48;
constexpr int kDisc = 36;
constexpr int kSymbolSize = 14;
constexpr double kCheckTolerance = 0.01;

// The progress track: a groove with the accent fill over it. A press seeks at once and every
// move while the button is held seeks again.
class Track : public QWidget
{
public:
    Track(AudioPlayerService &player, QWidget *parent) : QWidget(parent), m_player(player)
    {
        setFixedHeight(kTrackHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF groove(rect());
        Paint::fillRoundedRect(p, groove, kTrackRadius,
                               Theme::withOpacity(Theme::foreground(palette(), Hierarchy::secondary), 0.15));
        const double fill = PlayerBar::fillWidth(groove.width(), m_player.progress());
        if (fill > 0) {
            const QRectF bar(0, 0, fill, groove.height());
            Paint::fillRoundedRect(p, bar, kTrackRadius, Theme::accentGradient(bar, GradientDirection::leadingToTrailing));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            seek(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            seek(event->position().x());
    }

private:
    void seek(double x) { m_player.seek(PlayerBar::seekFraction(x, width()) * m_player.duration()); }

    AudioPlayerService &m_player;
};

// The play/pause disc: the accent gradient with the white symbol, play nudged right by one point
// so it looks centred.
class PlayPauseButton : public QAbstractButton
{
public:
    PlayPauseButton(AudioPlayerService &player, QWidget *parent) : QAbstractButton(parent), m_player(player)
    {
        setFixedSize(kDisc, kDisc);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            p.setOpacity(0.8);
        const QRectF disc(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accentGradient(disc, GradientDirection::leadingToTrailing));
        p.drawEllipse(disc);
        if (hasFocus())
            Paint::strokeRoundedRectInside(p, disc, kDisc / 2.0, 1.5, Qt::white);
        const int box = Symbols::boxFor(kSymbolSize);
        const bool playing = m_player.isPlaying();
        QRectF symbol(0, 0, box, box);
        symbol.moveCenter(disc.center() + QPointF(playing ? 0 : 1, 0));
        Symbols::paint(p, symbol, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white);
    }

private:
    AudioPlayerService &m_player;
};

// The rate menu's label: the rate text on a grey capsule.
class RateButton : public QToolButton
{
public:
    explicit RateButton(QWidget *parent) : QToolButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setFont(Fonts::font(TextStyle::caption, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 16, fm.height() + 6};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Paint::fillCapsule(p, QRectF(rect()),
                           Theme::withOpacity(Theme::foreground(palette(), Hierarchy::secondary),
                                              isDown() ? 0.2 : 0.1));
        if (hasFocus())
            Paint::strokeCapsuleInside(p, QRectF(rect()), 1.5, palette().color(QPalette::Highlight));
        p.setPen(Theme::foreground(palette(), Hierarchy::secondary));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

PlainLabel *timeLabel(Qt::Alignment alignment)
{
    auto *label = new PlainLabel;
    label->setFont(Fonts::monospaced(Fonts::font(TextStyle::caption2)));
    label->setInk(Ink::secondary());
    label->setFixedWidth(kTimeWidth);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}
}

PlayerBar::PlayerBar(AudioPlayerService &player, QWidget *parent)
    : QWidget(parent),
      m_player(player),
      m_track(new Track(player, this)),
      m_elapsed(timeLabel(Qt::AlignLeft)),
      m_total(timeLabel(Qt::AlignRight)),
      m_back(new SymbolButton(QStringLiteral("gobackward.15"), Symbols::boxFor(kSymbolSize))),
      m_playPause(new PlayPauseButton(player, this)),
      m_forward(new SymbolButton(QStringLiteral("goforward.15"), Symbols::boxFor(kSymbolSize))),
      m_rate(new RateButton(this))
{
    m_track->setObjectName(QStringLiteral("track"));
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_total->setObjectName(QStringLiteral("total"));
    m_back->setObjectName(QStringLiteral("skipBack"));
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_forward->setObjectName(QStringLiteral("skipForward"));
    m_rate->setObjectName(QStringLiteral("rate"));

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_player.skip(-skipSeconds); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { m_player.skip(skipSeconds); });
    connect(static_cast<QAbstractButton *>(m_playPause), &QAbstractButton::clicked, this,
            [this] { m_player.togglePlayPause(); });

    auto *menu = new QMenu(m_rate);
    for (double rate : rates) {
        QAction *action = menu->addAction(rateText(rate));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, rate] {
            m_player.setRate(float(rate));
            // The marks follow the player, also when the chosen rate was already set.
            refreshRate();
        });
        m_rateActions.append(action);
    }
    m_rate->setMenu(menu);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(kControlSpacing);
    controls->addWidget(m_elapsed);
    controls->addWidget(m_back);
    controls->addWidget(m_playPause);
    controls->addWidget(m_forward);
    controls->addStretch(1);
    controls->addWidget(m_rate);
    controls->addWidget(m_total);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_track);
    layout->addLayout(controls);

    connect(&m_player, &AudioPlayerService::currentTimeChanged, this, &PlayerBar::refreshTime);
    connect(&m_player, &AudioPlayerService::durationChanged, this, &PlayerBar::refreshTime);
    connect(&m_player, &AudioPlayerService::isPlayingChanged, this, &PlayerBar::refreshPlaying);
    connect(&m_player, &AudioPlayerService::playbackRateChanged, this, &PlayerBar::refreshRate);
    refreshTime();
    refreshPlaying();
    refreshRate();
}

QString PlayerBar::rateText(double rate, const QLocale &locale)
{
    // Qt's own formatting rounds 1.25 up to "1.3"; the label must read "1.2x" as printf gives it.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, rate == std::floor(rate) ? "%.0f" : "%.2g", rate);
    QString number = QString::fromLatin1(buffer);
    // printf writes the C library's decimal point; the label uses the locale's.
    number.replace(QString::fromLatin1(std::localeconv()->decimal_point), locale.decimalPoint());
    return number + u'x';
}

bool PlayerBar::isCurrentRate(float playbackRate, double rate)
{
    return std::abs(double(playbackRate) - rate) < kCheckTolerance;
}

double PlayerBar::seekFraction(double x, double width)
{
    if (!(width > 0))
        return 0;
    return std::max(0.0, std::min(1.0, x / width));
}

double PlayerBar::fillWidth(double width, double progress)
{
    // A position reported past the end still ends at the track's end.
    const double fill = width * progress;
    if (!(fill > 0))
        return 0;
    return std::min(fill, width);
}

void PlayerBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::isDark(palette()) ? Theme::withOpacity(Qt::white, 0.02) : Theme::withOpacity(Qt::black, 0.02));
}

void PlayerBar::refreshTime()
{
    m_elapsed->setText(m_player.formattedCurrentTime());
    m_total->setText(m_player.formattedDuration());
    m_track->update();
}

void PlayerBar::refreshPlaying()
{
    m_playPause->update();
}

void PlayerBar::refreshRate()
{
    const float rate = m_player.playbackRate();
    m_rate->setText(rateText(double(rate)));
    m_rate->updateGeometry();
    for (qsizetype i = 0; i < m_rateActions.size(); ++i)
        m_rateActions[i]->setChecked(isCurrentRate(rate, rates[size_t(i)]));
}
