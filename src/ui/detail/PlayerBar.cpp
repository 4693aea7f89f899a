#include "ui/detail/PlayerBar.h"

#include "audio/AudioPlayerService.h"
#include "model/L10n.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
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

// The bar's faint tint over the window.
QColor barTint(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::withOpacity(Qt::white, 0.02) : Theme::withOpacity(Qt::black, 0.02);
}

// The progress track: a groove with the accent fill over it. A press seeks at once and every
// move while the button is held seeks again; from the keyboard the arrows step, Home and End go
// to the ends. Too thin for a ring of its own: the bar draws it around the track.
class Track : public QWidget
{
public:
    Track(AudioPlayerService &player, QWidget *parent) : QWidget(parent), m_player(player), m_focus(this, parent)
    {
        setFixedHeight(kTrackHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    bool showsFocusRing() const { return m_focus.showsRing(); }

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
            Paint::fillRoundedRect(p, bar, kTrackRadius,
                                   Theme::accentGradient(bar, GradientDirection::leadingToTrailing));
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
    void keyPressEvent(QKeyEvent *event) override
    {
        const double now = m_player.currentTime();
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            m_player.seek(std::max(0.0, now - PlayerBar::keySeekSeconds));
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            m_player.seek(std::min(m_player.duration(), now + PlayerBar::keySeekSeconds));
            break;
        case Qt::Key_Home:
            m_player.seek(0);
            break;
        case Qt::Key_End:
            m_player.seek(m_player.duration());
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    void seek(double x) { m_player.seek(PlayerBar::seekFraction(x, width()) * m_player.duration()); }

    AudioPlayerService &m_player;
    KeyboardFocus m_focus;
};

// The play/pause disc: the accent gradient with the white symbol, play nudged right by one point
// so it looks centred.
class PlayPauseButton : public QAbstractButton
{
public:
    PlayPauseButton(AudioPlayerService &player, QWidget *parent)
        : QAbstractButton(parent), m_player(player), m_focus(this)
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
        if (m_focus.showsRing())
            Paint::strokeRoundedRectInside(
                p, disc.adjusted(2, 2, -2, -2), kDisc / 2.0 - 2, KeyboardFocus::ringWidth,
                KeyboardFocus::ringColor(palette(), {Theme::accentPurple(), Theme::accentBlue()}));
        const int box = Symbols::boxFor(kSymbolSize);
        const bool playing = m_player.isPlaying();
        QRectF symbol(0, 0, box, box);
        symbol.moveCenter(disc.center() + QPointF(playing ? 0 : 1, 0));
        Symbols::paint(p, symbol, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), Qt::white);
    }

private:
    AudioPlayerService &m_player;
    KeyboardFocus m_focus;
};

// The rate menu's entries: plain, the rate's text and, after it, the check mark on the entry
// that carries an icon (the current rate). The mark takes the text's colour, highlighted or not.
class RateMenuStyle : public QProxyStyle
{
public:
    RateMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The style's own item with nothing in it: its background and highlight.
        QStyleOptionMenuItem ground = *item;
        ground.text.clear();
        ground.icon = QIcon();
        ground.checkType = QStyleOptionMenuItem::NotCheckable;
        QProxyStyle::drawControl(element, &ground, painter, widget);

        const bool highlighted = (item->state & State_Selected) && (item->state & State_Enabled);
        const QColor ink = item->palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
        const QRect area = item->rect.adjusted(kMenuPadX, 0, -kMenuPadX, 0);
        painter->save();
        painter->setFont(item->font);
        painter->setPen(ink);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item->text);
        if (!item->icon.isNull()) {
            const int box = Symbols::boxFor(QFontInfo(item->font).pixelSize());
            const int left = area.left() + QFontMetrics(item->font).horizontalAdvance(item->text) + kMarkSpacing;
            painter->setRenderHint(QPainter::Antialiasing);
            Symbols::paint(*painter, QRectF(left, area.center().y() + 1 - box / 2.0, box, box),
                           QStringLiteral("checkmark"), ink);
        }
        painter->restore();
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type != CT_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal)
            return result;
        // Room for the mark on every entry, so the menu keeps its width as the rate changes.
        const int box = Symbols::boxFor(QFontInfo(item->font).pixelSize());
        result.setWidth(kMenuPadX + QFontMetrics(item->font).horizontalAdvance(item->text) + kMarkSpacing + box
                        + kMenuPadX);
        return result;
    }

private:
    static constexpr int kMenuPadX = 12;
    static constexpr int kMarkSpacing = 6;
};

// The rate menu's label: the rate text on a grey capsule.
class RateButton : public QToolButton
{
public:
    explicit RateButton(QWidget *parent) : QToolButton(parent), m_focus(this)
    {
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
        const QColor fill =
            Theme::withOpacity(Theme::foreground(palette(), Hierarchy::secondary), isDown() ? 0.2 : 0.1);
        Paint::fillCapsule(p, QRectF(rect()), fill);
        if (m_focus.showsRing()) {
            // On the grey capsule and beside the bar around it, both over the window.
            const QColor bar = Theme::laidOver(barTint(palette()), palette().color(QPalette::Window));
            Paint::strokeCapsuleInside(p, QRectF(rect()), KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(palette(), {Theme::laidOver(fill, bar), bar}));
        }
        p.setPen(Theme::foreground(palette(), Hierarchy::secondary));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    KeyboardFocus m_focus;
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
      m_error(new ErrorCaption),
      m_rate(new RateButton(this)),
      m_markIcon(Symbols::icon(QStringLiteral("checkmark"), Qt::black))
{
    m_track->setObjectName(QStringLiteral("track"));
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_total->setObjectName(QStringLiteral("total"));
    m_back->setObjectName(QStringLiteral("skipBack"));
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_forward->setObjectName(QStringLiteral("skipForward"));
    m_rate->setObjectName(QStringLiteral("rate"));
    m_error->setObjectName(QStringLiteral("playbackError"));
    // It takes the place of the space between the buttons and the rate menu, hidden or not.
    QSizePolicy errorPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    errorPolicy.setHeightForWidth(true);
    errorPolicy.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(errorPolicy);
    m_error->setMinimumWidth(0);

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_player.skip(-skipSeconds); });
    connect(m_forward, &QAbstractButton::clicked, this, [this] { m_player.skip(skipSeconds); });
    connect(static_cast<QAbstractButton *>(m_playPause), &QAbstractButton::clicked, this,
            [this] { m_player.togglePlayPause(); });

    m_rateMenu = new QMenu(this);
    m_rateMenu->setObjectName(QStringLiteral("rateMenu"));
    // Children go in the order they came: the menu before its style.
    auto *menuStyle = new RateMenuStyle;
    menuStyle->setParent(this);
    m_rateMenu->setStyle(menuStyle);
    for (double rate : rates) {
        QAction *action = m_rateMenu->addAction(rateText(rate));
        connect(action, &QAction::triggered, this, [this, rate] {
            m_player.setRate(float(rate));
            // The mark follows the player, also when the chosen rate was already set.
            refreshRate();
        });
        m_rateActions.append(action);
    }
    connect(m_rate, &QAbstractButton::clicked, this, &PlayerBar::openRateMenu);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(kControlSpacing);
    controls->addWidget(m_elapsed);
    controls->addWidget(m_back);
    controls->addWidget(m_playPause);
    controls->addWidget(m_forward);
    controls->addWidget(m_error, 1);
    controls->addWidget(m_rate);
    controls->addWidget(m_total);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_track);
    layout->addLayout(controls);
    // The skip buttons join the window's chain as the layout takes them in, after the rest.
    TabOrder::chain(QList<QWidget *>{m_track, m_back, m_playPause, m_forward, m_rate});

    connect(&m_player, &AudioPlayerService::currentTimeChanged, this, &PlayerBar::refreshTime);
    connect(&m_player, &AudioPlayerService::durationChanged, this, &PlayerBar::refreshTime);
    connect(&m_player, &AudioPlayerService::isPlayingChanged, this, &PlayerBar::refreshPlaying);
    connect(&m_player, &AudioPlayerService::playbackRateChanged, this, &PlayerBar::refreshRate);
    connect(&m_player, &AudioPlayerService::playbackErrorChanged, this, &PlayerBar::refreshError);
    refreshTime();
    Retranslate::bind(this);
}

void PlayerBar::retranslate()
{
    m_track->setAccessibleName(L10n::playbackPosition());
    m_back->setAccessibleName(L10n::skipBack());
    m_forward->setAccessibleName(L10n::skipForward());
    m_rate->setAccessibleName(L10n::playbackSpeed());
    refreshPlaying();
    refreshRate();
    refreshError();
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

QPoint PlayerBar::rateMenuPosition(const QRect &button, const QSize &menu, const QRect &window)
{
    // Below the button, from its leading edge; where that would leave the window, ending at the
    // button's trailing edge; never outside the window while it is wide enough.
    int x = button.left();
    if (x + menu.width() > window.right() + 1)
        x = button.right() + 1 - menu.width();
    x = std::max(window.left(), std::min(x, window.right() + 1 - menu.width()));
    int y = button.bottom() + 1;
    if (y + menu.height() > window.bottom() + 1 && button.top() - menu.height() >= window.top())
        y = button.top() - menu.height();
    return {x, y};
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
    p.fillRect(rect(), barTint(palette()));
    if (static_cast<Track *>(m_track)->showsFocusRing()) {
        p.setRenderHint(QPainter::Antialiasing);
        Paint::strokeCapsuleInside(p, QRectF(m_track->geometry()).adjusted(-4, -4, 4, 4), KeyboardFocus::ringWidth,
                                   KeyboardFocus::ringColor(palette()));
    }
}

void PlayerBar::refreshTime()
{
    m_elapsed->setText(m_player.formattedCurrentTime());
    m_total->setText(m_player.formattedDuration());
    m_track->update();
}

void PlayerBar::refreshPlaying()
{
    m_playPause->setAccessibleName(m_player.isPlaying() ? L10n::pause() : L10n::play());
    m_playPause->update();
}

void PlayerBar::refreshError()
{
    m_error->setMessage(m_player.playbackError());
}

void PlayerBar::openRateMenu()
{
    const QSize size = m_rateMenu->sizeHint();
    const QRect button(m_rate->mapToGlobal(QPoint()), m_rate->size());
    const QWidget *window = this->window();
    const QRect area(window->mapToGlobal(QPoint()), window->size());
    m_rateMenu->popup(rateMenuPosition(button, size, area));
    // Opened on the current speed, so the arrows start from it and Return keeps it.
    const float rate = m_player.playbackRate();
    for (qsizetype i = 0; i < m_rateActions.size(); ++i)
        if (isCurrentRate(rate, rates[size_t(i)]))
            m_rateMenu->setActiveAction(m_rateActions[i]);
}

bool PlayerBar::isRateMarked(qsizetype index) const
{
    return !m_rateActions.at(index)->icon().isNull();
}

void PlayerBar::refreshRate()
{
    const float rate = m_player.playbackRate();
    m_rate->setText(rateText(double(rate)));
    m_rate->setAccessibleDescription(m_rate->text());
    m_rate->updateGeometry();
    // The icon only says which entry is marked: the menu's style paints the mark after the text.
    for (qsizetype i = 0; i < m_rateActions.size(); ++i)
        m_rateActions[i]->setIcon(isCurrentRate(rate, rates[size_t(i)]) ? m_markIcon : QIcon());
}
