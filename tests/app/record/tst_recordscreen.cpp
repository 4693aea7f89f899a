// The record screen: its rules as tables, and the real widgets for clicks, hover, the screen's
// states and what runs while they are shown.
#include "QueuedCalls.h"
#include "TabChain.h"
#include "TestEnvironment.h"
#include "ThreadPoolHold.h"

#include "audio/RunBlocking.h"

#include "app/record/AudioWaveformView.h"
#include "app/record/MainRecordView.h"
#include "app/record/ProcessingBar.h"
#include "app/record/RecordButton.h"
#include "app/record/StatusSection.h"
#include "app/record/SystemAudioIndicator.h"
#include "app/record/WaveformSection.h"
#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "model/TimeText.h"
#include "ui/kit/Ink.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// QFETCH and the QTest columns need these enums registered as metatypes.
Q_DECLARE_METATYPE(SystemColor)
Q_DECLARE_METATYPE(AppLanguage)
Q_DECLARE_METATYPE(Appearance)

namespace {

// Rising levels for fake histories: ramp(50) runs from 0.1 to 0.59 in steps of 0.01, so each bar's
// expected level is distinct.
QList<float> ramp(int count, float from = 0.1f, float step = 0.01f)
{
    QList<float> levels;
    for (int i = 0; i < count; ++i)
        levels.append(from + step * float(i));
    return levels;
}

// A recording screen state with a fixed button level of 0.4 and a 50-level history. Only the timer
// text and the system-audio flag vary.
RecordScreenState recording(const QString &duration, bool hasSystemAudio = true)
{
    return {.isRecording = true,
            .formattedDuration = duration,
            .audioLevel = 0.4f,
            .audioLevels = ramp(50),
            .hasSystemAudio = hasSystemAudio};
}

// Counts the paint events a widget receives and keeps the largest area painted at once.
class PaintCounter : public QObject
{
public:
    // The counter is a child of the widget it watches, so it is deleted with that widget and never
    // needs removing.
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;
    // Everything repainted, in the widget's coordinates.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            // Regions are added up, so painted holds the union of every repaint since creation,
            // not just the last one.
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // Returning false lets the paint event reach the widget as usual.
        return false;
    }
};

// The average colour of a square patch, which evens out the background's dither.
QColor averageAround(const QImage &image, QPoint centre, int half = 8)
{
    // With half = 8 the patch is 17 × 17 pixels, so no single dithered pixel can swing the
    // average.
    qreal r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++n;
        }
    return QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
}

// The record screen in a window of the detail pane's size, with a view model of its own. The
// screen is a child, as in the main window, so its changing minimum size stays its own.
struct Screen
{
    // Members initialise in declaration order: the view model, then the window, then the view
    // parented to that window. The window owns and deletes the view, and the window is destroyed
    // before the view model, so the view never outlives its model.
    Screen() : viewModel(RecorderViewModel::create()), view(*new MainRecordView(*viewModel, &window))
    {
        window.resize(820, 680);
        view.setGeometry(window.rect());
        window.show();
        // Each test checks exposed itself, since a constructor cannot fail a test.
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    StatusSection *status() const { return view.findChild<StatusSection *>(); }
    RecordButton *button() const { return view.findChild<RecordButton *>(); }
    WaveformSection *section() const { return view.findChild<WaveformSection *>(); }
    ProcessingBar *processing() const { return view.findChild<ProcessingBar *>(); }
    // Lets every change come to rest, then paints what it left to paint.
    void settle()
    {
        // Waits until every transition of the section, waveform, status, indicator and button has
        // ended. It then paints synchronously, so pixel checks see the final state.
        QTRY_VERIFY(!section()->isChanging() && !section()->waveform()->isAnimating() && !status()->isChanging()
                    && !section()->indicator()->isChanging() && !button()->isChanging());
        window.repaint();
    }

    std::shared_ptr<RecorderViewModel> viewModel;
    QWidget window;
    MainRecordView &view;
    bool exposed = false;
};

QPointF centreOf(const QWidget &widget)
{
    // The QRectF centre of a 200-pixel widget is 100.0, while the integer QRect centre would round
    // down to 99.
    return QRectF(widget.rect()).center();
}

}

class TestRecordScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Record button
    void levelRing_data();
    void levelRing();
    void glowAndIdleRingBreathe_data();
    void glowAndIdleRingBreathe();
    void ringsTurnTogether_data();
    void ringsTurnTogether();
    void angularGradientsRunClockwise_data();
    void angularGradientsRunClockwise();
    void clicksCountOnlyInsideTheCircle_data();
    void clicksCountOnlyInsideTheCircle();
    void hoverFollowsTheCircle();
    void buttonTurnsOnlyWhileShown();
    void buttonRestsWhileOutOfSight_data();
    void buttonRestsWhileOutOfSight();
    void idleStepsStayWithinAColourLevel();
    void framesRepaintOnlyWhatChanges_data();
    void framesRepaintOnlyWhatChanges();
    void idleScreenPaintsEachFrameOnce();
    void focusRingStandsOutFromTheGlow_data();
    void focusRingStandsOutFromTheGlow();

    // Level waveform
    void barWidth_data();
    void barWidth();
    void whichLevelEachBarShows_data();
    void whichLevelEachBarShows();
    void rippleShimmerAndMinimumHeights_data();
    void rippleShimmerAndMinimumHeights();
    void barColours_data();
    void barColours();
    void barsSweepOnlyWhenTheCountChanges();

    // Screen
    void captionAndIndicatorTexts_data();
    void captionAndIndicatorTexts();
    void glowAndBorderFollowTheAppearance();
    void idleScreen();
    void recordingScreenShowsTheTimer_data();
    void recordingScreenShowsTheTimer();
    void timerComesInWithoutRollingAndRollsAfterwards();
    void indicatorFollowsSystemAudio();
    void processingCapsule_data();
    void processingCapsule();
    void processingCapsuleFollowsARealTranscription();
    void languageSwitchRetranslates();
    void levelUpdateRepaintsTheWaveformOnce();
};

void TestRecordScreen::init()
{
    // Every test starts from the same settings and the light appearance. Several tests switch
    // language or appearance, and that would otherwise carry into the next test.
    TestEnvironment::reset();
    Theme::apply(Appearance::light);
}

// ---- Record button

void TestRecordScreen::levelRing_data()
{
    QTest::addColumn<qreal>("level");
    QTest::addColumn<qreal>("diameter");
    QTest::addColumn<qreal>("opacity");
    // The rows lie on diameter = 162 + 34 × level and opacity = 0.15 + 0.25 × level. At 1.5 the
    // line simply continues, to 213 and 0.525.
    QTest::newRow("silence: the idle ring's size") << 0.0 << 162.0 << 0.15;
    QTest::newRow("half") << 0.5 << 179.0 << 0.275;
    QTest::newRow("full: the outer arc's size") << 1.0 << 196.0 << 0.40;
    QTest::newRow("above full is not clamped") << 1.5 << 213.0 << 0.525;
}

void TestRecordScreen::levelRing()
{
    QFETCH(qreal, level);
    QFETCH(qreal, diameter);
    QFETCH(qreal, opacity);
    QCOMPARE(RecordButton::levelRingDiameter(level), diameter);
    QCOMPARE(RecordButton::levelRingOpacity(level), opacity);
}

void TestRecordScreen::glowAndIdleRingBreathe_data()
{
    QTest::addColumn<qreal>("seconds");
    QTest::addColumn<qreal>("phase");
    QTest::addColumn<qreal>("glow");
    QTest::addColumn<qreal>("ring");
    // The phase rises over 2.4 s and falls back by 4.8 s. The glow follows 0.12 + 0.04 × phase and
    // the ring 0.7 + 0.3 × phase, so half phase gives 0.14 and 0.85.
    QTest::newRow("start") << 0.0 << 0.0 << 0.12 << 0.7;
    QTest::newRow("half way up") << 1.2 << 0.5 << 0.14 << 0.85;
    QTest::newRow("top after 2.4 s") << 2.4 << 1.0 << 0.16 << 1.0;
    QTest::newRow("half way down") << 3.6 << 0.5 << 0.14 << 0.85;
    QTest::newRow("back at the start after 4.8 s") << 4.8 << 0.0 << 0.12 << 0.7;
}

void TestRecordScreen::glowAndIdleRingBreathe()
{
    QFETCH(qreal, seconds);
    QFETCH(qreal, phase);
    QFETCH(qreal, glow);
    QFETCH(qreal, ring);
    const qreal shown = RecordButton::glowPhaseAt(seconds);
    // The phase comes from an easing curve, so it is compared within 1e-3. The opacities are then
    // checked exactly against the table's phase.
    QVERIFY2(std::abs(shown - phase) < 1e-3, qPrintable(QString::number(shown)));
    QCOMPARE(RecordButton::idleGlowOpacity(phase), glow);
    QCOMPARE(RecordButton::idleRingOpacity(phase), ring);
    // Ease-in-out: slow near the ends.
    QVERIFY(RecordButton::glowPhaseAt(0.24) < 0.1 * 1.0);
}

void TestRecordScreen::ringsTurnTogether_data()
{
    QTest::addColumn<qreal>("seconds");
    QTest::addColumn<qreal>("inner");
    QTest::addColumn<qreal>("outer");
    QTest::addColumn<qreal>("idle");
    // The inner arc turns 90° per second. The outer arc turns −54° per second, the other way at
    // 0.6 of the inner speed, and the idle ring 13.5°, at 0.15 of it. All three restart together
    // after 4 s.
    QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("one second") << 1.0 << 90.0 << -54.0 << 13.5;
    QTest::newRow("two seconds") << 2.0 << 180.0 << -108.0 << 27.0;
    QTest::newRow("just before the turn ends") << 3.9996 << 359.964 << -215.9784 << 53.9946;
    QTest::newRow("after four seconds all start again") << 4.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("the second turn") << 5.0 << 90.0 << -54.0 << 13.5;
}

void TestRecordScreen::ringsTurnTogether()
{
    QFETCH(qreal, seconds);
    QFETCH(qreal, inner);
    QFETCH(qreal, outer);
    QFETCH(qreal, idle);
    const qreal rotation = RecordButton::ringRotationAt(seconds);
    // The 1e-6 tolerance absorbs rounding, so the near-end row matches: 90 × 3.9996 = 359.964.
    QVERIFY(std::abs(RecordButton::innerArcRotation(rotation) - inner) < 1e-6);
    QVERIFY(std::abs(RecordButton::outerArcRotation(rotation) - outer) < 1e-6);
    QVERIFY(std::abs(RecordButton::idleRingRotation(rotation) - idle) < 1e-6);
}

void TestRecordScreen::angularGradientsRunClockwise_data()
{
    const QColor red = Theme::system(SystemColor::red, false);
    const QColor purple = Theme::accentPurple();
    const QColor blue = Theme::accentBlue();
    auto at = [](const QColor &c, qreal opacity) { return Theme::withOpacity(c, opacity); };
    // Five idle-ring stops lie a quarter turn apart and end on the starting colour, so the ring
    // closes without a seam. Each arc has three stops, clear at both ends and strongest halfway.
    const QList<QColor> idleRing{at(purple, 0.22), at(blue, 0.12), at(purple, 0.06), at(blue, 0.22), at(purple, 0.22)};
    const QList<QColor> innerArc{at(red, 0), at(red, 0.55), at(red, 0)};
    const QList<QColor> outerArc{at(red, 0), at(red, 0.25), at(red, 0)};

    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<qreal>("clockwiseDegrees");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("idle ring, a quarter turn clockwise: the faint blue") << idleRing << 90.0 << at(blue, 0.12);
    QTest::newRow("idle ring, half a turn: the faintest purple") << idleRing << 180.0 << at(purple, 0.06);
    QTest::newRow("idle ring, three quarters: the strong blue") << idleRing << 270.0 << at(blue, 0.22);
    QTest::newRow("inner arc, half a turn: its peak") << innerArc << 180.0 << at(red, 0.55);
    // From 0.55 at 180° to 0 at 360° the alpha falls linearly, so at 234° it is 0.55 × (1 −
    // 54/180) = 0.385. On the rise the outer arc gives 0.25 × 162/180 = 0.225 at 162°.
    QTest::newRow("inner arc, its end at 234 degrees") << innerArc << 234.0 << at(red, 0.385);
    QTest::newRow("outer arc, its end at 162 degrees") << outerArc << 162.0 << at(red, 0.225);
}

void TestRecordScreen::angularGradientsRunClockwise()
{
    QFETCH(QList<QColor>, colors);
    QFETCH(qreal, clockwiseDegrees);
    QFETCH(QColor, expected);

    // At 201 × 201 pixels with the centre at 100.5, the gradient's centre sits in the middle of
    // pixel 100, so samples 80 px out are symmetric.
    QImage image(201, 201, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Source mode writes the gradient's own alpha instead of blending it onto the transparent
        // fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(image.rect(), RecordButton::angularGradient(QPointF(100.5, 100.5), colors));
    }
    // Clockwise on screen, where y grows downwards.
    const qreal radians = qDegreesToRadians(clockwiseDegrees);
    // A positive sine moves downwards, so growing angles sample clockwise on screen. floor picks
    // the pixel that contains the point.
    const QPoint sample(int(std::floor(100.5 + 80 * std::cos(radians))),
                        int(std::floor(100.5 + 80 * std::sin(radians))));
    const QColor shown = image.pixelColor(sample);
    QVERIFY2(std::abs(shown.alphaF() - expected.alphaF()) < 0.02,
             qPrintable(u"alpha %1, expected %2"_s.arg(shown.alphaF()).arg(expected.alphaF())));
    // Below 0.05 alpha only the alpha is compared. Stronger samples must also match red and blue
    // within 12 levels.
    if (expected.alphaF() > 0.05) {
        QVERIFY2(std::abs(shown.red() - expected.red()) <= 12 && std::abs(shown.blue() - expected.blue()) <= 12,
                 qPrintable(shown.name() + u" vs "_s + expected.name()));
    }
}

void TestRecordScreen::clicksCountOnlyInsideTheCircle_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("centre of the disc") << QPointF(0, 0) << true;
    QTest::newRow("90 px right, on the rings") << QPointF(90, 0) << true;
    QTest::newRow("90 px up") << QPointF(0, -90) << true;
    // 63.6 × √2 ≈ 89.9 px from the centre, like the other 90 px rows. The corner rows lie about
    // 136 to 137 px out: inside the square, but outside the disc.
    QTest::newRow("90 px down-left") << QPointF(-63.6, 63.6) << true;
    QTest::newRow("top-left corner of the square") << QPointF(-97, -97) << false;
    QTest::newRow("bottom-right corner of the square") << QPointF(96, 96) << false;
    QTest::newRow("beyond the square, in the glow") << QPointF(0, 150) << false;
}

void TestRecordScreen::clicksCountOnlyInsideTheCircle()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, clicks);
    RecordButton button;
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // The corners named above lie inside the button's 200 × 200 square.
    const QPoint at = (centreOf(button) + offset).toPoint();
    // The footprint check runs only for points inside the 200 × 200 square. The glow row at 150 px
    // lies outside it and is tested by the click alone.
    if (std::abs(offset.x()) < 100 && std::abs(offset.y()) < 100)
        QVERIFY(button.footprint().contains(at));

    QSignalSpy clicked(&button, &RecordButton::clicked);
    // A point that is refused must produce no clicked signal at all.
    QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), clicks ? 1 : 0);
}

void TestRecordScreen::hoverFollowsTheCircle()
{
    RecordButton button;
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    const QPointF centre = centreOf(button);
    // Hover starts false, before any mouse movement.
    QVERIFY(!button.isHovering());
    QTest::mouseMove(&button, (centre + QPointF(90, 0)).toPoint());
    QTRY_VERIFY(button.isHovering());
    // A corner of the square lies outside the disc, so hovering ends there although the pointer is
    // still over the widget.
    QTest::mouseMove(&button, (centre + QPointF(-97, -97)).toPoint());
    QTRY_VERIFY(!button.isHovering());
    QTest::mouseMove(&button, centre.toPoint());
    QTRY_VERIFY(button.isHovering());
    // A button that goes away and comes back starts unhovered.
    button.hide();
    // Checked right after hide(), without waiting, so the hover state must be cleared
    // synchronously.
    QVERIFY(!button.isHovering());
}

void TestRecordScreen::buttonTurnsOnlyWhileShown()
{
    RecordButton button;
    // A button that was never shown does not animate.
    QVERIFY(!button.isAnimating());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QVERIFY(button.isAnimating());
    // A change of look leaves the rotation and breathing running.
    button.setRecording(true);
    QVERIFY(button.isAnimating());
    button.hide();
    QVERIFY(!button.isAnimating());
    button.show();
    QVERIFY(button.isAnimating());
}

void TestRecordScreen::buttonRestsWhileOutOfSight_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window hidden") << u"hidden"_s;
    QTest::newRow("window minimized") << u"minimized"_s;
    QTest::newRow("sheet over the window") << u"sheet"_s;
}

void TestRecordScreen::buttonRestsWhileOutOfSight()
{
    QFETCH(QString, how);
    QWidget window;
    // The button is a child, so what it must react to is hiding, minimizing or covering its
    // top-level window.
    auto *button = new RecordButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(button->isAnimating());

    QDialog sheet(&window);
    // A window-modal dialog over the button's own window counts as covering it.
    sheet.setWindowModality(Qt::WindowModal);
    if (how == u"hidden")
        window.hide();
    else if (how == u"minimized")
        window.showMinimized();
    else
        sheet.open();
    // Checked straight after each action, so the button must stop at once, not on some later
    // event.
    QVERIFY(!button->isAnimating());

    if (how == u"hidden")
        window.show();
    else if (how == u"minimized")
        window.showNormal();
    else
        sheet.close();
    QVERIFY(button->isAnimating());

    // A sheet over another window leaves the button turning.
    if (how == u"sheet") {
        // A second top-level window with its own modal dialog. The first window's button keeps
        // turning, because nothing covers that window.
        QWidget other;
        other.show();
        QDialog otherSheet(&other);
        otherSheet.setWindowModality(Qt::WindowModal);
        otherSheet.open();
        QVERIFY(button->isAnimating());
    }
}

void TestRecordScreen::idleStepsStayWithinAColourLevel()
{
    // The breathing and turning are shown in steps: no step is visible as such, and most
    // animation frames change nothing.
    int changes = 0;
    RecordButton::IdleFrame last = RecordButton::idleFrameAt(0);
    // Twenty-four seconds at 60 frames per second: 1441 samples counting both ends, covering five
    // glow breaths and six ring turns.
    const int frames = 24 * 60;
    for (int i = 0; i <= frames; ++i) {
        const qreal seconds = i / 60.0;
        const RecordButton::IdleFrame frame = RecordButton::idleFrameAt(seconds);
        const qreal phase = RecordButton::glowPhaseAt(seconds);
        // The stepped glow index, divided by glowSteps, is turned back into an opacity. It must
        // sit within one 8-bit colour level of the smooth value.
        const qreal glow = RecordButton::idleGlowOpacity(qreal(frame.glow) / RecordButton::glowSteps);
        QVERIFY(std::abs(glow - RecordButton::idleGlowOpacity(phase)) * 255 <= 1.0);
        // The same check for the ring's opacity, scaled by its strongest colour so the error is
        // measured in colour levels actually shown.
        const qreal ring = RecordButton::idleRingOpacity(qreal(frame.ringOpacity) / RecordButton::ringOpacitySteps);
        // The ring's strongest colour is 22 % opaque.
        QVERIFY(std::abs(ring - RecordButton::idleRingOpacity(phase)) * 0.22 * 255 <= 1.0);
        // Around the ring the colours change by at most 0.16 of full opacity over a quarter turn.
        const qreal angleError =
            std::abs(frame.ringAngle - RecordButton::idleRingRotation(RecordButton::ringRotationAt(seconds)));
        // The angle error may be at most 90 / (0.16 × 255) ≈ 2.2°, the turn that shifts the ring's
        // colours by one level.
        QVERIFY(angleError * 0.16 / 90 * 255 <= 1.0);
        // A frame counts as a change when any of its stepped values differs from the previous
        // frame.
        changes += frame != last;
        last = frame;
    }
    // Fewer changes than half the 1440 frames.
    QVERIFY2(changes < frames / 2, qPrintable(QString::number(changes)));
}

void TestRecordScreen::framesRepaintOnlyWhatChanges_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("idle") << false;
    QTest::newRow("recording") << true;
}

void TestRecordScreen::framesRepaintOnlyWhatChanges()
{
    QFETCH(bool, recording);
    RecordButton button;
    button.setRecording(recording);
    button.setAudioLevel(0.3f);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // The test drives the button's clock by hand. It finds the clock animation and the frame timer
    // by object name, and stops the timer that would otherwise advance frames on its own.
    auto *clock = button.findChild<QVariantAnimation *>(u"clock"_s);
    auto *frameTimer = button.findChild<QTimer *>(u"frames"_s);
    QVERIFY(clock && frameTimer);
    frameTimer->stop();
    // Lets the stop and any pending paint take effect before the clock is moved.
    QCoreApplication::processEvents();

    // What the screen holds: the first frame, then each frame's repaint drawn over it.
    const auto render = [&](QImage &image, const QRegion &region) {
        // The region is cleared first because the button paints translucent layers, which would
        // pile up if drawn over the old pixels.
        QPainter clear(&image);
        clear.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect &r : region)
            clear.fillRect(r, Qt::transparent);
        clear.end();
        // Rendering starts at the offset with the region's top left corner.
        button.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    };
    const auto blank = [&] {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    QImage screen = blank();
    // The first frame renders the whole button as the starting screen.
    render(screen, button.rect());

    QRegion painted;
    struct Watcher : QObject
    {
        QRegion *region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } watcher;
    // The watcher is installed only around each clock step, so it collects only the paints that
    // step causes.
    watcher.region = &painted;

    QRect symbol(0, 0, 40, 40);
    // The 40 × 40 symbol in the middle, which no repaint may cover while recording.
    symbol.moveCenter(button.rect().center());
    // The idle ring's square, with the symbol in its middle.
    QRect ringSquare(0, 0, 168, 168);
    ringSquare.moveCenter(button.rect().center());
    int whole = 0;
    int frames = 0;
    // 300 steps of 16 ms: one full 4.8 s breath.
    for (int ms = 16; ms <= 4800; ms += 16) {
        painted = {};
        button.installEventFilter(&watcher);
        clock->setCurrentTime(ms);
        QCoreApplication::processEvents();
        button.removeEventFilter(&watcher);
        if (painted.isEmpty())
            continue;
        ++frames;
        // While recording, a frame counts as whole when it repaints the symbol. When idle, it
        // counts when its area reaches beyond the ring's 168-pixel square.
        if (recording ? painted.contains(symbol) : !ringSquare.contains(painted.boundingRect()))
            ++whole;
        render(screen, painted);
    }
    // Idle, the glow's few steps repaint everything and the ring's turns its square; while
    // recording only the rings are painted, never the symbol in the middle.
    QVERIFY(frames > 0);
    // Idle allows at most two whole repaints per glow step, plus two, for one rise and fall of the
    // breath. Recording allows none.
    QVERIFY2(whole <= (recording ? 0 : 2 * RecordButton::glowSteps + 2), qPrintable(QString::number(whole)));
    // Idle frames must number fewer than 150, half the steps, so most clock steps paint nothing.
    if (!recording)
        QVERIFY2(frames < 4800 / 16 / 2, qPrintable(QString::number(frames)));

    // Frame by frame the screen came out as one whole repaint of the last frame would.
    QImage whole_ = blank();
    render(whole_, button.rect());
    // Matching one full render shows that the partial repaints left no stale pixels behind.
    QCOMPARE(screen, whole_);
}

void TestRecordScreen::idleScreenPaintsEachFrameOnce()
{
    // The same clock-driven check for the whole screen, to see that neighbouring widgets are not
    // repainted along with the button.
    Screen screen;
    QVERIFY(screen.exposed);
    RecordButton *button = screen.button();
    auto *clock = button->findChild<QVariantAnimation *>(u"clock"_s);
    auto *frameTimer = button->findChild<QTimer *>(u"frames"_s);
    QVERIFY(clock && frameTimer);
    frameTimer->stop();
    screen.settle();

    // What each step of the clock paints, in the window's coordinates.
    struct Paints : QObject
    {
        QWidget *window = nullptr;
        QList<QWidget *> widgets;
        QRegion area;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Installed on the application, the filter sees every widget's paints. isWidgetType()
            // guards the cast.
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                widgets << widget;
                // Each region is moved into window coordinates, so the paints of different widgets
                // add up in one space.
                area += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(window, QPoint()));
            }
            return false;
        }
    } paints;
    paints.window = &screen.window;
    qApp->installEventFilter(&paints);
    // The guard removes the filter even when a QVERIFY2 below returns from the test early.
    const auto stop = qScopeGuard([&paints] { qApp->removeEventFilter(&paints); });

    // The square around the turning ring, which the glow's breathing leaves alone between its steps.
    QRect ringSquare(0, 0, 170, 170);
    ringSquare.moveCenter(button->geometry().center());
    RecordButton::IdleFrame shown = RecordButton::idleFrameAt(0);
    int ringFrames = 0;
    int glowFrames = 0;
    // Two full breaths, 600 steps.
    for (int ms = 16; ms <= 2 * 4800; ms += 16) {
        paints.widgets.clear();
        paints.area = {};
        clock->setCurrentTime(ms);
        QCoreApplication::processEvents();
        // Steps that paint nothing are skipped: they are neither counted nor compared with the
        // screen.
        if (paints.widgets.isEmpty())
            continue;
        const RecordButton::IdleFrame frame = RecordButton::idleFrameAt(ms / 1000.0);
        const QString what =
            u"at %1 ms: %2 paints of %3"_s.arg(ms).arg(paints.widgets.size()).arg(QDebug::toString(paints.area));
        // A frame is one rectangle of the window, and no widget paints twice in it.
        QVERIFY2(paints.area.rectCount() == 1, qPrintable(what));
        QVERIFY2(QSet<QWidget *>(paints.widgets.begin(), paints.widgets.end()).size() == paints.widgets.size(),
                 qPrintable(what));
        // A glow step equal to the one shown last means only the ring moved.
        if (frame.glow == shown.glow) {
            // Only the ring moved: one paint, of its square.
            QVERIFY2(paints.widgets.size() == 1 && ringSquare.contains(paints.area.boundingRect()), qPrintable(what));
            ++ringFrames;
        } else {
            ++glowFrames;
        }
        shown = frame;
        // What reached the screen is what painting the whole window afresh shows.
        const QImage onScreen = screen.window.screen()->grabWindow(screen.window.winId()).toImage();
        // Grabbing the real window from the screen and comparing it with a fresh render catches
        // pieces left behind by partial repaints.
        QVERIFY2(onScreen == screen.window.grab().toImage().convertToFormat(onScreen.format()), qPrintable(what));
    }
    // Ring-only frames must outnumber glow frames, and at least one glow step must happen in two
    // breaths.
    QVERIFY(ringFrames > glowFrames && glowFrames > 0);
}

void TestRecordScreen::focusRingStandsOutFromTheGlow_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<bool>("isRecording");
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const char *look = appearance == Appearance::light ? "light" : "dark";
        // addRow formats the row name, giving four rows: idle and recording in each appearance.
        QTest::addRow("idle, %s", look) << appearance << false;
        QTest::addRow("recording, %s", look) << appearance << true;
    }
}

void TestRecordScreen::focusRingStandsOutFromTheGlow()
{
    QFETCH(Appearance, appearance);
    QFETCH(bool, isRecording);
    Theme::apply(appearance);
    Screen screen;
    QVERIFY(screen.exposed);
    if (isRecording)
        screen.view.display(recording(u"00:01"_s));
    screen.settle();
    screen.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen.window));
    // Round the disc, a gap of the glow away from it: on the glow and the disc's shadow, which
    // lie on both sides of the ring.
    RecordButton *button = screen.button();
    // A square of the button's size, centred on the footprint, is the shape handed to the check.
    // An empty returned string means the check passed.
    QRect disc(0, 0, int(RecordButton::buttonSize), int(RecordButton::buttonSize));
    disc.moveCenter(button->footprint().center());
    QCOMPARE(TabChain::ringFault(&screen.window, button, {.againstFill = false, .shape = disc}), QString());
}

// ---- Level waveform

void TestRecordScreen::barWidth_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("barWidth");
    // The rows fit bar = (width − 117.5) / 48, never below 3. So 340 gives 222.5 / 48 ≈ 4.635 and
    // 500 gives 382.5 / 48 = 7.96875. At 261.5 the formula reaches exactly 3.
    QTest::newRow("the record screen's 340") << 340.0 << 4.635416666;
    QTest::newRow("wide") << 500.0 << 7.96875;
    QTest::newRow("exactly 3 at 261.5") << 261.5 << 3.0;
    QTest::newRow("never below 3") << 200.0 << 3.0;
    // A width of zero also falls to the floor of 3.
    QTest::newRow("nothing offered") << 0.0 << 3.0;
}

void TestRecordScreen::barWidth()
{
    QFETCH(qreal, width);
    QFETCH(qreal, barWidth);
    // The message prints the value to six places, so a failure shows how far off it is.
    QVERIFY2(std::abs(AudioWaveformView::barWidth(width) - barWidth) < 1e-6,
             qPrintable(QString::number(AudioWaveformView::barWidth(width), 'f', 6)));
}

void TestRecordScreen::whichLevelEachBarShows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("sample"); // -1: none
    // There are 48 bars, with the newest level in bar 47. Ten levels fill bars 38 to 47 and leave
    // bars 0 to 37 empty.
    QTest::newRow("10 levels: the newest in the last bar") << 10 << 47 << 9;
    QTest::newRow("10 levels: the oldest in bar 38") << 10 << 38 << 0;
    QTest::newRow("10 levels: bar 37 has none") << 10 << 37 << -1;
    QTest::newRow("10 levels: bar 0 has none") << 10 << 0 << -1;
    // With more levels than bars only the newest 48 show, so of 50 levels bar 0 shows level 2.
    QTest::newRow("50 levels: bar 0 shows level 2") << 50 << 0 << 2;
    QTest::newRow("50 levels: bar 47 shows level 49") << 50 << 47 << 49;
    QTest::newRow("48 levels fill every bar") << 48 << 0 << 0;
    QTest::newRow("no levels") << 0 << 47 << -1;
}

void TestRecordScreen::whichLevelEachBarShows()
{
    QFETCH(int, count);
    QFETCH(int, bar);
    QFETCH(int, sample);
    const std::optional<qsizetype> shown = AudioWaveformView::sampleIndex(bar, count);
    QCOMPARE(shown.has_value() ? int(*shown) : -1, sample);
    if (sample >= 0) {
        const QList<float> levels = ramp(count);
        // A bar with a level of its own gets it back from barLevel unchanged, whether recording or
        // not, at time 0.
        QCOMPARE(AudioWaveformView::barLevel(bar, levels, true, 0), qreal(levels[sample]));
        QCOMPARE(AudioWaveformView::barLevel(bar, levels, false, 0), qreal(levels[sample]));
    }
}

void TestRecordScreen::rippleShimmerAndMinimumHeights_data()
{
    QTest::addColumn<QList<float>>("levels");
    QTest::addColumn<bool>("isRecording");
    QTest::addColumn<int>("bar");
    QTest::addColumn<double>("now");
    QTest::addColumn<qreal>("level");
    QTest::addColumn<qreal>("height"); // in a 52-point view

    // Bars 0 and 37 have no level of their own here, yet while recording they ripple on the newest
    // level, 0.8. The sine's argument grows by 0.3 per bar: 37 × 0.3 = 11.1.
    const QList<float> ten = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.8f};
    // Bar 0 of ten levels: 0.8 × (0.3 + 0.7 × |sin(1.0)|).
    QTest::newRow("ripple of the newest level") << ten << true << 0 << 0.0 << 0.7112238 << 36.98364;
    // Bar 37: 0.8 × (0.3 + 0.7 × |sin(11.1 + 1.0)|).
    QTest::newRow("ripple next to the oldest level") << ten << true << 37 << 0.0 << 0.4918026 << 25.57373;
    // Heights are 52 × level, with a floor of 4 points. So 0.05 × 52 = 2.6 shows as 4, and
    // 0.7112238 × 52 = 36.98364.
    QTest::newRow("a quiet ripple is at least 0.05") << QList<float>{0.01f} << true << 0 << 0.0 << 0.05 << 4.0;
    QTest::newRow("shimmer without levels, low point") << QList<float>{} << true << 0 << 0.0 << 0.03 << 4.0;
    // Without levels the shimmer swings between 0.03 and 0.05 as now moves. When not recording the
    // table expects the low value 0.03, whatever the levels.
    QTest::newRow("shimmer without levels, high point") << QList<float>{} << true << 0 << M_PI << 0.05 << 4.0;
    QTest::newRow("shimmer while not recording") << ten << false << 0 << 0.0 << 0.03 << 4.0;
    QTest::newRow("silence is a 4-point bar") << QList<float>{0.0f} << true << 47 << 0.0 << 0.0 << 4.0;
    QTest::newRow("full scale fills the height") << QList<float>{1.0f} << true << 47 << 0.0 << 1.0 << 52.0;
    // A level of 1.5 passes through, making a 78-point bar taller than the 52-point view.
    QTest::newRow("levels are not clamped") << QList<float>{1.5f} << true << 47 << 0.0 << 1.5 << 78.0;
}

void TestRecordScreen::rippleShimmerAndMinimumHeights()
{
    QFETCH(QList<float>, levels);
    QFETCH(bool, isRecording);
    QFETCH(int, bar);
    QFETCH(double, now);
    QFETCH(qreal, level);
    QFETCH(qreal, height);
    QVERIFY(std::abs(AudioWaveformView::barLevel(bar, levels, isRecording, now) - level) < 1e-5);
    // Heights use a looser tolerance of 1e-4, since they are 52 times the level.
    QVERIFY(std::abs(AudioWaveformView::barHeight(bar, levels, isRecording, 52, now) - height) < 1e-4);
}

void TestRecordScreen::barColours_data()
{
    QTest::addColumn<bool>("isRecording");
    QTest::addColumn<int>("bar");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<qreal>("bottom");
    QTest::addColumn<qreal>("top");
    // The bottom alpha grows with bar index and height. In each recording row the top alpha is
    // 0.85 of the bottom: 0.465385 × 0.85 ≈ 0.395577.
    QTest::newRow("leftmost at the minimum: the faintest") << true << 0 << 4.0 << 0.465385 << 0.395577;
    QTest::newRow("rightmost at full height: the strongest") << true << 47 << 52.0 << 0.992708 << 0.843802;
    // Heights above the view's 52 points give the same alphas as full height.
    QTest::newRow("taller than the view counts as full") << true << 47 << 80.0 << 0.992708 << 0.843802;
    QTest::newRow("middle bar, half height") << true << 24 << 26.0 << 0.725 << 0.61625;
    // When not recording, the alphas are fixed at 0.18 and 0.12 for any bar and height.
    QTest::newRow("not recording: fixed") << false << 47 << 52.0 << 0.18 << 0.12;
    QTest::newRow("not recording, left") << false << 0 << 4.0 << 0.18 << 0.12;
}

void TestRecordScreen::barColours()
{
    QFETCH(bool, isRecording);
    QFETCH(int, bar);
    QFETCH(qreal, height);
    QFETCH(qreal, bottom);
    QFETCH(qreal, top);
    const AudioWaveformView::BarColors colors = AudioWaveformView::barColors(bar, height, 52, isRecording);
    // rgb() compares only the hue, and the opacity is checked separately through alphaF.
    QCOMPARE(colors.bottom.rgb(), Theme::accentPurple().rgb());
    QCOMPARE(colors.top.rgb(), Theme::accentBlue().rgb());
    QVERIFY2(std::abs(colors.bottom.alphaF() - bottom) < 1e-3, qPrintable(QString::number(colors.bottom.alphaF())));
    QVERIFY2(std::abs(colors.top.alphaF() - top) < 1e-3, qPrintable(QString::number(colors.top.alphaF())));
}

void TestRecordScreen::barsSweepOnlyWhenTheCountChanges()
{
    AudioWaveformView waveform;
    waveform.setRecording(true);
    // Not on screen: nothing to animate.
    waveform.setLevels(ramp(5));
    QVERIFY(!waveform.isAnimating());

    waveform.resize(340, 52);
    waveform.show();
    QVERIFY(QTest::qWaitForWindowExposed(&waveform));
    waveform.setLevels(ramp(10));
    QVERIFY(waveform.isAnimating());
    QTRY_VERIFY(!waveform.isAnimating());
    // The same count with new values starts no sweep: only a change of count animates.
    waveform.setLevels(ramp(10, 0.5f));
    QVERIFY(!waveform.isAnimating());
    waveform.setLevels(ramp(50));
    QVERIFY(waveform.isAnimating());
    // Hiding stops a running sweep at once.
    waveform.hide();
    QVERIFY(!waveform.isAnimating());
}

// ---- Screen

void TestRecordScreen::captionAndIndicatorTexts_data()
{
    QTest::addColumn<AppLanguage>("language");
    // One flag drives both texts here: recording for the caption, and system audio for the
    // indicator.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<SystemColor>("dot");
    QTest::newRow("en, off") << AppLanguage::english << false << u"READY TO RECORD"_s
                             << u"Microphone only (System audio unavailable)"_s << SystemColor::orange;
    QTest::newRow("en, on") << AppLanguage::english << true << u"RECORDING IN PROGRESS"_s
                            << u"Microphone + System Audio"_s << SystemColor::green;
    QTest::newRow("de, off") << AppLanguage::german << false << u"BEREIT ZUR AUFNAHME"_s
                             << u"Nur Mikrofon (System-Audio nicht verfuegbar)"_s << SystemColor::orange;
    QTest::newRow("de, on") << AppLanguage::german << true << u"AUFNAHME LÄUFT"_s << u"Mikrofon + System-Audio"_s
                            << SystemColor::green;
}

void TestRecordScreen::captionAndIndicatorTexts()
{
    QFETCH(AppLanguage, language);
    QFETCH(bool, flag);
    QFETCH(QString, caption);
    QFETCH(QString, indicator);
    QFETCH(SystemColor, dot);
    AppSettings::shared().setAppLanguage(language);
    QCOMPARE(StatusSection::caption(flag), caption);
    // The caption turns red while recording and uses the secondary ink otherwise.
    QVERIFY(StatusSection::captionInk(flag) == (flag ? Ink::system(SystemColor::red) : Ink::secondary()));
    QCOMPARE(SystemAudioIndicator::text(flag), indicator);
    QCOMPARE(SystemAudioIndicator::dotColor(flag), dot);
}

void TestRecordScreen::glowAndBorderFollowTheAppearance()
{
    // The glow with true is twice the glow with false. The border goes the other way: 0.08 against
    // 0.15.
    QCOMPARE(MainRecordView::purpleGlowOpacity(true), 0.07);
    QCOMPARE(MainRecordView::blueGlowOpacity(true), 0.056);
    QCOMPARE(MainRecordView::purpleGlowOpacity(false), 0.035);
    QCOMPARE(MainRecordView::blueGlowOpacity(false), 0.028);
    QCOMPARE(ProcessingBar::borderOpacity(true), 0.08);
    QCOMPARE(ProcessingBar::borderOpacity(false), 0.15);

    // The screen paints the glows of the appearance it is in: the dark one is stronger.
    Screen screen;
    QVERIFY(screen.exposed);
    // On the purple glow, clear of the button's own glow and of the caption.
    const QPoint onGlow(int(0.35 * 820), int(0.38 * 680) - 120);
    auto glowStrength = [&] {
        const QImage shot = screen.view.grab().toImage();
        const QColor glow = averageAround(shot, onGlow);
        const QColor plain = averageAround(shot, QPoint(10, 670));
        // Glow strength is how much more blue than green the patch holds, compared with a plain
        // patch near the bottom-left corner. This cancels the background's own tint.
        return (glow.blueF() - glow.greenF()) - (plain.blueF() - plain.greenF());
    };
    const qreal light = glowStrength();
    Theme::apply(Appearance::dark);
    const qreal dark = glowStrength();
    // Light must show some glow and dark more. The view is grabbed again after the switch, so the
    // screen must repaint on an appearance change.
    QVERIFY2(light > 0 && dark > light, qPrintable(u"light %1, dark %2"_s.arg(light).arg(dark)));
}

void TestRecordScreen::idleScreen()
{
    Screen screen;
    QVERIFY(screen.exposed);
    // An idle screen shows only the caption, the button and the hint. The waveform, indicator and
    // processing capsule stay hidden.
    QCOMPARE(screen.status()->captionText(), u"READY TO RECORD"_s);
    QVERIFY(!screen.status()->isTimerShown());
    QVERIFY(!screen.button()->isRecording());
    QVERIFY(!screen.section()->isRecording());
    QVERIFY(screen.section()->hint()->isVisible());
    QCOMPARE(screen.section()->hint()->text(), u"Click to Start"_s);
    QVERIFY(!screen.section()->waveform()->isVisible());
    QVERIFY(!screen.section()->indicator()->isVisible());
    QVERIFY(!screen.processing()->isVisible());
    // The status, the button's square and the hint are stacked in the middle, 40 apart.
    const QRect square = screen.button()->footprint().translated(screen.button()->pos());
    QCOMPARE(square.size(), QSize(200, 200));
    QVERIFY(std::abs(square.center().x() - screen.view.width() / 2) <= 1);
    // bottom() + 1 is the first row below the status, so exactly 40 px separate it from the
    // square, and the same holds below the square.
    QCOMPARE(screen.status()->geometry().bottom() + 1 + 40, square.top());
    QCOMPARE(square.bottom() + 1 + 40, screen.section()->geometry().top());
    const int stackMiddle = (screen.status()->geometry().top() + screen.section()->geometry().bottom()) / 2;
    // The stack's middle lies within a pixel of the view's middle.
    QVERIFY(std::abs(stackMiddle - screen.view.height() / 2) <= 1);
}

void TestRecordScreen::recordingScreenShowsTheTimer_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("timer");
    QTest::newRow("five seconds") << 5.0 << u"00:05"_s;
    // An hour's text has three groups, with the hours unpadded.
    QTest::newRow("an hour: hours are not padded") << 3600.0 << u"1:00:00"_s;
}

void TestRecordScreen::recordingScreenShowsTheTimer()
{
    QFETCH(double, seconds);
    QFETCH(QString, timer);
    Screen screen;
    QVERIFY(screen.exposed);
    screen.view.display(recording(timetext::hoursMinutesSeconds(seconds)));
    screen.settle();

    QCOMPARE(screen.status()->captionText(), u"RECORDING IN PROGRESS"_s);
    QVERIFY(screen.status()->isTimerShown());
    QCOMPARE(screen.status()->timerText(), timer);
    // The whole text fits the section.
    const QFontMetrics timerMetrics(StatusSection::timerFont());
    // The section is at least as wide as the timer text in the timer font, so the text is never
    // clipped.
    QVERIFY(screen.status()->width() >= timerMetrics.horizontalAdvance(timer));
    QVERIFY(screen.button()->isRecording());
    QCOMPARE(screen.button()->audioLevel(), 0.4f);
    QVERIFY(screen.section()->waveform()->isVisible());
    QCOMPARE(screen.section()->waveform()->levels(), ramp(50));
    // The waveform's width is capped by the section, and its height is the 52 points used in the
    // bar tables.
    QVERIFY(screen.section()->waveform()->width() <= WaveformSection::waveformMaxWidth);
    QCOMPARE(screen.section()->waveform()->height(), 52);
    QVERIFY(screen.section()->indicator()->isVisible());
    QVERIFY(!screen.section()->hint()->isVisible());
    QVERIFY(!screen.processing()->isVisible());

    // Back to idle: the timer leaves, the hint returns. What fades out keeps what it showed.
    screen.view.display({.formattedDuration = timer});
    // Checked before settling: just after the switch to idle, the fading waveform and indicator
    // still show the last recording's levels and text.
    QCOMPARE(screen.section()->waveform()->levels(), ramp(50));
    QCOMPARE(screen.section()->indicator()->shownText(), u"Microphone + System Audio"_s);
    screen.settle();
    QCOMPARE(screen.status()->captionText(), u"READY TO RECORD"_s);
    QVERIFY(!screen.status()->isTimerShown());
    QVERIFY(screen.section()->hint()->isVisible());
    QVERIFY(!screen.section()->waveform()->isVisible());
}

void TestRecordScreen::timerComesInWithoutRollingAndRollsAfterwards()
{
    Screen screen;
    QVERIFY(screen.exposed);
    // A previous duration is shown first, so the new recording's 00:00 is a change of text, yet it
    // must appear without rolling.
    screen.view.display({.formattedDuration = u"00:42"_s});
    // A new recording: the timer shows its first value at once.
    screen.view.display(recording(u"00:00"_s));
    QVERIFY(!screen.status()->isRolling());
    screen.view.display(recording(u"00:01"_s));
    // A later change rolls, and the roll ends by itself.
    QVERIFY(screen.status()->isRolling());
    QTRY_VERIFY(!screen.status()->isRolling());
    QCOMPARE(screen.status()->timerText(), u"00:01"_s);

    // A roll repaints the digit it moves, not the caption or the rest of the timer.
    StatusSection status;
    // A separate status section sized to its hint, so that its repaint can be measured on its own.
    status.setRecording(true, false);
    status.setDuration(u"00:01"_s);
    status.resize(status.sizeHint());
    status.show();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    struct Painted : QObject
    {
        QRegion region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } painted;
    status.installEventFilter(&painted);
    status.setDuration(u"00:02"_s);
    QVERIFY(status.isRolling());
    QTRY_VERIFY(!status.isRolling());
    // The width of one digit in the timer font. Going from 00:01 to 00:02 changes one digit, so
    // the repainted area must be narrower than two digits.
    const qreal digit = QFontMetricsF(StatusSection::timerFont()).horizontalAdvance(u'0');
    QVERIFY(!painted.region.isEmpty());
    QVERIFY2(painted.region.boundingRect().width() < 2 * digit,
             qPrintable(QDebug::toString(painted.region.boundingRect())));
}

void TestRecordScreen::indicatorFollowsSystemAudio()
{
    Screen screen;
    QVERIFY(screen.exposed);
    SystemAudioIndicator *indicator = screen.section()->indicator();
    screen.view.display(recording(u"00:03"_s, false));
    QCOMPARE(indicator->shownText(), u"Microphone only (System audio unavailable)"_s);
    // The width with the longer microphone-only text, kept to compare against once the text
    // changes.
    const int narrow = indicator->sizeHint().width();
    screen.view.display(recording(u"00:03"_s, true));
    QCOMPARE(indicator->shownText(), u"Microphone + System Audio"_s);
    // The capsule follows its shorter text.
    QTRY_VERIFY(indicator->sizeHint().width() < narrow);
    // The capsule animates its width, so both checks wait until it settles on the new size hint.
    QTRY_COMPARE(indicator->width(), indicator->sizeHint().width());
}

void TestRecordScreen::processingCapsule_data()
{
    QTest::addColumn<bool>("isRecording");
    QTest::addColumn<QString>("status");
    // A status with text, one without, and one while recording, where the timer must stay.
    QTest::newRow("with its status, under the idle screen") << false << u"Transcribing..."_s;
    QTest::newRow("without a status: the spinner alone") << false << QString();
    QTest::newRow("while recording") << true << u"Creating summary..."_s;
}

void TestRecordScreen::processingCapsule()
{
    QFETCH(bool, isRecording);
    QFETCH(QString, status);
    Screen screen;
    QVERIFY(screen.exposed);
    RecordScreenState state = isRecording ? recording(u"00:09"_s) : RecordScreenState{};
    // Processing is shown on top of whichever screen state is displayed.
    state.isProcessing = true;
    state.processingStatus = status;
    screen.view.display(state);
    ProcessingBar *bar = screen.processing();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->status(), status);
    // The spinner runs only while the capsule shows, and hiding the capsule stops it too.
    QVERIFY(bar->spinner()->isSpinning());
    QCOMPARE(screen.status()->isTimerShown(), isRecording);
    // At the bottom, 28 above the edge, in the middle.
    auto placed = [&] { return QRect(bar->mapTo(&screen.view, QPoint()), bar->size()); };
    // bottom() + 1 is the capsule's lower edge. The check waits because the capsule may still be
    // moving into place.
    QTRY_COMPARE(screen.view.height() - placed().bottom() - 1, 28);
    QVERIFY(std::abs(placed().center().x() - screen.view.width() / 2) <= 1);
    // The capsule leaves the button free to take clicks.
    QVERIFY(!placed().intersects(screen.button()->footprint().translated(screen.button()->pos())));

    state.isProcessing = false;
    screen.view.display(state);
    QVERIFY(!bar->isVisible());
    QVERIFY(!bar->spinner()->isSpinning());
}

void TestRecordScreen::processingCapsuleFollowsARealTranscription()
{
    // A stored recording whose audio file is missing: the transcription starts, loads the
    // recogniser and fails.
    const Recording stored{
        .title = u"Weekly"_s, .duration = 3, .audioFileName = u"missing.m4a"_s, .status = RecordingStatus::completed};
    // Saved before the screen is built, so its view model loads the recording when it is created.
    StorageService::shared().saveRecordings({stored});
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    Screen screen;
    QVERIFY(screen.exposed);
    QCOMPARE(screen.viewModel->recordings().size(), 1);

    // The recogniser waits to load until the capsule has been looked at.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    screen.viewModel->transcribeRecording(stored);
    // isProcessing turns on synchronously, before the capsule has appeared.
    QVERIFY(screen.viewModel->isProcessing());
    QTRY_VERIFY(screen.processing()->isVisible());
    QCOMPARE(screen.processing()->status(), u"Transcribing..."_s);
    // Nothing but the capsule changed.
    QCOMPARE(screen.status()->captionText(), u"READY TO RECORD"_s);
    hold.release();
    // Loading the recogniser and failing the recognition can be slow, hence the 30-second wait.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.viewModel->isProcessing(), 30000);
    QTRY_VERIFY(!screen.processing()->isVisible());
    // The failure ends in an error alert rather than a silent stop.
    QVERIFY(screen.viewModel->showError());
}

void TestRecordScreen::languageSwitchRetranslates()
{
    Screen screen;
    QVERIFY(screen.exposed);
    // Recording without system audio, so the German indicator text checked below is the
    // microphone-only one.
    screen.view.display(recording(u"00:07"_s, false));
    QCOMPARE(screen.status()->captionText(), u"RECORDING IN PROGRESS"_s);
    // The button's name for assistive technology says what a click does.
    QCOMPARE(screen.button()->accessibleName(), u"Stop Recording"_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(screen.status()->captionText(), u"AUFNAHME LÄUFT"_s);
    QCOMPARE(screen.button()->accessibleName(), u"Aufnahme stoppen"_s);
    QCOMPARE(screen.section()->indicator()->shownText(), u"Nur Mikrofon (System-Audio nicht verfuegbar)"_s);
    QCOMPARE(screen.section()->hint()->text(), u"Klicke zum Starten"_s);
    // The indicator's capsule grows with its longer German text.
    QTRY_COMPARE(screen.section()->indicator()->width(), screen.section()->indicator()->sizeHint().width());
    // Back to idle, the accessible name says that a click starts recording, in German.
    screen.view.display(RecordScreenState{});
    QCOMPARE(screen.button()->accessibleName(), u"Aufnahme starten"_s);
}

void TestRecordScreen::levelUpdateRepaintsTheWaveformOnce()
{
    Screen screen;
    QVERIFY(screen.exposed);
    RecordScreenState state = recording(u"00:10"_s);
    screen.view.display(state);
    screen.settle();
    AudioWaveformView *waveform = screen.section()->waveform();
    // The counters watch the waveform and the whole view, and each is a child of the widget it
    // watches.
    auto *paints = new PaintCounter(waveform);
    auto *screenPaints = new PaintCounter(&screen.view);
    QVERIFY(!waveform->isAnimating());

    // A full history moves on by one level each time: one repaint each, no sweep.
    for (int update = 1; update <= 5; ++update) {
        // Dropping the oldest level and appending a new one keeps the count at 50, so no sweep
        // starts.
        state.audioLevels.removeFirst();
        state.audioLevels.append(0.05f * float(update));
        state.audioLevel = state.audioLevels.last();
        screen.view.display(state);
        QVERIFY(!waveform->isAnimating());
        // Each update must add exactly one paint, which is waited for because repaints are posted.
        QTRY_COMPARE(paints->count, update);
    }
    // A second repaint of the last update would have been asked for by now: past the timers
    // already due and the repaints they and the updates posted.
    QVERIFY(vantrell::test::runDueTimersAndPostedEvents());
    // Still five after everything due has run, so no update was painted twice.
    QCOMPARE(paints->count, 5);
    // Meanwhile the arcs turned. Under them and under the bars the screen repaints its background,
    // and nowhere else. A stalled machine may merge both into one repaint of the rectangle around
    // them, never more: not the button's glow, not the whole screen.
    QVERIFY(screenPaints->count > 0);
    // The level ring at full level is 196 px. Rounded up plus an 8 px margin, that makes a
    // 204-pixel square around the button.
    const int arcs = int(std::ceil(RecordButton::levelRingDiameter(1.0))) + 8;
    QRect rings(0, 0, arcs, arcs);
    rings.moveCenter(screen.button()->geometry().center());
    const QRect changing = rings.united(screen.section()->geometry());
    // Anything painted outside the rings' square and the waveform section ends up here, and it
    // must be empty.
    const QRect beyond = (screenPaints->painted - changing).boundingRect();
    QVERIFY2(
        beyond.isEmpty(),
        qPrintable(
            u"repainted at %1,%2 %3 x %4"_s.arg(beyond.x()).arg(beyond.y()).arg(beyond.width()).arg(beyond.height())));
}

// Runs the test class under a QApplication, since the tests create widgets.
VANTRELL_TEST_MAIN_IMPL(QApplication, TestRecordScreen)
#include "tst_recordscreen.moc"
