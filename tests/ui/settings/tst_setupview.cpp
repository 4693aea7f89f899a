// The setup wizard on a view model of its own, with sound servers of its own for the
// system-audio step.
#include "AwaitTask.h"
#include "LanguageAndLook.h"
#include "SoundTools.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "audio/PermissionService.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "platform/pulse/PulseContext.h"
#include "ui/kit/AppIconView.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/SymbolHalo.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"
#include "ui/settings/ProgressDots.h"
#include "ui/settings/SetupView.h"
#include "ui/settings/StepArea.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::PrivateSoundServer;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// Registers Appearance with Qt's meta-type system so the keyboard test's data table can hold it:
// QTest::addColumn and QFETCH carry each cell through a QVariant.
Q_DECLARE_METATYPE(Appearance)

namespace {

// A permission service that has never checked: system audio counts as missing.
std::shared_ptr<PulseContext> nowhere()
{
    // The context points at a unix socket path under a directory that is not expected to exist. A
    // service built on it has no check behind it, so the system-audio step shows the request
    // (Check Again and the hint) rather than the badge, as the English and German step-1 rows
    // expect.
    return std::make_shared<PulseContext>("unix:/nonexistent/vantrell-setup-test");
}

// The texts of the step on screen, top to bottom, and of the two navigation buttons.
QStringList shownTexts(SetupView &wizard)
{
    // Collects texts in the order findChildren returns the step's descendants. The expected lists
    // in the step table are written in that order.
    QStringList texts;
    QWidget *step = wizard.stepArea()->page(wizard.currentStep());
    // Only widgets visible relative to the step count. Hidden alternatives on the same page, such
    // as the badge or the request, stay out of the list.
    for (QWidget *child : step->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(step))
            continue;
        // Each widget adds at most one text. A SymbolLabel is skipped when its text is empty, so
        // icon-only labels add nothing.
        if (auto *label = qobject_cast<PlainLabel *>(child))
            texts << label->text();
        else if (auto *line = qobject_cast<SymbolLabel *>(child); line && !line->text().isEmpty())
            texts << line->text();
        else if (auto *button = qobject_cast<PrimaryButton *>(child))
            texts << button->text();
        else if (auto *link = qobject_cast<TextButton *>(child))
            texts << link->text();
    }
    // Back appears only when shown, which is never on the first step. The primary button's text is
    // always last.
    if (wizard.backButton()->isVisibleTo(&wizard))
        texts << wizard.backButton()->text();
    texts << wizard.primaryButton()->text();
    return texts;
}

// Runs the layout requests that a change leaves queued, level by level up to the sheet.
void settleLayouts()
{
    // Each pass delivers the LayoutRequest events queued so far. A layout that changes size can
    // post a new request to its parent, so repeated passes carry the change upward one nesting
    // level at a time.
    for (int level = 0; level < 8; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Why the step on screen is not laid out at its own height with every widget whole inside it,
// or empty when it is.
QString misfit(SetupView &wizard)
{
    // Checks three things in turn and returns the first fault as readable text: the page inside
    // the area, the page at the height it asks for, then each visible child inside the page and
    // not squeezed.
    const StepArea &area = *wizard.stepArea();
    const QWidget *page = area.page(wizard.currentStep());
    const auto where = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // A page left mid-slide or shifted by a layout would fail here. The page is placed at x 0 once
    // the slide ends.
    if (!area.rect().contains(page->geometry()))
        return u"page "_s + where(page->geometry()) + u" outside the area "_s + where(area.rect());
    // For a page whose height depends on its width, the wanted height is taken at its actual
    // width. Otherwise sizeHint's height is used.
    const int wanted = page->hasHeightForWidth() ? page->heightForWidth(page->width()) : page->sizeHint().height();
    if (page->height() != wanted)
        return QStringLiteral("page %1 high, wants %2").arg(page->height()).arg(wanted);
    for (const QWidget *child : page->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(page))
            continue;
        const QString name = QString::fromLatin1(child->metaObject()->className()) + u' ' + child->objectName();
        // The child's box in page coordinates. Nested widgets are mapped through all their
        // parents, not just offset by their own position.
        const QRect box(child->mapTo(page, QPoint()), child->size());
        if (!page->rect().contains(box))
            return name + u" at "_s + where(box) + u" outside the page"_s;
        // The pictures at their full size; every other widget at least at its minimum.
        const bool picture = qobject_cast<const SymbolHalo *>(child) || qobject_cast<const AppIconView *>(child);
        // Pictures must match sizeHint exactly, in both width and height. Any difference counts as
        // being cut.
        if (picture && child->size() != child->sizeHint())
            return name + u" cut to "_s + where(box);
        // Text widgets that wrap report the height they need at their current width. Everything
        // else must be at least as tall as its minimum size hint.
        const int height =
            child->hasHeightForWidth() ? child->heightForWidth(child->width()) : child->minimumSizeHint().height();
        if (child->height() < height)
            return name + QStringLiteral(" %1 high, needs %2").arg(child->height()).arg(height);
    }
    return {};
}

}

class TestSetupView : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts from the state TestEnvironment::reset
    // leaves.
    void init()
    {
        TestEnvironment::reset();
        // Clears the application icon, so the welcome picture falls back to the halo unless a test
        // sets the icon again, as the picture and height tests do.
        QApplication::setWindowIcon(QIcon());
    }

    void stepTable_data();
    void stepTable();
    void everyChangeSlidesInFromTheTrailingEdge();
    void languageSwitchKeepsTheStep();
    void systemAudioStepFollowsTheCheck();
    void folderStepFollowsTheFolderRule();
    void welcomeShowsTheIconOrTheHalo();
    void keyboardGoesThroughEveryStep_data();
    void keyboardGoesThroughEveryStep();
    void stepsKeepTheirHeights_data();
    void stepsKeepTheirHeights();
};

void TestSetupView::stepTable_data()
{
    QTest::addColumn<bool>("german");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("symbol");
    // Every step but the last ends its primary button with this arrow. The last step's rows expect
    // "checkmark".
    const QString next = u"arrow.right"_s;
    // The storage row shows this folder when nothing has changed it. It is the same in both
    // languages, which is why the language test lets texts starting with '/' stay the same.
    const QString folder = TestEnvironment::home() + u"/Documents/Vantrell"_s;
    QTest::newRow("0, en") << false << 0
                           << QStringList{u"Welcome to Vantrell"_s,
                                          u"Record meetings, transcribe\nand summarize them \u2013 with one click."_s,
                                          u"Next"_s}
                           << next;
    // Built with nowhere(), so step 1 always shows the request rather than the badge in these
    // rows.
    QTest::newRow("1, en")
        << false << 1
        << QStringList{u"System Audio"_s,
                       u"Vantrell records what your computer plays, such as the other side of a call, "
                       u"from the sound server's output."_s,
                       u"Check Again"_s,
                       u"Start the sound server (PulseAudio or PipeWire) and choose an output device."_s,
                       u"Back"_s,
                       u"Next"_s}
        << next;
    QTest::newRow("2, en") << false << 2
                           << QStringList{u"Storage Location"_s,
                                          u"Choose where your recordings should be stored."_s,
                                          folder,
                                          u"Change..."_s,
                                          u"Back"_s,
                                          u"Next"_s}
                           << next;
    QTest::newRow("3, en") << false << 3
                           << QStringList{u"All Set!"_s,
                                          u"Vantrell is set up. AI summaries are available automatically."_s,
                                          u"Transcription"_s,
                                          u"AI Summary"_s,
                                          u"Export"_s,
                                          u"Back"_s,
                                          u"Let's Go"_s}
                           << u"checkmark"_s;
    QTest::newRow("0, de")
        << true << 0
        << QStringList{u"Willkommen bei Vantrell"_s,
                       u"Zeichne Meetings auf, transkribiere\nund fasse sie zusammen \u2013 mit einem Klick."_s,
                       u"Weiter"_s}
        << next;
    QTest::newRow("1, de")
        << true << 1
        << QStringList{u"System-Audio"_s,
                       u"Vantrell nimmt auf, was dein Computer abspielt, etwa die andere Seite eines "
                       u"Anrufs, direkt vom Soundserver."_s,
                       u"Erneut prüfen"_s,
                       u"Starte den Soundserver (PulseAudio oder PipeWire) und wähle ein Ausgabegerät."_s,
                       u"Zurück"_s,
                       u"Weiter"_s}
        << next;
    QTest::newRow("2, de") << true << 2
                           << QStringList{u"Speicherort"_s, u"Wähle, wo deine Aufnahmen gespeichert werden sollen."_s,
                                          folder,           u"Ändern..."_s,
                                          u"Zurück"_s,      u"Weiter"_s}
                           << next;
    QTest::newRow("3, de")
        << true << 3 << QStringList{u"Alles bereit!"_s,
                                    u"Vantrell ist eingerichtet. KI-Zusammenfassungen sind automatisch verfuegbar."_s,
                                    u"Transkription"_s,
                                    u"KI-Zusammenfassung"_s,
                                    u"Export"_s,
                                    u"Zurück"_s,
                                    u"Los geht's"_s}
        << u"checkmark"_s;
}

void TestSetupView::stepTable()
{
    QFETCH(bool, german);
    QFETCH(int, step);
    QFETCH(QStringList, texts);
    QFETCH(QString, symbol);
    // The language is set before the wizard is built, so the texts come from its first placing
    // rather than from a switch.
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
    const auto viewModel = RecorderViewModel::create();
    PermissionService permissions(nowhere());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.size(), SetupView::fixedSize);
    QSignalSpy finished(&wizard, &QDialog::finished);

    // Step N is reached by N clicks on the primary button from the welcome step; for example, step
    // 2 takes two clicks. Nothing on the steps has to be filled in first.
    for (int i = 0; i < step; ++i)
        QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
    QCOMPARE(wizard.currentStep(), step);
    QCOMPARE(wizard.stepArea()->current(), step);
    QCOMPARE(shownTexts(wizard), texts);
    QCOMPARE(wizard.backButton()->isVisible(), step > 0);
    QCOMPARE(wizard.primaryButton()->trailingSymbol(), symbol);
    // The primary button keeps to the trailing edge, with or without Back: its visible edges
    // 24 from the sheet's, its shadow beyond them.
    const PrimaryButton &primary = *wizard.primaryButton();
    // shadowRoom is the margin the button reserves for its shadow. Removing it leaves the visible
    // body.
    const QRect body = primary.geometry().marginsRemoved(primary.shadowRoom());
    QVERIFY(!primary.shadowRoom().isNull());
    // QRect's right and bottom are inclusive, so a 24-pixel gap from the sheet's edge puts them at
    // width − 24 − 1 and height − 24 − 1.
    QCOMPARE(body.right(), wizard.width() - 24 - 1);
    QCOMPARE(body.bottom(), wizard.height() - 24 - 1);

    // The dots once their spring rests: gradient up to the step, the step's own 24 wide.
    ProgressDots &dots = *wizard.progressDots();
    QTRY_VERIFY(!dots.isAnimating());
    for (int i = 0; i < SetupView::stepCount; ++i) {
        // Only the current dot is wide. The gradient covers the dots up to and including it; on
        // step 2, dots 0 to 2 are covered at 1.0 and dot 3 at 0.0.
        QCOMPARE(dots.dotWidth(i), i == step ? 24.0 : 8.0);
        QCOMPARE(dots.gradientCover(i), i <= step ? 1.0 : 0.0);
    }
    QTRY_VERIFY(!wizard.stepArea()->isAnimating());
    QVERIFY(!wizard.stepArea()->leaving());

    // Every step can be left without doing anything on it; only the last button finishes.
    QVERIFY(finished.isEmpty());
    QVERIFY(!AppSettings::shared().hasCompletedSetup());
    // The primary button on step 3 finishes. It emits finished once, records the completed setup
    // and hides the wizard.
    if (step == 3) {
        QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QVERIFY(AppSettings::shared().hasCompletedSetup());
        QVERIFY(!wizard.isVisible());
    } else {
        QTest::mouseClick(wizard.backButton(), Qt::LeftButton);
        // On step 0 Back is hidden, so the click leaves the wizard on step 0, which qMax(0, −1)
        // expects.
        QCOMPARE(wizard.currentStep(), qMax(0, step - 1));
    }
}

void TestSetupView::everyChangeSlidesInFromTheTrailingEdge()
{
    const auto viewModel = RecorderViewModel::create();
    PermissionService permissions(nowhere());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    StepArea &area = *wizard.stepArea();

    // One forward change (0 to 1) and then one backward change (1 to 0). Both directions must
    // slide in from the same trailing edge.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(wizard.primaryButton()), wizard.backButton()}) {
        const int from = wizard.currentStep();
        QTest::mouseClick(button, Qt::LeftButton);
        const int to = wizard.currentStep();
        QVERIFY(to != from);
        // At the start: the new step beyond the trailing edge and clear, the old one in place.
        QCOMPARE(area.page(to)->x(), area.width());
        QCOMPARE(area.leaving(), area.page(from));
        QCOMPARE(area.page(from)->x(), 0);
        QTRY_VERIFY(!area.isAnimating());
        // After the slide the new page rests at 0 and carries no graphics effect, and the old page
        // is hidden.
        QCOMPARE(area.page(to)->x(), 0);
        QVERIFY(area.page(to)->isVisible());
        QVERIFY(!area.page(from)->isVisible());
        QVERIFY(!area.page(to)->graphicsEffect());
    }
}

void TestSetupView::languageSwitchKeepsTheStep()
{
    const auto viewModel = RecorderViewModel::create();
    PermissionService permissions(nowhere());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    for (int step = 0; step < SetupView::stepCount; ++step) {
        if (step > 0)
            QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
        // English is set again on every pass, because the previous pass left the wizard in German.
        AppSettings::shared().setAppLanguage(AppLanguage::english);
        const QStringList english = shownTexts(wizard);
        // Button 0 of the switcher selects German. The step must stay where it was.
        QTest::mouseClick(wizard.languageSwitcher()->button(0), Qt::LeftButton);
        QCOMPARE(wizard.currentStep(), step);
        const QStringList german = shownTexts(wizard);
        QCOMPARE(german.size(), english.size());
        // Every text must differ between the languages except "Export", which is the same word in
        // both, and the folder path.
        for (int i = 0; i < german.size(); ++i)
            QVERIFY2(german[i] != english[i] || german[i] == u"Export"_s || german[i].startsWith(u'/'),
                     qPrintable(german[i]));
        // The window title stays the welcome title in German on every step; it does not follow the
        // step.
        QCOMPARE(wizard.windowTitle(), u"Willkommen bei Vantrell"_s);
    }
}

void TestSetupView::systemAudioStepFollowsTheCheck()
{
    const auto viewModel = RecorderViewModel::create();
    // One click from the welcome step reaches the system-audio step.
    const auto onStep1 = [](SetupView &wizard) {
        QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
        QCOMPARE(wizard.currentStep(), 1);
    };
    const auto badge = [](SetupView &wizard) {
        return wizard.findChild<SymbolLabel *>(u"systemAudioAvailable"_s)->isVisibleTo(&wizard);
    };
    const auto request = [](SetupView &wizard) {
        return wizard.findChild<PrimaryButton *>(u"checkAgain"_s)->isVisibleTo(&wizard)
            && wizard.findChild<PlainLabel *>(u"systemAudioHint"_s)->isVisibleTo(&wizard);
    };

    // An output device found before the wizard opened: the badge at once, nothing to press.
    {
        // A null sink gives the private server an output device, so the check grants system audio
        // before the wizard exists.
        PrivateSoundServer server({u"load-module module-null-sink sink_name=speaker"_s});
        QVERIFY(server.isRunning());
        PermissionService permissions(std::make_shared<PulseContext>(server.server().toStdString()));
        await(permissions.checkScreenCapture());
        QVERIFY(permissions.screenCaptureGranted());
        // The same view model serves both wizards. Only the permission service and the sound
        // server differ.
        SetupView wizard(*viewModel, permissions);
        wizard.show();
        onStep1(wizard);
        QVERIFY(badge(wizard));
        QVERIFY(!request(wizard));
    }

    // No output device: the button and the hint. Pressing it changes nothing until there is one.
    PrivateSoundServer server({u"load-module module-sine-source source_name=mic"_s});
    QVERIFY(server.isRunning());
    PermissionService permissions(std::make_shared<PulseContext>(server.server().toStdString()));
    await(permissions.checkScreenCapture());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    onStep1(wizard);
    QVERIFY(!badge(wizard));
    QVERIFY(request(wizard));
    // The spy is attached after the first check, so it counts only the checks started by Check
    // Again.
    QSignalSpy checked(&permissions, &PermissionService::screenCaptureGrantedChanged);
    auto *checkAgain = wizard.findChild<PrimaryButton *>(u"checkAgain"_s);
    // The check may end within the click: count its notices rather than wait for the next one.
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    // Up to 20 seconds for the check against the sound server. The count must reach exactly 1 for
    // the first press.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 20000);
    QVERIFY(!badge(wizard));
    QVERIFY(request(wizard));
    QCOMPARE(wizard.currentStep(), 1);

    // An output device appears: the step shows it only after the next check.
    QCOMPARE(QProcess::execute(
                 u"pactl"_s,
                 {u"--server="_s + server.server(), u"load-module"_s, u"module-null-sink"_s, u"sink_name=speaker"_s}),
             0);
    // The new device alone does not change the step. The request stays until Check Again runs the
    // next check.
    QVERIFY(request(wizard));
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, 20000);
    QVERIFY(permissions.screenCaptureGranted());
    QVERIFY(badge(wizard));
    QVERIFY(!request(wizard));
    QCOMPARE(wizard.currentStep(), 1);
}

void TestSetupView::folderStepFollowsTheFolderRule()
{
    // A is the storage folder that the reset environment starts with. Saving a recording there
    // writes its recordings.json.
    const QString a = AppSettings::shared().storageURL();
    StorageService::shared().saveRecordings({Recording{.title = u"in A"_s, .status = RecordingStatus::completed}});
    const QString b = TestEnvironment::home() + u"/B"_s;
    QDir().mkpath(b);
    const auto listOfA = [&] {
        QFile file(a + u"/recordings.json"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Reads A's list before the wizard opens. It must not be empty, which shows the save reached
    // disk.
    const QByteArray before = listOfA();
    QVERIFY(!before.isEmpty());
    const auto viewModel = RecorderViewModel::create();
    PermissionService permissions(nowhere());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    // Two clicks lead from the welcome step to the storage step.
    QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
    StorageFolderRow &row = *wizard.storageRow();
    QVERIFY(row.isVisible());
    QCOMPARE(row.shownPath(), a);
    // Replaces the folder dialog with a stub that reports B at once, inside the click.
    wizard.setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(b); });
    QTest::mouseClick(row.changeButton(), Qt::LeftButton);
    QCOMPARE(AppSettings::shared().storageDirectory(), b);
    QCOMPARE(row.shownPath(), b);
    // After the change, the view model lists nothing from B. No list is written into B, and A's
    // list stays byte for byte as it was.
    QVERIFY(viewModel->recordings().isEmpty());
    QVERIFY(!QFile::exists(b + u"/recordings.json"_s));
    QCOMPARE(listOfA(), before);
}

void TestSetupView::welcomeShowsTheIconOrTheHalo()
{
    const SymbolHalo::Look halo{
        .diameter = 120, .glow = Qt::magenta, .symbol = u"waveform.circle.fill"_s, .symbolSize = 56};
    // The icon size is 96 and the halo diameter is 120. Which size the view asks for depends on
    // whether the application has a window icon.
    AppIconView view(96, halo);
    view.resize(view.sizeHint());
    // init cleared the window icon, so the view shows the halo and asks for its 120-pixel
    // diameter.
    QCOMPARE(view.sizeHint(), QSize(120, 120));
    // The halo's glow shows around the symbol.
    QImage image = view.grab().toImage();
    // The point (60, 12) is centred horizontally and 12 pixels below the top. A 56-pixel symbol
    // centred in 120 starts at 32, so this point lies in the glow ring outside the symbol.
    QVERIFY(qAlpha(image.pixel(60, 12)) > 0);

    QApplication::setWindowIcon(Symbols::appIcon());
    // With an application icon set, the view asks for the 96-pixel icon size instead.
    QCOMPARE(view.sizeHint(), QSize(96, 96));
    view.resize(view.sizeHint());
    image = view.grab().toImage();
    // The icon fills its square: opaque in the middle, no glow around it.
    QCOMPARE(qAlpha(image.pixel(48, 48)), 255);
}

void TestSetupView::keyboardGoesThroughEveryStep_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark;
}

void TestSetupView::keyboardGoesThroughEveryStep()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    // Held in a local so whatever languageAndLook returns lives until the test function ends.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    const auto viewModel = RecorderViewModel::create();
    PermissionService permissions(nowhere());
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    // Keyboard focus and key events need the wizard to be the active window, not only exposed.
    wizard.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&wizard));
    QWidget *back = wizard.backButton();
    QWidget *next = wizard.primaryButton();
    // It opens on its main action: Return goes on and leaves the language as it is.
    QCOMPARE(QApplication::focusWidget(), next);
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the wizard as it opens and after that Return.
    const QString shots = qEnvironmentVariable("VANTRELL_SHOT_DIR");
    const QString look = QTest::currentDataTag();
    if (!shots.isEmpty())
        QVERIFY(wizard.grab().save(QDir(shots).filePath(u"wizard-opens-on-next, %1.png"_s.arg(look))));
    QTest::keyClick(next, Qt::Key_Return);
    QCOMPARE(wizard.currentStep(), 1);
    // Return on Next changes the step, and the language stays the one this row set.
    QCOMPARE(AppSettings::shared().appLanguage(), language);
    if (!shots.isEmpty()) {
        QTRY_VERIFY(!wizard.stepArea()->isAnimating());
        QVERIFY(wizard.grab().save(QDir(shots).filePath(u"wizard-after-return, %1.png"_s.arg(look))));
    }
    // Back to the first step by keyboard: Back goes away there, and the focus comes to Next.
    QTest::keyClick(next, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), back);
    // Leaving step 1 hides Back, so focus must move on to Next rather than being lost.
    QTest::keyClick(back, Qt::Key_Return);
    QCOMPARE(wizard.currentStep(), 0);
    QCOMPARE(QApplication::focusWidget(), next);

    // The language on top, the step's own controls, then Back and Next at the bottom.
    const QList<QList<QWidget *>> steps{
        {next},
        {wizard.findChild<QWidget *>(u"checkAgain"_s), back, next},
        {wizard.storageRow()->changeButton(), back, next},
        {back, next},
    };
    for (int step = 0; step < SetupView::stepCount; ++step) {
        QCOMPARE(wizard.currentStep(), step);
        QTRY_VERIFY(!wizard.stepArea()->isAnimating());
        // The chain is checked only after the slide ends, so pages that are leaving or arriving
        // cannot disturb the order.
        const QStringList faults = TabChain::verify(&wizard, wizard.languageSwitcher()->segments() + steps[step]);
        QVERIFY2(faults.isEmpty(), qPrintable(u"step %1:\n"_s.arg(step) + faults.join(u'\n')));
        // On to the next step with Return on Next, which keeps the focus.
        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Return);
        // After the last Return the wizard has closed, so focus is not checked there.
        if (step < SetupView::stepCount - 1)
            QCOMPARE(QApplication::focusWidget(), next);
    }
    // Return on the last step's button finishes, as a click does.
    QVERIFY(AppSettings::shared().hasCompletedSetup());
    QVERIFY(!wizard.isVisible());
}

void TestSetupView::stepsKeepTheirHeights_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("german");
    QTest::addColumn<bool>("outputDevice");
    // One row for each step, language and output device. For example, "step 1, de, no output"
    // covers the German system-audio step showing the request.
    for (int step = 0; step < SetupView::stepCount; ++step) {
        for (bool german : {false, true}) {
            for (bool outputDevice : {true, false}) {
                QTest::addRow("step %d, %s, %s", step, german ? "de" : "en", outputDevice ? "output" : "no output")
                    << step << german << outputDevice;
            }
        }
    }
}

// Each step at its own height with every widget whole, however its content changed: texts set
// after the first placing, the other language, the badge in place of the request.
void TestSetupView::stepsKeepTheirHeights()
{
    QFETCH(int, step);
    QFETCH(bool, german);
    QFETCH(bool, outputDevice);
    // As at launch: the application has its icon.
    QApplication::setWindowIcon(Symbols::appIcon());
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
    // The module picks the case: a null sink gives an output device, and a sine source alone
    // leaves none.
    PrivateSoundServer server({outputDevice ? u"load-module module-null-sink sink_name=speaker"_s
                                            : u"load-module module-sine-source source_name=mic"_s});
    QVERIFY(server.isRunning());
    PermissionService permissions(std::make_shared<PulseContext>(server.server().toStdString()));
    await(permissions.checkScreenCapture());
    // The check against the private server must agree with the row before the wizard is built.
    QCOMPARE(permissions.screenCaptureGranted(), outputDevice);
    const auto viewModel = RecorderViewModel::create();
    SetupView wizard(*viewModel, permissions);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    for (int i = 0; i < step; ++i)
        QTest::mouseClick(wizard.primaryButton(), Qt::LeftButton);
    // The first measure happens only once the slide has ended and all queued layouts have run.
    QTRY_VERIFY(!wizard.stepArea()->isAnimating());
    settleLayouts();
    QString why = misfit(wizard);
    QVERIFY2(why.isEmpty(), qPrintable(u"first show: "_s + why));

    // The click switches to the other language: button 1 when German is on and button 0 when
    // English is on. This makes every step's texts change after their first placing.
    QTest::mouseClick(wizard.languageSwitcher()->button(german ? 1 : 0), Qt::LeftButton);
    QCOMPARE(L10n::isGerman(), !german);
    settleLayouts();
    why = misfit(wizard);
    QVERIFY2(why.isEmpty(), qPrintable(u"language switch: "_s + why));

    // Only step 1 without an output device can change from the request to the badge, so only those
    // rows take the third measure.
    if (step == 1 && !outputDevice) {
        // Adds the output device to the running server, then Check Again picks it up. The wait
        // ends once the service grants system audio.
        QVERIFY(server.pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name=speaker"_s}));
        QTest::mouseClick(wizard.findChild<PrimaryButton *>(u"checkAgain"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(permissions.screenCaptureGranted(), 20000);
        settleLayouts();
        why = misfit(wizard);
        QVERIFY2(why.isEmpty(), qPrintable(u"badge: "_s + why));
    }
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestSetupView)
#include "tst_setupview.moc"
