/*
 * Tests the interface kit's symbols, labels, buttons, segmented controls, painting helpers, motion
 * curves and keyboard focus handling with Qt Test. Before every test, init resets the test
 * environment and applies the light theme, so each test starts from the same palette and settings.
 * Most checks grab a widget or paint into an image and compare pixels with Theme's colours, within
 * small tolerances for blending. Others send synthetic mouse and key events and count the signals
 * they cause. Data-driven tests carry factories that build the control under test inside a fresh
 * window, plus the focus ring rules each control must meet.
 */
#include "TabChain.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Graphemes.h"
#include "ui/kit/HoverTracker.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/LinkOpener.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/SettingsCard.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// Registered as metatypes so Animation and Appearance values can be QTest data columns and read
// back with QFETCH.
Q_DECLARE_METATYPE(Animation)
Q_DECLARE_METATYPE(Appearance)
using MakeControl = std::function<QWidget *(QWidget *)>;
using MakeButton = std::function<QAbstractButton *(QWidget *)>;
// The factory aliases are registered too, so each data row can carry a function that builds its
// own control, parented to the window the test creates.
Q_DECLARE_METATYPE(MakeControl)
Q_DECLARE_METATYPE(MakeButton)
Q_DECLARE_METATYPE(vantrell::test::TabChain::RingRules)

namespace {

// The image is the symbol size plus the offset, so a symbol painted away from the origin still
// fits. For example, size 48 at (100, 0) gives a 148×48 image. The transparent fill means
// opaquePixels counts only the symbol's ink.
QImage symbolImage(const QString &name, int size, const QBrush &brush, QPointF at = {})
{
    QImage image(size + int(at.x()), size + int(at.y()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Symbols::paint(p, QRectF(at, QSizeF(size, size)), name, brush);
    return image;
}

// Counts pixels whose alpha is above 128, that is more than half covered. Faint anti-aliased edges
// do not count.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

// Averages only pixels with alpha of at least 250 inside the area; QRect's right and bottom are
// inclusive, so an 8×28 rectangle reads 224 pixels. Edges and background therefore do not pull the
// mean. When no pixel qualifies, it returns an invalid QColor, which callers check with isValid.
QColor averageOpaqueColor(const QImage &image, const QRect &area)
{
    qreal r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 250)
                continue;
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++n;
        }
    return n ? QColor::fromRgbF(float(r / n), float(g / n), float(b / n)) : QColor();
}

// Converted to ARGB32 so pixel() reads the same format everywhere and two grabs can be compared
// with QImage's equality.
QImage grab(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Stands in for the browser: the desktop's URL handlers call it.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to open, in order, so a test can count deliveries and compare the address.
    QList<QUrl> opened;

public slots:
    // It must be a slot, because QDesktopServices::setUrlHandler is given the method by its name,
    // "open".
    void open(const QUrl &url) { opened << url; }
};

}

class TestUiKit : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts from reset settings and the light theme,
    // whatever the previous test left behind.
    void init()
    {
        TestEnvironment::reset();
        Theme::apply(Appearance::light);
    }

    void everySymbolTheScreensNameHasAShape_data();
    void everySymbolTheScreensNameHasAShape();
    void unknownSymbolPaintsNothing();
    void tintFillsOnlyTheShapeWithTheColour();
    void gradientTintRunsInPainterCoordinates();
    void variableColourLayersStayInsideTheSymbol();
    void iconAndAppIconRender();

    void darkTestFollowsThePalette();
    void plainLabelFollowsTheAppearance();
    void plainLabelPaintsItsInkOnEveryBackground_data();
    void plainLabelPaintsItsInkOnEveryBackground();
    void plainLabelNeverRendersRichText();
    void fieldPaintsItsOwnFillNotBase();
    void scrollBarsAreThinOverlaysInThePalette_data();
    void scrollBarsAreThinOverlaysInThePalette();

    void primaryButtonLooksTheSameWhenDisabled();
    void primaryButtonDimsOnlyWhenAsked();
    void busyShowsTheSpinnerAndDisablesNothing();
    void spinnerTurnsOnlyWhileShown();
    void textButtonLooksTheSameWhenDisabled();
    void prominentButtonFadesWhenDisabledAndSpinsWhenBusy();

    void segmentedControlShowsAtMostOneChoice_data();
    void segmentedControlShowsAtMostOneChoice();
    void segmentedControlReportsOnlyTheUsersChoice_data();
    void segmentedControlReportsOnlyTheUsersChoice();
    void everySegmentIsATabStopAndTheArrowsChoose();
    void segmentedControlPaintsTheChosenSegment_data();
    void segmentedControlPaintsTheChosenSegment();
    void languageSwitcherStoresEveryTap();
    void settingsCardFollowsTheAppearance();
    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();

    void graphemesCountWhatUsersSee_data();
    void graphemesCountWhatUsersSee();

    void springsEndExactlyOnTarget_data();
    void springsEndExactlyOnTarget();
    void easingCurvesHaveTheirShape();
    void animatedValueRetargetsFromWhereItIs();
    void shadowIsSoftAndOffset();
    void ditheredCanvasHoldsWhatWasPainted_data();
    void ditheredCanvasHoldsWhatWasPainted();

    void hoverEndsWhenTheWidgetHides();
    void focusRingOnlyForTheKeyboard();
    void focusRingFollowsWhatTheUserLastPressed();
    void ringStandsOutFromWhatLiesUnder_data();
    void ringStandsOutFromWhatLiesUnder();
    void everyKitControlShowsItsFocus_data();
    void everyKitControlShowsItsFocus();
    void ringsStandApartFromControlAndGlyph_data();
    void ringsStandApartFromControlAndGlyph();
    void returnPressesAButtonAsSpaceDoes_data();
    void returnPressesAButtonAsSpaceDoes();
    void tabOrderFollowsTheListGiven();
    void scrollAreaKeepsTheFocusedControlInView();
    void retranslateRunsOnLanguageChangeWhileTheWidgetLives();
};

// Each symbol name becomes one row, named by the symbol itself.
void TestUiKit::everySymbolTheScreensNameHasAShape_data()
{
    QTest::addColumn<QString>("name");
    const char *names[] = {
        // main window, sidebar, rows, record screen
        "shield.fill",
        "person.circle",
        "gearshape",
        "waveform",
        "waveform.circle.fill",
        "waveform.slash",
        "stop.fill",
        "plus",
        "magnifyingglass",
        "xmark.circle.fill",
        "square.and.arrow.up",
        "text.bubble",
        "sparkles",
        "trash",
        "checkmark.circle.fill",
        "text.badge.checkmark",
        "exclamationmark.triangle.fill",
        // detail view, player, tabs
        "text.alignleft",
        "person.2",
        "calendar",
        "clock",
        "record.circle",
        "arrow.triangle.2.circlepath",
        "exclamationmark.triangle",
        "gobackward.15",
        "goforward.15",
        "play.fill",
        "pause.fill",
        "checkmark",
        "pencil",
        "xmark",
        "person.badge.plus",
        "return",
        // settings, setup, account, legal, admin
        "globe",
        "folder",
        "folder.fill",
        "folder.circle.fill",
        "bolt.fill",
        "arrow.down.circle.fill",
        "arrow.clockwise",
        "speaker.wave.3.fill",
        "lock.shield.fill",
        "key.fill",
        "chevron.left",
        "chevron.right",
        "arrow.right",
        "rectangle.portrait.and.arrow.right",
        "lock.fill",
        "arrow.left.arrow.right",
        "doc.text.fill",
        "building.2.fill",
        "person.2.fill",
        "pencil.circle",
    };
    for (const char *name : names)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// contains() and names() must agree on each name. A 24 px pixmap must cover more than 24 pixels
// and fewer than 24·24·9/10 = 518, checked on the integer result.
void TestUiKit::everySymbolTheScreensNameHasAShape()
{
    QFETCH(QString, name);
    QVERIFY(Symbols::contains(name));
    QVERIFY(Symbols::names().contains(name));
    const QPixmap pixmap = Symbols::pixmap(name, 24, Qt::black);
    QCOMPARE(pixmap.size(), QSize(24, 24));
    // A real glyph: covers part of its box, neither nothing nor all of it.
    const int covered = opaquePixels(pixmap.toImage());
    QVERIFY2(covered > 24, qPrintable(u"%1 covers %2 pixels"_s.arg(name).arg(covered)));
    QVERIFY2(covered < 24 * 24 * 9 / 10, qPrintable(u"%1 covers %2 pixels"_s.arg(name).arg(covered)));
}

// The warning for an unknown name is declared in advance, so it is not treated as an unexpected
// message. Such a name then has no entry, gives a null pixmap, and paints no pixels at all.
void TestUiKit::unknownSymbolPaintsNothing()
{
    QTest::ignoreMessage(QtWarningMsg, "Symbols: no symbol named \"no.such.symbol\"");
    QVERIFY(!Symbols::contains(u"no.such.symbol"_s));
    QVERIFY(Symbols::pixmap(u"no.such.symbol"_s, 24, Qt::black).isNull());
    QCOMPARE(opaquePixels(symbolImage(u"no.such.symbol"_s, 24, Qt::black)), 0);
}

// At least a quarter of the 48×48 box (576 pixels) must be covered. Every fully opaque pixel must
// equal the red exactly, so the tint replaces the colour and only edge alpha varies. The corner
// pixel stays transparent.
void TestUiKit::tintFillsOnlyTheShapeWithTheColour()
{
    const QColor red = Theme::system(SystemColor::red, false);
    const QImage image = symbolImage(u"stop.fill"_s, 48, red);
    QVERIFY(opaquePixels(image) > 48 * 48 / 4);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() == 255)
                QCOMPARE(c.rgb(), red.rgb());
        }
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);

    // The same symbol in another colour is another pixmap, not a cached red one.
    const QImage blue = Symbols::pixmap(u"stop.fill"_s, 48, Theme::accentBlue()).toImage();
    // (24, 24) is the middle of the 48 px square, well inside the filled shape.
    QCOMPARE(QColor::fromRgba(blue.pixel(24, 24)).rgb(), Theme::accentBlue().rgb());
}

void TestUiKit::gradientTintRunsInPainterCoordinates()
{
    // Painted at x = 100 with a gradient that spans exactly the symbol's rectangle there: its left
    // side must be purple and its right side blue, whatever the offset.
    const QRectF rect(100, 0, 48, 48);
    // The image is 148 px wide and the symbol spans x 100–148. The samples at x 106–113 and
    // 134–141 sit near its left and right ends, so a red difference of more than 40 shows the
    // colour changing across the symbol where the painter put it.
    const QImage image = symbolImage(u"stop.fill"_s, 48,
                                     Theme::accentGradient(rect, GradientDirection::leadingToTrailing), rect.topLeft());
    const QColor left = averageOpaqueColor(image, QRect(106, 10, 8, 28));
    const QColor right = averageOpaqueColor(image, QRect(134, 10, 8, 28));
    QVERIFY(left.isValid() && right.isValid());
    QVERIFY2(left.red() > right.red() + 40, qPrintable(u"left %1 right %2"_s.arg(left.name(), right.name())));
    QVERIFY(qAbs(left.red() - Theme::accentPurple().red()) < 40);
    QVERIFY(qAbs(right.blue() - Theme::accentBlue().blue()) < 40);
}

void TestUiKit::variableColourLayersStayInsideTheSymbol()
{
    // The waveform has five layers. It is painted whole once as a reference, then layered at three
    // phases. Outside the whole symbol (alpha 0) a layered pixel may have at most 7 of alpha;
    // where the whole is fully opaque, it needs more than 40. So at every phase each part is
    // painted at least faintly, and nothing strays. Partly covered edge pixels are not checked.
    QCOMPARE(Symbols::layerCount(u"waveform"_s), 5);
    const QImage whole = symbolImage(u"waveform"_s, 96, Qt::black);
    for (qreal phase : {0.0, 0.3, 0.75}) {
        QImage layered(96, 96, QImage::Format_ARGB32_Premultiplied);
        layered.fill(Qt::transparent);
        {
            QPainter p(&layered);
            Symbols::paintVariableColor(p, QRectF(0, 0, 96, 96), u"waveform"_s, Qt::black, phase);
        }
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const int full = qAlpha(whole.pixel(x, y));
                const int part = qAlpha(layered.pixel(x, y));
                // Every layer sits where the whole symbol is: nothing outside, something inside.
                if (full == 0)
                    QVERIFY2(part < 8, qPrintable(u"stray ink at %1,%2"_s.arg(x).arg(y)));
                if (full == 255)
                    QVERIFY2(part > 40, qPrintable(u"missing layer at %1,%2"_s.arg(x).arg(y)));
            }
    }
}

void TestUiKit::iconAndAppIconRender()
{
    // A symbol icon must render with more than 32 covered pixels at 32×32.
    const QIcon icon = Symbols::icon(u"gearshape"_s, Qt::black);
    QVERIFY(!icon.isNull());
    QVERIFY(opaquePixels(icon.pixmap(32, 32).toImage()) > 32);
    const QIcon app = Symbols::appIcon();
    QVERIFY(!app.isNull());
    const QImage big = app.pixmap(128, 128).toImage();
    QCOMPARE(big.size(), QSize(128, 128));
    // The application icon must fill more than half of its 128×128 pixmap, that is more than 8192
    // pixels.
    QVERIFY(opaquePixels(big) > 128 * 128 / 2);
}

void TestUiKit::darkTestFollowsThePalette()
{
    QWidget widget;
    int notices = 0;
    // The callback counts palette notices for this widget; the test only needs it to be called at
    // least once per theme change.
    Theme::onPaletteChange(&widget, [&] { ++notices; });
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QVERIFY(!Theme::isDark(&widget));

    Theme::apply(Appearance::dark);
    QVERIFY(Theme::isDark(&widget));
    QVERIFY(Theme::isDark(QApplication::palette()));
    QVERIFY(notices > 0);
    // After apply, the application style is a QProxyStyle whose base style is Fusion.
    QCOMPARE(qobject_cast<QProxyStyle *>(QApplication::style())->baseStyle()->name().toLower(), u"fusion"_s);

    // The count is kept, so the switch back to light must add notices of its own.
    const int before = notices;
    Theme::apply(Appearance::light);
    QVERIFY(!Theme::isDark(&widget));
    QVERIFY(notices > before);
}

void TestUiKit::plainLabelFollowsTheAppearance()
{
    QWidget parent;
    // The label is parented so it takes the window's palette. The comparisons show the secondary
    // ink as black at half opacity in light, and white at half opacity in dark.
    auto *label = new PlainLabel(u"Text"_s, TextStyle::body, &parent);
    label->setInk(Ink::secondary());
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::withOpacity(Qt::black, 0.5));

    Theme::apply(Appearance::dark);
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::withOpacity(Qt::white, 0.5));
    // Its own text colour does not make the label's dark test misfire.
    QVERIFY(Theme::isDark(label));

    // System red ink uses the dark variant (true) while the dark theme is applied, and the light
    // variant once light is applied again, without setting the ink anew.
    label->setInk(Ink::system(SystemColor::red));
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::system(SystemColor::red, true));
    Theme::apply(Appearance::light);
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::system(SystemColor::red, false));
}

void TestUiKit::plainLabelPaintsItsInkOnEveryBackground_data()
{
    QTest::addColumn<QPalette::ColorRole>("background");
    QTest::newRow("window") << QPalette::Window;
    QTest::newRow("base") << QPalette::Base;
}

// The brightest red channel in the grab comes from the text's most covered pixel. The expected
// value is 0.26·255 + 0.74·under; for example, an under of 30 gives 66.3 + 22.2 = 88. The result
// must be within 10 of that, for both a Window and a Base background.
void TestUiKit::plainLabelPaintsItsInkOnEveryBackground()
{
    QFETCH(QPalette::ColorRole, background);
    Theme::apply(Appearance::dark);
    QWidget pane;
    pane.setBackgroundRole(background);
    pane.setAutoFillBackground(true);
    auto *label = new PlainLabel(u"Click to Start"_s, TextStyle::title, &pane);
    label->setInk(Ink::tertiary());
    pane.resize(label->sizeHint());
    const QImage image = grab(pane);
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            brightest = qMax(brightest, qRed(image.pixel(x, y)));
    // White at the tertiary opacity over the pane's colour, not the Text colour (229).
    const int under = pane.palette().color(background).red();
    const int expected = int(0.26 * 255 + 0.74 * under);
    QVERIFY2(qAbs(brightest - expected) <= 10, qPrintable(u"%1, expected %2"_s.arg(brightest).arg(expected)));
}

void TestUiKit::plainLabelNeverRendersRichText()
{
    // If the markup were rendered as rich text, the tags would disappear and the entity would
    // become one character.
    const QString markup = u"<b>Budget</b> <a href=\"x\">review</a> &amp; <i>plan</i>"_s;
    PlainLabel label(markup);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.text(), markup);
    // Rendered as plain text, the tags take their own width; rich text would hide them.
    const int plainWidth = label.fontMetrics().horizontalAdvance(markup);
    // The size hint must match the width of the raw markup within 2 px. That width must exceed the
    // width of the visible words by more than 50 px, so the tags were really measured.
    QVERIFY(qAbs(label.sizeHint().width() - plainWidth) <= 2);
    QVERIFY(plainWidth > label.fontMetrics().horizontalAdvance(u"Budget review & plan"_s) + 50);
    QVERIFY(!label.openExternalLinks());

    // Eliding keeps it plain too: the label may shrink, and paints only the cut text.
    label.setElideMode(Qt::ElideRight);
    // With eliding on, the minimum width falls below a quarter of the full hint, so layouts may
    // shrink the label. Resized to 60 px, it must still paint.
    QVERIFY(label.minimumSizeHint().width() < label.sizeHint().width() / 4);
    label.resize(60, label.sizeHint().height());
    QVERIFY(!grab(label).isNull());
}

void TestUiKit::fieldPaintsItsOwnFillNotBase()
{
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(appearance);
        QWidget window;
        window.setAutoFillBackground(true);
        auto *field = new FieldEdit(&window);
        field->setGeometry(0, 0, 200, field->sizeHint().height());
        const QImage image = grab(window);
        const QColor inside = QColor::fromRgb(image.pixel(100, field->height() / 2));
        // The translucent fill over the window colour, not the Base colour the style fills with.
        const QColor under = window.palette().color(QPalette::Window);
        const QColor fill = FieldEdit::fillColor(FieldEdit::Fill::translucent, window.palette());
        const auto blended = [&](int top, int bottom) { return fill.alphaF() * top + (1 - fill.alphaF()) * bottom; };
        QVERIFY2(qAbs(inside.red() - blended(fill.red(), under.red())) <= 2
                     && qAbs(inside.blue() - blended(fill.blue(), under.blue())) <= 2,
                 qPrintable(u"field %1 on window %2"_s.arg(inside.name(), under.name())));
        // The height hint leaves at least 20 px beyond one line of text.
        QVERIFY(field->sizeHint().height() >= field->fontMetrics().height() + 20);
    }
}

void TestUiKit::scrollBarsAreThinOverlaysInThePalette_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

// With 1000 px of content in a 300 px view, the vertical bar must appear. QTRY waits for the
// layout to show it, and it must be at most 10 px wide.
void TestUiKit::scrollBarsAreThinOverlaysInThePalette()
{
    QFETCH(Appearance, appearance);
    Theme::apply(appearance);
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    content->setMinimumSize(100, 1000);
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar *bar = area.verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->width() <= 10);
    // It lies over the content, which keeps the whole width.
    QCOMPARE(area.viewport()->width(), area.width());

    // A thumb from the very top (no arrow button) in the text colour, and no trough under it.
    const QImage image = grab(area);
    // x lies inside the bar, and ground is the content's grey at (50, 250). towardsText is +1 in
    // dark and −1 in light, so a product above 30 means the thumb differs from the ground in the
    // text's direction. At y 4 this also shows there is no arrow button above the thumb. At y 250,
    // below the thumb, the bar must match the ground within 3, so no trough is drawn.
    const int x = area.width() - 5;
    const int ground = qGray(image.pixel(50, 250));
    const int towardsText = appearance == Appearance::dark ? 1 : -1;
    for (int y : {4, 30})
        QVERIFY2((qGray(image.pixel(x, y)) - ground) * towardsText > 30, qPrintable(QString::number(y)));
    QVERIFY(qAbs(qGray(image.pixel(x, 250)) - ground) <= 3);
}

// The two grabs must be equal pixel for pixel: disabling changes nothing visible.
void TestUiKit::primaryButtonLooksTheSameWhenDisabled()
{
    PrimaryButton enabled(u"Sign In"_s);
    PrimaryButton disabled(u"Sign In"_s);
    disabled.setEnabled(false);
    enabled.resize(220, enabled.sizeHint().height());
    disabled.resize(enabled.size());
    QCOMPARE(grab(disabled), grab(enabled));
}

void TestUiKit::prominentButtonFadesWhenDisabledAndSpinsWhenBusy()
{
    // (3, mid-height) lies on the fill near its left edge, away from the text.
    ProminentButton button(u"Save"_s);
    button.resize(button.sizeHint());
    const QColor fill = QColor::fromRgba(grab(button).pixel(3, button.height() / 2));
    QCOMPARE(fill.rgb(), Theme::system(SystemColor::blue, button.palette()).rgb());
    // Unlike the gradient button it looks disabled when it is.
    button.setEnabled(false);
    const QColor faded = QColor::fromRgba(grab(button).pixel(3, button.height() / 2));
    const QColor under = button.palette().color(QPalette::Window);
    // The faded colour must equal a·fill + (1 − a)·window for red and green, within 2, with a
    // taken from the button's own constant.
    const qreal a = ProminentButton::disabledOpacity;
    QVERIFY2(qAbs(faded.red() - (a * fill.red() + (1 - a) * under.red())) <= 2
                 && qAbs(faded.green() - (a * fill.green() + (1 - a) * under.green())) <= 2,
             qPrintable(faded.name()));

    // Busy, the spinner takes the text's place, and turns only while shown.
    const int textWidth = button.sizeHint().width();
    // Busy, the size hint is narrower than with text. The spinner does not turn until the button
    // is shown, stops when busy ends, and the text width returns exactly.
    button.setBusy(true);
    QVERIFY(button.sizeHint().width() < textWidth);
    QVERIFY(!button.isSpinning());
    button.show();
    QVERIFY(button.isSpinning());
    button.setBusy(false);
    QVERIFY(!button.isSpinning());
    QCOMPARE(button.sizeHint().width(), textWidth);
}

void TestUiKit::textButtonLooksTheSameWhenDisabled()
{
    // Both buttons get the same fixed ink, so their grabs must match with the ink set. They must
    // match again after both switch to secondary ink.
    TextButton enabled(u"Sign Up"_s);
    enabled.setInk(Ink::fixed(Theme::accentPurple()));
    TextButton disabled(u"Sign Up"_s);
    disabled.setInk(Ink::fixed(Theme::accentPurple()));
    disabled.setEnabled(false);
    const QImage shot = grab(enabled);
    QCOMPARE(grab(disabled), shot);
    enabled.setInk(Ink::secondary());
    disabled.setInk(Ink::secondary());
    QCOMPARE(grab(disabled), grab(enabled));
    // The text is drawn in the ink: its most covered pixels are the purple itself.
    const QColor purple = Theme::accentPurple();
    // nearest is the smallest sum of the three channel distances to the purple, starting from the
    // largest possible sum, 765. Under 30 means some pixel is nearly the exact ink.
    int nearest = 3 * 255;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = QColor::fromRgba(shot.pixel(x, y));
            nearest =
                qMin(nearest,
                     qAbs(c.red() - purple.red()) + qAbs(c.green() - purple.green()) + qAbs(c.blue() - purple.blue()));
        }
    QVERIFY2(nearest < 30, qPrintable(QString::number(nearest)));
}

void TestUiKit::segmentedControlShowsAtMostOneChoice_data()
{
    QTest::addColumn<int>("look");
    QTest::newRow("picker") << int(SegmentedControl::Look::picker);
    QTest::newRow("accent") << int(SegmentedControl::Look::accent);
}

// checked lists the indices of the segment buttons that are on. It is used to show that at most
// one segment is ever checked.
void TestUiKit::segmentedControlShowsAtMostOneChoice()
{
    QFETCH(int, look);
    SegmentedControl control({u"User"_s, u"Admin"_s, u"Guest"_s}, SegmentedControl::Look(look));
    const auto checked = [&] {
        QList<int> on;
        for (int i = 0; i < control.count(); ++i)
            if (control.button(i)->isChecked())
                on << i;
        return on;
    };
    // None at first, and none again after a choice: a stored value no segment stands for.
    QCOMPARE(control.currentIndex(), -1);
    QCOMPARE(checked(), QList<int>{});
    // 2 and 0 are valid indices; −1, 7 and −5 are not, so they show no segment (shown = −1).
    // Highlights must be exactly 1 or 0 right away, with no fade in progress.
    for (int index : {2, 0, -1, 1, 7, -5}) {
        control.setCurrentIndex(index);
        const int shown = index >= 0 && index < 3 ? index : -1;
        QCOMPARE(control.currentIndex(), shown);
        QCOMPARE(checked(), shown < 0 ? QList<int>{} : QList<int>{shown});
        // Set from outside: at once, without a fade.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(control.highlight(i), i == shown ? 1.0 : 0.0);
    }

    // New texts keep the selection while its segment exists.
    control.setCurrentIndex(1);
    // The same number of segments keeps index 1 across new texts. With only two texts, index 2 no
    // longer exists, so the selection clears, nothing is checked, and button(2) is null.
    control.setTexts({u"Benutzer"_s, u"Admin"_s, u"Gast"_s});
    QCOMPARE(control.texts(), (QStringList{u"Benutzer"_s, u"Admin"_s, u"Gast"_s}));
    QCOMPARE(control.currentIndex(), 1);
    control.setCurrentIndex(2);
    control.setTexts({u"A"_s, u"B"_s});
    QCOMPARE(control.count(), 2);
    QCOMPARE(control.currentIndex(), -1);
    QCOMPARE(checked(), QList<int>{});
    QVERIFY(!control.button(2));
}

void TestUiKit::segmentedControlReportsOnlyTheUsersChoice_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("click");
    QTest::newRow("from none") << -1 << 1;
    QTest::newRow("another segment") << 0 << 2;
    // Choosing the chosen segment again is still reported: the owner writes its value again.
    QTest::newRow("the same segment") << 2 << 2;
}

// The spy is attached before setCurrentIndex, so an empty spy proves that a change made in code is
// not reported. A click reports once, with the clicked index, and checks exactly that segment.
void TestUiKit::segmentedControlReportsOnlyTheUsersChoice()
{
    QFETCH(int, start);
    QFETCH(int, click);
    QWidget window;
    auto *control =
        new SegmentedControl({u"System Audio"_s, u"Microphone"_s, u"Both"_s}, SegmentedControl::Look::picker, &window);
    control->resize(control->sizeHint());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy activated(control, &SegmentedControl::activated);
    control->setCurrentIndex(start);
    QVERIFY(activated.isEmpty());

    QTest::mouseClick(control->button(click), Qt::LeftButton);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().at(0).toInt(), click);
    QCOMPARE(control->currentIndex(), click);
    for (int i = 0; i < control->count(); ++i)
        QCOMPARE(control->button(i)->isChecked(), i == click);
    // The highlight fades over to the chosen segment, also when the owner echoes the choice.
    control->setCurrentIndex(click);
    if (start >= 0 && start != click)
        QVERIFY(control->highlight(start) > 0);
    QTRY_COMPARE(control->highlight(click), 1.0);
    if (start >= 0 && start != click)
        QCOMPARE(control->highlight(start), 0.0);

    // The keyboard reaches every segment.
    control->button(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control->button(0), Qt::Key_Space);
    QCOMPARE(activated.size(), 2);
    QCOMPARE(activated.last().at(0).toInt(), 0);
    QCOMPARE(control->currentIndex(), 0);

    // Disabled, it takes no choice.
    control->setEnabled(false);
    QTest::mouseClick(control->button(1), Qt::LeftButton);
    QCOMPARE(activated.size(), 2);
    QCOMPARE(control->currentIndex(), 0);
}

void TestUiKit::everySegmentIsATabStopAndTheArrowsChoose()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *before = new TextButton(u"Before"_s);
    auto *control = new SegmentedControl({u"System Audio"_s, u"Microphone"_s, u"Both"_s});
    auto *after = new TextButton(u"After"_s);
    // The casts give the initializer list one element type, QWidget *.
    for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(control), static_cast<QWidget *>(after)})
        layout->addWidget(w);
    QSignalSpy activated(control, &SegmentedControl::activated);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Every segment, chosen or not, also once the focus has been in the group.
    const QStringList all{u"Before"_s, u"System Audio"_s, u"Microphone"_s, u"Both"_s, u"After"_s};
    for (int chosen : {-1, 1}) {
        // For no choice and for choice 1, the Tab walk must meet every segment as its own stop
        // between the two buttons. The walk is run twice per choice and must give the same list
        // both times.
        control->setCurrentIndex(chosen);
        before->setFocus(Qt::TabFocusReason);
        QCOMPARE(TabChain::names(TabChain::walk(&window)), all);
        QCOMPARE(TabChain::names(TabChain::walk(&window)), all);
    }
    // The arrows move to the neighbours and choose them, as the user's own choice.
    control->button(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control->button(1), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), control->button(2));
    QCOMPARE(control->currentIndex(), 2);
    QTest::keyClick(control->button(2), Qt::Key_Left);
    QTest::keyClick(control->button(1), Qt::Key_Left);
    QCOMPARE(control->currentIndex(), 0);
    QCOMPARE(activated.size(), 3);
    QCOMPARE(activated.last().at(0).toInt(), 0);
}

void TestUiKit::segmentedControlPaintsTheChosenSegment_data()
{
    QTest::addColumn<int>("look");
    QTest::addColumn<int>("appearance");
    QTest::newRow("picker, light") << int(SegmentedControl::Look::picker) << int(Appearance::light);
    QTest::newRow("picker, dark") << int(SegmentedControl::Look::picker) << int(Appearance::dark);
    QTest::newRow("accent, light") << int(SegmentedControl::Look::accent) << int(Appearance::light);
    QTest::newRow("accent, dark") << int(SegmentedControl::Look::accent) << int(Appearance::dark);
}

// With empty texts, only the track and highlight are painted. The accent look has a fixed 88×34
// hint, and the picker is 24 px high.
void TestUiKit::segmentedControlPaintsTheChosenSegment()
{
    QFETCH(int, look);
    QFETCH(int, appearance);
    Theme::apply(Appearance(appearance));
    // Empty texts: only the track and the highlight are painted.
    SegmentedControl control({QString(), QString()}, SegmentedControl::Look(look));
    control.resize(control.sizeHint());
    if (SegmentedControl::Look(look) == SegmentedControl::Look::accent)
        QCOMPARE(control.sizeHint(), QSize(88, 34));
    else
        QCOMPARE(control.sizeHint().height(), 24);
    // The result is discarded; the grab only forces the layout, so the button geometries used by
    // centreOf are final.
    control.grab(); // lays the segments out
    const auto centreOf = [&](const QImage &image, int index) {
        return QColor::fromRgba(image.pixel(control.button(index)->geometry().center()));
    };

    // With no choice, both segment centres show the same track colour. Choosing segment 1 leaves
    // segment 0 unchanged and changes segment 1.
    const QImage none = grab(control);
    QCOMPARE(centreOf(none, 0), centreOf(none, 1));
    control.setCurrentIndex(1);
    const QImage chosen = grab(control);
    QCOMPARE(centreOf(chosen, 0), centreOf(none, 0));
    const QColor lit = centreOf(chosen, 1);
    QVERIFY(lit != centreOf(none, 1));
    if (SegmentedControl::Look(look) == SegmentedControl::Look::accent) {
        // The accent gradient: blue and purple, nothing of the grey track.
        QVERIFY2(lit.blue() > 180 && lit.blue() > lit.red() + 40, qPrintable(lit.name()));
    } else if (Appearance(appearance) == Appearance::light) {
        QCOMPARE(lit, QColor(Qt::white));
    } else {
        // Raised: lighter than the track in the dark.
        QVERIFY2(lit.lightness() > centreOf(none, 1).lightness() + 20, qPrintable(lit.name()));
    }
}

// The test starts in German, so DE is index 0. The spy on changed is created after that, so the
// initial setting is not counted.
void TestUiKit::languageSwitcherStoresEveryTap()
{
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QWidget window;
    auto *switcher = new LanguageSwitcher(&window);
    switcher->resize(switcher->sizeHint());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(switcher->sizeHint(), QSize(88, 34));
    QCOMPARE(switcher->texts(), (QStringList{u"DE"_s, u"EN"_s}));
    QCOMPARE(switcher->currentIndex(), 0);
    QSignalSpy notices(&AppSettings::shared(), &AppSettings::changed);

    // The chosen language again: stored again, with its notice.
    QTest::mouseClick(switcher->button(0), Qt::LeftButton);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(AppSettings::shared().appLanguage(), AppLanguage::german);

    QTest::mouseClick(switcher->button(1), Qt::LeftButton);
    QCOMPARE(notices.size(), 2);
    QCOMPARE(AppSettings::shared().appLanguage(), AppLanguage::english);
    QCOMPARE(switcher->currentIndex(), 1);
    QCOMPARE(switcher->texts(), (QStringList{u"DE"_s, u"EN"_s}));
    // After a tap, the highlight fades over, so QTRY waits for it. A change from the settings, as
    // below, sets the highlight to 1 at once.
    QTRY_COMPARE(switcher->highlight(1), 1.0);

    // A language stored elsewhere shows at once.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(switcher->currentIndex(), 0);
    QCOMPARE(switcher->highlight(0), 1.0);
}

// With zero margins, the card must take the window's full 300 px width.
void TestUiKit::settingsCardFollowsTheAppearance()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new SettingsCard;
    card->contentLayout()->addWidget(new QWidget);
    layout->addWidget(card);
    window.resize(300, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Across the full width, whatever the content.
    QCOMPARE(card->width(), 300);

    // For each appearance, the body centre must be the card's fill blended over the window colour
    // by the fill's alpha, within 2 on red. In light it is pure white, and in dark it is not.
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(appearance);
        const bool dark = appearance == Appearance::dark;
        const QImage image = grab(window);
        const QRect body = card->bodyRect();
        const QColor under = window.palette().color(QPalette::Window);
        const QColor inside = QColor::fromRgb(image.pixel(body.center()));
        const SettingsCard::Look look = SettingsCard::look(dark);
        const auto over = [&](const QColor &top) {
            const qreal a = top.alphaF();
            return QColor::fromRgbF(float(a * top.redF() + (1 - a) * under.redF()),
                                    float(a * top.greenF() + (1 - a) * under.greenF()),
                                    float(a * top.blueF() + (1 - a) * under.blueF()));
        };
        QVERIFY2(qAbs(inside.red() - over(look.fill).red()) <= 2, qPrintable(inside.name()));
        QCOMPARE(inside == QColor(Qt::white), !dark);
        // A shadow shows below the body in light only.
        const QColor below = QColor::fromRgb(image.pixel(body.center().x(), body.bottom() + 3));
        QCOMPARE(below != under, !dark);
        // The border is the same hairline all round.
        const QColor edge = QColor::fromRgb(image.pixel(body.center().x(), body.top()));
        QVERIFY(edge != inside);
    }
}

// Rows cover accepted http and https addresses (in either case, with port and query) and rejected
// ones: other schemes, relative paths, an https address with no host, an empty string, and a host
// with a space.
void TestUiKit::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << u"https://downloads.vantrell.app/Vantrell-1.2.0.deb"_s << true;
    QTest::newRow("http, port, query") << u"http://127.0.0.1:8080/get?v=2"_s << true;
    QTest::newRow("upper-case scheme") << u"HTTPS://example.com/"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("custom scheme") << u"vantrell-update://install"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("ftp") << u"ftp://example.com/file"_s << false;
    QTest::newRow("relative") << u"/downloads/latest"_s << false;
    QTest::newRow("no host") << u"https:///etc/passwd"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not an address") << u"https://exa mple.com"_s << false;
}

// webAddress and open must agree with the row.
void TestUiKit::onlyWebAddressesOpen()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(LinkOpener::webAddress(address).has_value(), opens);

    // Opening goes through the desktop's handler, and only for web addresses.
    UrlCatcher catcher;
    // The catcher is registered for all six schemes, so any open of them reaches it instead of the
    // desktop. The handlers are unset before the checks, so the catcher is not left registered
    // when it goes out of scope.
    for (const char *scheme : {"http", "https", "file", "ftp", "javascript", "vantrell-update"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    QCOMPARE(LinkOpener::open(address), opens);
    for (const char *scheme : {"http", "https", "file", "ftp", "javascript", "vantrell-update"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Exactly one delivery for an accepted address, and it equals the address parsed as a QUrl;
    // none otherwise.
    QCOMPARE(catcher.opened.size(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(catcher.opened.first(), QUrl(address));
}

// Counts are user-perceived characters, not UTF-16 units. Each emoji outside the BMP is two units
// but one character. A joined sequence, a pair of regional indicators, and a letter with a
// combining accent each count once. CR LF is one character, so "a\r\nb" counts 3.
void TestUiKit::graphemesCountWhatUsersSee_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("letters and a blank") << u"ab c"_s << 4;
    QTest::newRow("emoji outside the BMP") << u"😀😀"_s << 2;
    QTest::newRow("joined family") << u"👩‍👩‍👧"_s << 1;
    QTest::newRow("flag") << u"🇩🇪"_s << 1;
    QTest::newRow("combining accent") << u"e\u0301"_s << 1;
    QTest::newRow("line break pair") << u"a\r\nb"_s << 3;
}

void TestUiKit::graphemesCountWhatUsersSee()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(Graphemes::count(text), count);
}

// Dimming leaves the button enabled. The probe point must, per channel, be dimmedOpacity·full + (1
// − dimmedOpacity)·window, within 3.
void TestUiKit::primaryButtonDimsOnlyWhenAsked()
{
    PrimaryButton plain(u"Sign In"_s);
    PrimaryButton dimmed(u"Sign In"_s);
    dimmed.setDimmed(true);
    plain.resize(220, plain.sizeHint().height());
    dimmed.resize(plain.size());
    QVERIFY(dimmed.isEnabled());

    const QImage full = grab(plain);
    const QImage faded = grab(dimmed);
    const QColor window = plain.palette().color(QPalette::Window);
    // A point on the gradient, away from the text: dimmed is 0.6 of it over the window colour.
    const QPoint probe(12, plain.height() / 2);
    const QColor a = QColor::fromRgb(full.pixel(probe));
    const QColor b = QColor::fromRgb(faded.pixel(probe));
    const auto expected = [&](int on, int under) {
        return PrimaryButton::dimmedOpacity * on + (1 - PrimaryButton::dimmedOpacity) * under;
    };
    QVERIFY(qAbs(b.red() - expected(a.red(), window.red())) <= 3);
    QVERIFY(qAbs(b.green() - expected(a.green(), window.green())) <= 3);
    QVERIFY(qAbs(b.blue() - expected(a.blue(), window.blue())) <= 3);

    // Undimmed, the grab is identical again to the plain button's.
    dimmed.setDimmed(false);
    QCOMPARE(grab(dimmed), full);
}

// Busy, the button spins and stays enabled. Its hint grows wider than when idle, and its look
// changes.
void TestUiKit::busyShowsTheSpinnerAndDisablesNothing()
{
    QWidget window;
    auto *button = new PrimaryButton(u"Sign In"_s, &window);
    button->setGeometry(0, 0, 240, button->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int idleWidth = button->sizeHint().width();
    const QImage idle = grab(*button);
    QVERIFY(!button->isSpinning());

    button->setBusy(true);
    QVERIFY(button->isSpinning());
    QVERIFY(button->isEnabled());
    QVERIFY(button->sizeHint().width() > idleWidth);
    QVERIFY(grab(*button) != idle);
    // It turns only while it can be seen.
    window.hide();
    QVERIFY(!button->isSpinning());
    window.show();
    QVERIFY(button->isSpinning());

    // When busy ends, the spinner stops and the grab matches the idle one exactly.
    button->setBusy(false);
    QVERIFY(!button->isSpinning());
    QCOMPARE(grab(*button), idle);
}

// The spinner does not turn before its window is shown. It follows each hide and show of the
// window.
void TestUiKit::spinnerTurnsOnlyWhileShown()
{
    QWidget window;
    auto *spinner = new Spinner(&window);
    QVERIFY(!spinner->isSpinning());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(spinner->isSpinning());
    window.hide();
    QVERIFY(!spinner->isSpinning());
    window.show();
    QVERIFY(spinner->isSpinning());
}

void TestUiKit::springsEndExactlyOnTarget_data()
{
    QTest::addColumn<Animation>("spring");
    QTest::addColumn<bool>("overshoots");
    QTest::newRow("recording toggle 0.4/0.75") << Motion::spring<400, 750>() << true;
    QTest::newRow("record button 0.35/0.7") << Motion::spring<350, 700>() << true;
    QTest::newRow("setup dots 0.4/0.825") << Motion::spring<400, 825>() << true;
    QTest::newRow("setup steps 0.4/0.85") << Motion::spring<400, 850>() << true;
    QTest::newRow("platform default") << Motion::platformDefault() << false;
}

// Each curve starts at 0 and ends at 1. At 0.999 it is within 0.005 of 1. It is sampled at 1001
// points, and a peak above 1.0005 counts as overshoot, which must match the row. The duration must
// lie strictly between 300 and 1000 ms.
void TestUiKit::springsEndExactlyOnTarget()
{
    QFETCH(Animation, spring);
    QFETCH(bool, overshoots);
    QCOMPARE(spring.curve.valueForProgress(0), 0.0);
    QCOMPARE(spring.curve.valueForProgress(1), 1.0);
    // No visible jump onto the target at the end.
    QVERIFY(qAbs(spring.curve.valueForProgress(0.999) - 1) < 0.005);
    qreal peak = 0;
    for (int i = 0; i <= 1000; ++i)
        peak = qMax(peak, spring.curve.valueForProgress(i / 1000.0));
    QCOMPARE(peak > 1.0005, overshoots);
    QVERIFY(spring.durationMs > 300 && spring.durationMs < 1000);
}

void TestUiKit::easingCurvesHaveTheirShape()
{
    // The ease-in-out curve passes within 0.01 of 0.5 at the midpoint. It lags at 0.2 and leads at
    // 0.8, so it starts and ends slowly. The ease-out curve is already past 0.3 at 0.2 and ends at
    // exactly 1.
    const QEasingCurve inOut = Motion::easeInOutCurve();
    QVERIFY(qAbs(inOut.valueForProgress(0.5) - 0.5) < 0.01);
    QVERIFY(inOut.valueForProgress(0.2) < 0.2);
    QVERIFY(inOut.valueForProgress(0.8) > 0.8);
    const QEasingCurve out = Motion::easeOutCurve();
    QVERIFY(out.valueForProgress(0.2) > 0.3);
    QCOMPARE(out.valueForProgress(1), 1.0);
}

void TestUiKit::animatedValueRetargetsFromWhereItIs()
{
    // Long enough that a busy machine still looks in the middle.
    AnimatedValue value(0);
    QSignalSpy changes(&value, &AnimatedValue::valueChanged);
    // Over 20000 ms, QTRY waits until the value passes 0.02, roughly 400 ms in, and well before
    // the end.
    value.animateTo(1, Motion::linear(20000));
    QTRY_VERIFY(value.value() > 0.02);
    const qreal midway = value.value();
    QVERIFY(midway < 1);

    // Turning back starts at the current value, not at either end, and heads for the new target.
    value.animateTo(0, Motion::linear(20000));
    QVERIFY(value.isAnimating());
    QCOMPARE(value.target(), 0.0);
    QCOMPARE(value.value(), midway);
    QTRY_VERIFY(value.value() < midway);
    QVERIFY(value.value() > 0);

    // setValue stops any animation, sets the value at once, and the last valueChanged carries 0.5.
    value.setValue(0.5);
    QVERIFY(!value.isAnimating());
    QCOMPARE(value.value(), 0.5);
    QCOMPARE(changes.last().first().toReal(), 0.5);
}

void TestUiKit::shadowIsSoftAndOffset()
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The 60×60 shape at (60, 60), moved 10 px down, covers y 70–130. (90, 100) lies inside
        // it, and 132 and 142 lie just below its edge. At y 190, 60 px further down, nothing must
        // remain.
        Paint::shadow(p, Paint::roundedRect(QRectF(60, 60, 60, 60), 10), {Qt::black, 16, QPointF(0, 10)});
    }
    // Dense under the moved shape, fading outwards, nothing far away.
    QVERIFY(qAlpha(image.pixel(90, 100)) > 230);
    const int near = qAlpha(image.pixel(90, 132));
    const int further = qAlpha(image.pixel(90, 142));
    QVERIFY2(near > further && further > 0, qPrintable(u"%1 %2"_s.arg(near).arg(further)));
    QCOMPARE(qAlpha(image.pixel(90, 190)), 0);
    // The offset moves it down: more shadow below the shape than above it.
    QVERIFY(qAlpha(image.pixel(90, 125)) > qAlpha(image.pixel(90, 55)));

    // Without an offset a square's shadow spreads alike across and down (the shape's smoothed
    // edge may differ by a level).
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        Paint::shadow(p, Paint::roundedRect(QRectF(70, 70, 60, 60), 10), {Qt::black, 16, QPointF()});
    }
    // The square spans 70–130, centred at (100, 100). The row through y 100 and the column through
    // x 100 are compared at each of 120 positions and must match within 1.
    for (int x = 40; x < 160; ++x) {
        const int across = qAlpha(image.pixel(x, 100));
        const int down = qAlpha(image.pixel(100, x));
        QVERIFY2(qAbs(across - down) <= 1, qPrintable(u"%1: %2 across, %3 down"_s.arg(x).arg(across).arg(down)));
    }
}

// At 1.5, 301×601 becomes 451.5×901.5, which QSizeF::toSize rounds to 452×902. The odd sizes put
// band edges at fractional positions.
void TestUiKit::ditheredCanvasHoldsWhatWasPainted_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    // Tall canvases are painted in many bands, a wide one in bands of a few rows.
    QTest::newRow("tall") << QSize(300, 900) << 1.0;
    QTest::newRow("tall, twice the pixels") << QSize(300, 900) << 2.0;
    QTest::newRow("tall, one and a half") << QSize(301, 601) << 1.5;
    QTest::newRow("wide") << QSize(4000, 60) << 1.0;
    QTest::newRow("one pixel") << QSize(1, 1) << 1.0;
}

void TestUiKit::ditheredCanvasHoldsWhatWasPainted()
{
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    // Black at the top to white at the bottom: every row must show its own level, wherever a band
    // begins.
    const QPixmap canvas = Paint::dithered(size, ratio, [size](QPainter &p) {
        QLinearGradient ramp(0, 0, 0, size.height());
        ramp.setColorAt(0, Qt::black);
        ramp.setColorAt(1, Qt::white);
        p.fillRect(QRect(QPoint(), size), ramp);
    });
    const QImage image = canvas.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), (QSizeF(size) * ratio).toSize());
    QCOMPARE(image.devicePixelRatio(), ratio);
    // A canvas that was fully painted has no alpha channel.
    QVERIFY(!canvas.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y) {
        // The expected value is the ramp's level at the row's centre; for example, with 900 rows,
        // row 0 expects 0.14 and row 899 expects 254.86. Dithering may scatter single pixels, but
        // the row mean must stay within 1.
        const qreal expected = 255.0 * (y + 0.5) / image.height();
        qreal sum = 0;
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(image.pixel(x, y));
        const qreal mean = sum / image.width();
        QVERIFY2(qAbs(mean - expected) <= 1.0, qPrintable(u"row %1: %2, not %3"_s.arg(y).arg(mean).arg(expected)));
    }

    // What stays clear stays clear.
    const QImage clear = Paint::dithered(size, ratio, [](QPainter &) {}).toImage();
    QVERIFY(clear.hasAlphaChannel());
    QCOMPARE(qAlpha(clear.pixel(0, clear.height() - 1)), 0);
}

void TestUiKit::hoverEndsWhenTheWidgetHides()
{
    QWidget window;
    auto *row = new QWidget(&window);
    row->setGeometry(0, 0, 100, 30);
    auto *tracker = new HoverTracker(row);
    QSignalSpy changes(tracker, &HoverTracker::hoveredChanged);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Enter makes the tracker report hovered. Hiding the row ends the hover, so hoveredChanged
    // fires twice. A later Leave finds it already not hovered and emits nothing.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    QVERIFY(tracker->isHovered());
    row->hide();
    QVERIFY(!tracker->isHovered());
    QCOMPARE(changes.count(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    QCOMPARE(changes.count(), 2);
}

void TestUiKit::focusRingOnlyForTheKeyboard()
{
    QWidget window;
    auto *first = new QWidget(&window);
    auto *second = new QWidget(&window);
    for (QWidget *w : {first, second})
        w->setFocusPolicy(Qt::StrongFocus);
    // Only second is watched; first exists so the focus can leave second and come back.
    KeyboardFocus focus(second);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    second->setFocus(Qt::MouseFocusReason);
    QVERIFY(second->hasFocus());
    QVERIFY(!focus.showsRing());
    // first takes the focus for another reason first, so second's Tab focus is a new focus-in that
    // can show the ring.
    first->setFocus(Qt::OtherFocusReason);
    second->setFocus(Qt::TabFocusReason);
    QVERIFY(focus.showsRing());
    // Focus taken away by a mouse click removes the ring. Backtab counts as keyboard focus, just
    // as Tab does.
    first->setFocus(Qt::MouseFocusReason);
    QVERIFY(!focus.showsRing());
    second->setFocus(Qt::BacktabFocusReason);
    QVERIFY(focus.showsRing());
}

void TestUiKit::focusRingFollowsWhatTheUserLastPressed()
{
    QWidget window;
    auto *first = new TextButton(u"First"_s, &window);
    auto *second = new TextButton(u"Second"_s, &window);
    second->move(0, 40);
    auto *sheet = new QWidget(&window);
    sheet->setFocusPolicy(Qt::StrongFocus);
    KeyboardFocus focus(sheet);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Focus that came by neither Tab nor the pointer (a sheet opening, a control given the focus
    // by the screen) shows when the user last pressed a key, and not after a click.
    QTest::mouseClick(first, Qt::LeftButton);
    sheet->setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(!focus.showsRing());
    QVERIFY(!KeyboardFocus::keyboardInUse());
    // A key that goes to the control brings the ring.
    QTest::keyClick(sheet, Qt::Key_Down);
    QVERIFY(focus.showsRing());
    QVERIFY(KeyboardFocus::keyboardInUse());
    // After a key, focus given for other reasons keeps showing the ring, because the keyboard is
    // still what was last used.
    first->setFocus(Qt::OtherFocusReason);
    sheet->setFocus(Qt::OtherFocusReason);
    QVERIFY(focus.showsRing());
    // A click on it takes the ring away, though the focus stays.
    QTest::mouseClick(sheet, Qt::LeftButton);
    QVERIFY(sheet->hasFocus());
    QVERIFY(!focus.showsRing());

    // Tab itself, with the real key.
    QTest::keyClick(sheet, Qt::Key_Backtab);
    QVERIFY(second->hasFocus());
    QVERIFY(KeyboardFocus::showsRing(second));
    QVERIFY(!KeyboardFocus::showsRing(first));
}

void TestUiKit::ringStandsOutFromWhatLiesUnder_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<QList<QColor>>("under");
    QTest::addColumn<QString>("ring");
    const QList<QColor> gradient{Theme::accentPurple(), Theme::accentBlue()};
    const QList<QColor> red{Theme::recordingRedStart(), Theme::recordingRedEnd()};
    // For each appearance there are five rows: the window, a faint tint of the text colour at
    // 0.08, the accent gradient, the recording red, and the system blue. Two more rows follow for
    // single colours.
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QPalette palette = Theme::palette(appearance);
        const QString look = appearance == Appearance::light ? u"light"_s : u"dark"_s;
        // Where the palette's highlight reads, it is the ring.
        QTest::newRow(qPrintable(look + u", window"_s))
            << appearance << QList<QColor>{palette.color(QPalette::Window)} << u"highlight"_s;
        // In the light a grey tint comes a little too close to the blue: the same blue, deeper.
        QTest::newRow(qPrintable(look + u", a faint tint"_s))
            << appearance << QList<QColor>{Theme::withOpacity(palette.color(QPalette::WindowText), 0.08)}
            << (appearance == Appearance::light ? u"deeper highlight"_s : u"highlight"_s);
        // On the coloured fills a blue ring would vanish.
        QTest::newRow(qPrintable(look + u", accent gradient"_s)) << appearance << gradient << u"white"_s;
        QTest::newRow(qPrintable(look + u", recording red"_s)) << appearance << red << u"white"_s;
        QTest::newRow(qPrintable(look + u", system blue"_s))
            << appearance << QList<QColor>{Theme::system(SystemColor::blue, appearance == Appearance::dark)}
            << u"white"_s;
    }
    // The picker's raised segment in the dark: a grey that swallows the blue.
    QTest::newRow("dark, raised grey") << Appearance::dark << QList<QColor>{QColor(0x6c, 0x6c, 0x6e)} << u"white"_s;
    QTest::newRow("light, pale yellow") << Appearance::light << QList<QColor>{QColor(0xff, 0xf5, 0x9d)}
                                        << u"highlight"_s;
}

// A deeper highlight must keep the highlight's hue with a lower value. Otherwise the ring must
// equal the highlight or white by name.
void TestUiKit::ringStandsOutFromWhatLiesUnder()
{
    QFETCH(Appearance, appearance);
    QFETCH(QList<QColor>, under);
    QFETCH(QString, ring);
    const QPalette palette = Theme::palette(appearance);
    const QColor colour = KeyboardFocus::ringColor(palette, under);
    const QColor highlight = palette.color(QPalette::Highlight);
    if (ring == u"deeper highlight"_s) {
        QCOMPARE(colour.hue(), highlight.hue());
        QVERIFY2(colour.value() < highlight.value(), qPrintable(colour.name()));
    } else {
        QCOMPARE(colour.name(), (ring == u"highlight"_s ? highlight : QColor(Qt::white)).name());
    }
    // Each colour under the ring is first blended over the window by its alpha; the 0.08 tint ends
    // up close to the window colour. The ring must then reach a contrast of at least 3 with it.
    for (QColor c : under) {
        // Laid over the window where it lets it through.
        const QColor window = palette.color(QPalette::Window);
        const float a = c.alphaF();
        c = QColor::fromRgbF(c.redF() * a + window.redF() * (1 - a), c.greenF() * a + window.greenF() * (1 - a),
                             c.blueF() * a + window.blueF() * (1 - a));
        QVERIFY2(KeyboardFocus::contrast(colour, c) >= 3, qPrintable(c.name()));
    }
}

// The factories return the widget that takes the focus. For segments this is a segment button, not
// the SegmentedControl. The nine controls are each run in light and dark, which makes eighteen
// rows.
void TestUiKit::everyKitControlShowsItsFocus_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<MakeControl>("make");
    const QList<std::pair<const char *, MakeControl>> controls{
        {"gradient button", [](QWidget *parent) { return new PrimaryButton(u"Next"_s, parent); }},
        {"prominent button", [](QWidget *parent) { return new ProminentButton(u"Save"_s, parent); }},
        {"text button", [](QWidget *parent) { return new TextButton(u"Change…"_s, parent); }},
        {"symbol on the accent",
         [](QWidget *parent) {
             auto *button = new SymbolButton(u"return"_s, 14, Ink::fixed(Qt::white), parent);
             button->setCircle(Ink::fixed(Theme::accentPurple()));
             button->setFrameSize(26);
             return button;
         }},
        {"language switcher, chosen segment",
         [](QWidget *parent) {
             auto *control = new SegmentedControl({u"DE"_s, u"EN"_s}, SegmentedControl::Look::accent, parent);
             control->setCurrentIndex(1);
             return control->button(1);
         }},
        {"language switcher, other segment",
         [](QWidget *parent) {
             auto *control = new SegmentedControl({u"DE"_s, u"EN"_s}, SegmentedControl::Look::accent, parent);
             control->setCurrentIndex(1);
             return control->button(0);
         }},
        {"picker, chosen segment",
         [](QWidget *parent) {
             auto *control = new SegmentedControl({u"User"_s, u"Admin"_s}, SegmentedControl::Look::picker, parent);
             control->setCurrentIndex(0);
             return control->button(0);
         }},
        {"picker, other segment",
         [](QWidget *parent) {
             auto *control = new SegmentedControl({u"User"_s, u"Admin"_s}, SegmentedControl::Look::picker, parent);
             control->setCurrentIndex(0);
             return control->button(1);
         }},
        {"scroll area",
         [](QWidget *parent) {
             // The label has no parent; ColumnScrollArea receives it and is itself parented to the
             // window.
             auto *text = new PlainLabel(u"A long text to read with the keys."_s);
             return new ColumnScrollArea(text, parent);
         }},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const auto &[name, make] : controls)
            QTest::addRow("%s, %s", name, appearance == Appearance::light ? "light" : "dark") << appearance << make;
    }
}

// The layout receives the control itself when it sits directly on the window, or its parent
// otherwise, such as the SegmentedControl owning a segment. withoutVisibleFocus returns the names
// of controls that show no focus, so an empty list means the control shows it.
void TestUiKit::everyKitControlShowsItsFocus()
{
    QFETCH(Appearance, appearance);
    QFETCH(MakeControl, make);
    Theme::apply(appearance);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    QWidget *control = make(&window);
    layout->addWidget(control->isWindow() || control->parentWidget() == &window ? control : control->parentWidget());
    window.resize(240, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(TabChain::withoutVisibleFocus(&window, {control}), QStringList());
}

// Default rules apply to controls with a fill of their own. bare turns off the check against the
// fill for glyph-only buttons. Eleven fixed rows plus three field rows for each of the two focus
// reasons make seventeen, and with both appearances, thirty-four rows.
void TestUiKit::ringsStandApartFromControlAndGlyph_data()
{
    using Rules = TabChain::RingRules;
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<MakeControl>("make");
    QTest::addColumn<Rules>("rules");
    const auto symbol = [](const QString &name, int box, const Ink &ink) {
        return MakeControl([=](QWidget *parent) { return new SymbolButton(name, box, ink, parent); });
    };
    // Segment 0 is always the chosen one, so indices 0, 1 and 2 give the chosen segment, its
    // neighbour, and one that lies only on the track.
    const auto picker = [](int focused) {
        return MakeControl([=](QWidget *parent) {
            auto *control = new SegmentedControl({u"System audio"_s, u"Microphone"_s, u"Both"_s},
                                                 SegmentedControl::Look::picker, parent);
            control->setCurrentIndex(0);
            return control->button(focused);
        });
    };
    // A bare glyph has no fill to stand apart from.
    const Rules bare{.againstFill = false};
    QList<std::tuple<const char *, MakeControl, Rules>> controls{
        {"language switcher, chosen segment",
         [](QWidget *parent) {
             auto *control = new SegmentedControl({u"DE"_s, u"EN"_s}, SegmentedControl::Look::accent, parent);
             control->setCurrentIndex(1);
             return control->button(1);
         },
         {}},
        {"symbol on the accent",
         [](QWidget *parent) {
             auto *button = new SymbolButton(u"return"_s, 14, Ink::fixed(Qt::white), parent);
             button->setCircle(Ink::fixed(Theme::accentPurple()));
             button->setFrameSize(26);
             return button;
         },
         {}},
        {"sheet close", [](QWidget *parent) { return SymbolButton::sheetClose(parent); }, bare},
        {"pencil", symbol(u"pencil"_s, 14, Ink::secondary()), bare},
        {"remove", symbol(u"xmark"_s, 14, Ink::secondary()), bare},
        {"clear search, 12 px", symbol(u"xmark.circle.fill"_s, 12, Ink::tertiary()), bare},
        {"refresh in blue", symbol(u"arrow.clockwise"_s, 16, Ink::system(SystemColor::blue)), bare},
        // Inside the segment's edge, beside the raised one or the track.
        {"picker, chosen segment", picker(0), {}},
        {"picker, segment beside the chosen one", picker(1), {}},
        {"picker, segment on the track", picker(2), {}},
        // The style's buttons: an alert's, or one of Qt's own dialogs'.
        {"push button", [](QWidget *parent) { return new QPushButton(u"OK"_s, parent); }, {}},
    };
    // Text fields show their caret and take the focus from a click as from a key: the ring shows
    // either way.
    const auto field = [](FieldEdit::Fill fill) {
        return MakeControl([=](QWidget *parent) { return new FieldEdit(parent, fill); });
    };
    const MakeControl frameless = [](QWidget *parent) {
        auto *edit = new QLineEdit(u"Ada"_s, parent);
        edit->setFrame(false);
        // markField marks the frameless edit as a field for KeyboardFocus.
        KeyboardFocus::markField(edit);
        return edit;
    };
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        const bool click = reason == Qt::MouseFocusReason;
        // controlUnchanged is off because a focused field changes its own pixels, for example with
        // the caret. reason carries Tab or mouse, so the ring is checked for both ways in.
        const Rules typed{.controlUnchanged = false, .reason = reason};
        controls.append({{click ? "field, clicked" : "field", field(FieldEdit::Fill::translucent), typed},
                         {click ? "field on the quaternary fill, clicked" : "field on the quaternary fill",
                          field(FieldEdit::Fill::quaternary), typed},
                         // Nothing of its own to stand apart from: its text lies on the ground.
                         {click ? "frameless field, clicked" : "frameless field",
                          frameless,
                          {.againstFill = false, .controlUnchanged = false, .reason = reason}}});
    }
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const auto &[name, make, rules] : controls)
            QTest::addRow("%s, %s", name, appearance == Appearance::light ? "light" : "dark")
                << appearance << make << rules;
    }
}

void TestUiKit::ringsStandApartFromControlAndGlyph()
{
    QFETCH(Appearance, appearance);
    QFETCH(MakeControl, make);
    QFETCH(TabChain::RingRules, rules);
    Theme::apply(appearance);
    // The scope guard restores light even when a failed check returns from the test early.
    const auto light = qScopeGuard([] { Theme::apply(Appearance::light); });
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    QWidget *control = make(&window);
    // AlignCenter leaves space on every side, so the ring can be checked all round. ringFault
    // returns an empty string when no rule is broken.
    layout->addWidget(control->parentWidget() == &window ? control : control->parentWidget(), 0, Qt::AlignCenter);
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Around the control on every side, and nothing of the control itself changes.
    QCOMPARE(TabChain::ringFault(&window, control, rules), QString());
}

void TestUiKit::returnPressesAButtonAsSpaceDoes_data()
{
    QTest::addColumn<MakeButton>("make");
    QTest::newRow("gradient button") << MakeButton(
        [](QWidget *parent) { return new PrimaryButton(u"Next"_s, parent); });
    QTest::newRow("prominent button") << MakeButton(
        [](QWidget *parent) { return new ProminentButton(u"Save"_s, parent); });
    QTest::newRow("text button") << MakeButton([](QWidget *parent) { return new TextButton(u"Delete"_s, parent); });
    QTest::newRow("symbol button") << MakeButton([](QWidget *parent) { return SymbolButton::sheetClose(parent); });
    QTest::newRow("segment") << MakeButton([](QWidget *parent) {
        return (new SegmentedControl({u"DE"_s, u"EN"_s}, SegmentedControl::Look::accent, parent))->button(1);
    });
}

void TestUiKit::returnPressesAButtonAsSpaceDoes()
{
    QFETCH(MakeButton, make);
    QWidget window;
    QAbstractButton *button = make(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    // Space, Return and keypad Enter each click once, making three clicks.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicked.size(), 1);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicked.size(), 2);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicked.size(), 3);
    // Held down, it presses once; with a modifier it is someone else's shortcut.
    QTest::keyPress(button, Qt::Key_Return);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, Qt::Key_Return);
    QCOMPARE(clicked.size(), 4);
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicked.size(), 4);
    // Disabled, it takes no key.
    button->setEnabled(false);
    // Return is sent to the window; the disabled button takes it no more than before, and the
    // count stays 4.
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(clicked.size(), 4);
}

void TestUiKit::tabOrderFollowsTheListGiven()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *a = new TextButton(u"A"_s);
    auto *b = new TextButton(u"B"_s);
    auto *label = new PlainLabel(u"not a stop"_s);
    auto *c = new TextButton(u"C"_s);
    auto *hidden = new TextButton(u"hidden"_s);
    // Made in the wrong order: c and b join the chain after a.
    layout->addWidget(a);
    layout->addWidget(c);
    layout->addWidget(hidden);
    layout->addWidget(label);
    layout->addWidget(b);
    hidden->hide();
    // The list holds a null entry, a label that takes no focus, and a hidden button, among real
    // stops. The walk still gives A, B, C, regardless of the layout order.
    TabOrder::chain({a, nullptr, label, b, hidden, c});
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    a->setFocus(Qt::TabFocusReason);
    QCOMPARE(TabChain::names(TabChain::walk(&window)), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // The first stop of a part of the window that Tab would reach: a hidden one is skipped.
    QCOMPARE(TabOrder::first(&window), a);
    b->setEnabled(false);
    a->hide();
    QCOMPARE(TabOrder::first(&window), c);
}

void TestUiKit::scrollAreaKeepsTheFocusedControlInView()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new TextButton(u"Before"_s);
    layout->addWidget(before);
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    QList<QWidget *> buttons;
    // Thirty rows in a 200 px high window: the last row starts out of view.
    for (int i = 0; i < 30; ++i) {
        buttons << new TextButton(u"Row %1"_s.arg(i));
        rows->addWidget(buttons.last());
    }
    auto *area = new ColumnScrollArea(column);
    // Its controls take the focus: the view itself need not.
    area->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(area);
    window.resize(240, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A widget is in view when its whole rectangle, mapped into the viewport, lies inside the
    // viewport.
    const auto inView = [area](QWidget *w) {
        const QRect shown(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(shown);
    };
    QVERIFY(!inView(buttons.last()));
    // Backtab round the end of the chain, from outside the view.
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), buttons.last());
    QVERIFY(inView(buttons.last()));
    // Given by a program.
    buttons.first()->setFocus(Qt::OtherFocusReason);
    QVERIFY(inView(buttons.first()));
}

void TestUiKit::retranslateRunsOnLanguageChangeWhileTheWidgetLives()
{
    int calls = 0;
    QStringList seen;
    auto widget = std::make_unique<QWidget>();
    // bind calls the function once straight away, then again on each language change. rawValue of
    // German gives "de".
    Retranslate::bind(widget.get(), [&] {
        ++calls;
        seen << rawValue(AppSettings::shared().appLanguage());
    });
    QCOMPARE(calls, 1);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(calls, 2);
    QCOMPARE(seen.last(), u"de"_s);

    // Once the widget is destroyed, a language change no longer calls the function, so the count
    // stays at 2.
    widget.reset();
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(calls, 2);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestUiKit)

#include "tst_uikit.moc"
