#pragma once

#include "ui/kit/AnimatedValue.h"
#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

// The large start and stop control of the record screen: a purple-to-blue disc with a white dot
// and a breathing glow while idle, a red disc with a white square, turning arcs and a level ring
// while recording.
//
// In a layout it takes the 200 × 200 square of footprint(), but its glow and shadows reach far
// beyond that square; the widget is a larger canvas centred on it, and only the circle inscribed
// in the square takes clicks and hover. Tab reaches it; Space and Return press it, and a ring
// around the disc shows the keyboard's focus. The rotation and breathing run only while it is on
// screen and its window is not covered by a sheet, and repaint only what they change: given what
// lies under it (setBackdrop()), a frame in which only the idle ring turns is one paint of the
// ring's square.
class RecordButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The disc's diameter; every other size follows from it.
    static constexpr qreal buttonSize = 140;
    static constexpr int footprintSide = 200;
    // Room for the glow, 2.6 × buttonSize across, and the shadows of the hovered disc.
    static constexpr int canvasSide = 380;

    explicit RecordButton(QWidget *parent = nullptr);

    // Paints what lies under the button in `area` (the button's coordinates) with the painter
    // given, as its parent paints it there. With it, the square of the rings is painted whole by
    // itself, without its parent; without it (none), the parent paints under the button.
    using Backdrop = std::function<void(QPainter &painter, const QRect &area)>;
    void setBackdrop(Backdrop backdrop);

    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    // Its name for assistive technology says what a click does: start or stop.
    void retranslate();
    // Input level from 0 to 1; not clamped, a louder value draws a larger ring.
    void setAudioLevel(float level);
    float audioLevel() const { return m_audioLevel; }

    // The square the button occupies in its parent's layout, in its own coordinates.
    QRect footprint() const;
    bool isHovering() const { return m_hovering; }
    // Whether the rotation and breathing run.
    bool isAnimating() const { return m_clockSince.isValid(); }
    // A change of level, size or look is still being shown (the rotation and breathing aside).
    bool isChanging() const
    {
        return m_level.isAnimating() || m_scale.isAnimating() || m_glowLook.isAnimating() || m_iconLook.isAnimating();
    }

    // What the idle breathing and rotation show, in steps of about one 8-bit colour level: the
    // glow's strength, the ring's opacity and the ring's angle in degrees, a multiple of
    // ringAngleStep. The button repaints only when a step changes, and only what the step
    // changes.
    struct IdleFrame
    {
        int glow = 0;
        int ringOpacity = 0;
        int ringAngle = 0;
        bool operator==(const IdleFrame &) const = default;
    };
    static constexpr int glowSteps = 10;
    static constexpr int ringOpacitySteps = 16;
    // The ring's colours change by at most 0.45 of a level per degree around it.
    static constexpr int ringAngleStep = 2;
    static IdleFrame idleFrameAt(qreal seconds);

    QSize sizeHint() const override { return {canvasSide, canvasSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The ring that follows the input level: its diameter and opacity.
    static qreal levelRingDiameter(qreal level);
    static qreal levelRingOpacity(qreal level);
    // The idle glow's purple and the idle ring's opacity, for a breathing phase from 0 to 1.
    static qreal idleGlowOpacity(qreal glowPhase);
    static qreal idleRingOpacity(qreal glowPhase);
    // Rotations of the rings, in degrees clockwise, for the shared rotation of 0 to 360.
    static qreal innerArcRotation(qreal ringRotation);
    static qreal outerArcRotation(qreal ringRotation);
    static qreal idleRingRotation(qreal ringRotation);
    // The shared rotation (one clockwise turn in 4 s, starting again from 0) and the breathing
    // phase (ease-in-out up in 2.4 s and back down) at a time after the button came on screen.
    static qreal ringRotationAt(qreal seconds);
    static qreal glowPhaseAt(qreal seconds);
    // A gradient around centre whose colours are spread evenly clockwise from 3 o'clock, the last
    // meeting the first after a full turn. Qt's conical gradients run the other way.
    static QConicalGradient angularGradient(const QPointF &centre, const QList<QColor> &colors);

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovering(bool hovering);
    void startClock();
    void stopClock();
    // Moves the clock to the time that passed and waits for the next frame.
    void advanceClock();
    void onTick();
    // Pauses the clock while a sheet covers the window, and resumes it afterwards.
    void followSheets();
    // What the turning rings and the level ring cover: the only part that changes from frame to
    // frame while recording.
    QRect ringArea() const;
    QRegion recordingRings() const;
    // The square around a ring without the square inside it: a few bands to repaint and flush.
    QRegion ringBand(qreal outerDiameter, qreal innerDiameter) const;

    // Idle and no change of look or size running: every layer is a copy of one painted before.
    bool isAtRest() const { return !m_recording && !isChanging(); }
    // Every layer of the button within `region`, the painter in the button's coordinates.
    void paintLayers(QPainter &p, const QRegion &region) const;
    // The square the idle ring lies in, in the button's coordinates.
    QRect ringSquare() const;
    // Repaints the idle ring: the square painted by itself when there is one.
    void updateIdleRing();
    // Repaints a part of the button (all of it unless said), the square of the rings included.
    void refresh();
    void refresh(const QRegion &region);
    void paintGlow(QPainter &p) const;
    void paintDecoration(QPainter &p) const;
    void paintDisc(QPainter &p) const;
    void paintIcon(QPainter &p) const;
    void paintFocusRing(QPainter &p) const;

    // A layer that stays the same from frame to frame, painted once for its key (look, colours,
    // angle, pixel ratio) and then only drawn: the glows, the disc with its shadows, the idle
    // ring at each of its angles and the symbols at rest.
    struct Layer
    {
        QString key;
        QPixmap pixmap;
    };
    const QPixmap &layer(Layer &cache, const QString &key, qreal extent,
                         const std::function<void(QPainter &)> &paint) const;

    bool m_recording = false;
    float m_audioLevel = 0;
    bool m_hovering = false;
    // The idle ring's square, within which the focus ring lies too. Given a backdrop it is
    // painted whole, with what lies under it, so a frame of the ring alone paints nothing else;
    // without one it paints nothing and the button paints there.
    QWidget *m_ringSquare;
    Backdrop m_backdrop;
    KeyboardFocus m_focus{this, m_ringSquare};

    // One clock drives both the rotation and the breathing; it runs from 0 to their common
    // period and starts again. It is moved only when a frame is due: an animation would wake
    // the window 60 times a second also while the idle button shows a new frame 12 times.
    QVariantAnimation m_clock;
    QTimer m_frames;
    // Clock time kept over a pause; the running time since then.
    qint64 m_clockHeld = 0;
    QElapsedTimer m_clockSince;
    // What the last tick asked to paint; every paint shows exactly this, so a partial repaint
    // matches what is already on screen around it.
    qreal m_rotation = 0;
    IdleFrame m_idleFrame;
    // The clock's time of the last idle frame.
    qreal m_idleShownAt = 0;
    mutable qreal m_paintedLevel = 0;
    // The window whose sheets pause the clock.
    QPointer<QWidget> m_window;
    AnimatedValue m_level;
    AnimatedValue m_scale{1.0};
    // 0 idle, 1 recording: the glow's colour and the icon's cross-fade.
    AnimatedValue m_glowLook;
    AnimatedValue m_iconLook;

    mutable Layer m_idleRing;
    mutable Layer m_icon;
    mutable Layer m_idleGlow;
    mutable Layer m_recordingGlow;
    mutable Layer m_disc;
};
