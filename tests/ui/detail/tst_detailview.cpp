// The detail view's shell, header, buttons and player bar, driven as a user drives them, with
// real audio files played on the test sound server.
#include "CaptureStdout.h"
#include "DetailFixture.h"
#include "SoundTools.h"
#include "StoredList.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "audio/AudioPlayerService.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "ui/detail/ActionButton.h"
#include "ui/detail/DetailHeader.h"
#include "ui/detail/DetailTabButton.h"
#include "ui/detail/PlayerBar.h"
#include "ui/detail/SelectableText.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::DetailPane;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;
using vantrell::test::writeAudio;
using Action = DetailHeader::Action;

// Drives the recording detail view with mouse, keyboard and direct calls, and checks what it
// shows: the header's status pill, action buttons, title editing and layout, the tab bar, and the
// player bar's rate menu, seek track and skip buttons. It also checks how playback follows
// selection, visibility and updates. Most tests build a DetailPane from a list of recordings and
// inspect its named children through the child helper. init resets the environment and the light
// theme before every test and turns off automatic steps, so no transcription starts on its own.
// Audio tests write real files with writeAudio and play them on the test sound server, which
// initTestCase requires.
Q_DECLARE_METATYPE(RecordingStatus)
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(SystemColor)
Q_DECLARE_METATYPE(QList<DetailHeader::Action>)

namespace {

// Builds a completed recording. The default audio name is a file no test here writes, so the
// player finds nothing unless a test passes a name returned by writeAudio.
Recording completed(const QString &title, const QString &audio = u"missing.m4a"_s)
{
    return Recording{.title = title, .audioFileName = audio, .status = RecordingStatus::completed};
}

// One transcript segment at time zero, enough for the header to treat the recording as
// transcribed.
QList<TranscriptSegment> someLines()
{
    return {TranscriptSegment{.timestamp = 0, .text = u"hello"_s}};
}

// Looks up a named child at any depth. qFatal ends the whole run on a missing name, so a renamed
// widget fails loudly instead of leading to a null pointer in the test.
template<typename T>
T *child(QWidget &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qFatal("no child named %s", qPrintable(name));
    return found;
}

// Collects the texts of the three action buttons in a fixed order, keeping those visible relative
// to the given widget. This works on a pane that was never shown, as in the actions test.
QStringList visibleActionTitles(QWidget &header)
{
    QStringList titles;
    for (const char *name : {"transcribe", "summarize", "export"}) {
        auto *button = child<ActionButton>(header, QString::fromLatin1(name));
        if (button->isVisibleTo(&header))
            titles << button->text();
    }
    return titles;
}

// What the widget paints itself, on a transparent ground.
QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Rendering without the window background leaves the transparent ground untouched, so a
    // pixel's alpha is only what the widget itself painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Converted out of premultiplied form so that pixel() returns straight colours, which the
    // tests compare through qAlpha, qGray and QColor::rgb.
    return image.convertToFormat(QImage::Format_ARGB32);
}

}

// Each slot ending in _data feeds rows to the slot of the same name, which runs once per row. init
// runs before every test and initTestCase once before all of them.
class TestDetailView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Header
    void statusPill_data();
    void statusPill();
    void actions_data();
    void actions();
    void stepsAreHiddenWhileTheViewModelProcesses();
    void metadataLineCountsParticipants();
    void renameAsTyped_data();
    void renameAsTyped();
    void singleClickDoesNotEdit();
    void titleEditEndsWhenAnotherRecordingIsShown();
    void titleIsPlainText();
    void wrappedTitleGetsTheHeightItNeeds_data();
    void wrappedTitleGetsTheHeightItNeeds();
    void longTitleShowsThreeLinesAtMost_data();
    void longTitleShowsThreeLinesAtMost();
    void titleEditTakesTheFocusAndKeepsTheHeaderStill();

    // Buttons
    void actionButtonLooks_data();
    void actionButtonLooks();
    void tabButtonKeepsItsHeight();

    // Shell
    void newViewStartsOnTheTranscriptWithTheAudioLoaded();
    void movingTheSelectionKeepsTheTabAndReloads();
    void updateOfTheSameRecordingKeepsPlaying();
    void hidingStopsPlayback();
    void tabsAreBuiltAnewAndTheSelectedOneChangesNothing();
    void missingAudioLeavesTheRestWorking();
    void recordStopAndPlayInTheSameView();

    // Player bar
    void rateText_data();
    void rateText();
    void rateMenuFollowsTheRate();
    void rateMenuPosition_data();
    void rateMenuPosition();
    void rateMenuOpensInsideTheWindowWithTheMarkAfterTheRate();
    void rateMenuOpensOnTheCurrentRate();
    void headerAndPlayerRingsStandOut_data();
    void headerAndPlayerRingsStandOut();
    void rateTextsFollowTheLocale();
    void seekByPressAndDragClamps();
    void nothingLoaded();
    void controlsPlayAndSkip();
};

void TestDetailView::initTestCase()
{
    // Stops the run at once when the environment for the test services is not set, and names the
    // script that sets it.
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
}

void TestDetailView::init()
{
    // Resets the test environment and the theme before every test, so state left by one test does
    // not reach the next.
    TestEnvironment::reset();
    Theme::apply(Appearance::light);
    // Automatic transcription and summarizing are off, so only a test's own clicks start these
    // steps.
    AppSettings::shared().setAutoTranscribe(false);
    AppSettings::shared().setAutoSummarize(false);
}

// ---- Header

void TestDetailView::statusPill_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<RecordingStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<SystemColor>("color");
    QTest::addColumn<QString>("symbol");

    // Expected text in each language, colour and symbol name for each status. Recording and failed
    // share red but differ in symbol.
    const struct
    {
        RecordingStatus status;
        const char *en;
        const char *de;
        SystemColor color;
        const char *symbol;
    } rows[] = {
        {RecordingStatus::recording, "Recording", "Aufnahme", SystemColor::red, "record.circle"},
        {RecordingStatus::transcribing, "Transcribing...", "Transkribiert...", SystemColor::orange,
         "arrow.triangle.2.circlepath"},
        {RecordingStatus::summarizing, "Summarizing...", "Zusammenfassung...", SystemColor::purple, "sparkles"},
        {RecordingStatus::completed, "Completed", "Abgeschlossen", SystemColor::green, "checkmark.circle.fill"},
        {RecordingStatus::failed, "Failed", "Fehlgeschlagen", SystemColor::red, "exclamationmark.triangle"},
    };
    // Each status gives an English row and a German row, tagged with its raw value and the
    // language, so the five statuses give ten rows.
    for (const auto &row : rows) {
        const QString name = rawValue(row.status);
        QTest::addRow("%s en", qPrintable(name)) << AppLanguage::english << row.status << QString::fromUtf8(row.en)
                                                 << row.color << QString::fromLatin1(row.symbol);
        QTest::addRow("%s de", qPrintable(name)) << AppLanguage::german << row.status << QString::fromUtf8(row.de)
                                                 << row.color << QString::fromLatin1(row.symbol);
    }
}

void TestDetailView::statusPill()
{
    QFETCH(AppLanguage, language);
    QFETCH(RecordingStatus, status);
    QFETCH(QString, text);
    QFETCH(SystemColor, color);
    QFETCH(QString, symbol);
    // The language is set before statusInfo is asked and before the pane is built, so both read
    // the chosen language.
    AppSettings::shared().setAppLanguage(language);

    // Checks the static mapping first, then that the pill in a built view shows the same text,
    // symbol and colour.
    const DetailHeader::StatusInfo info = DetailHeader::statusInfo(status);
    QCOMPARE(info.text, text);
    QCOMPARE(info.color, color);
    QCOMPARE(info.symbol, symbol);

    // The pill shows it, in the status colour on a capsule of that colour at 0.1.
    Recording recording = completed(u"r"_s);
    recording.status = status;
    DetailPane pane({recording});
    auto *pill = child<SymbolLabel>(*pane.view, u"statusPill"_s);
    QCOMPARE(pill->text(), text);
    QCOMPARE(pill->symbol(), symbol);
    QCOMPARE(pill->ink(), Ink::system(color));
    QCOMPARE(pill->capsule(), std::optional(Ink::system(color).opacity(0.1)));
}

void TestDetailView::actions_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<RecordingStatus>("status");
    QTest::addColumn<bool>("transcript");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QStringList>("titles");

    const auto en = AppLanguage::english;
    const auto de = AppLanguage::german;
    const auto completed = RecordingStatus::completed;
    // A completed recording offers Transcribe until it has a transcript, then Summarize until a
    // summary exists. Export is last in every row.
    QTest::newRow("no transcript en") << en << completed << false << false << QStringList{u"Transcribe"_s, u"Export"_s};
    QTest::newRow("no transcript de") << de << completed << false << false
                                      << QStringList{u"Transkribieren"_s, u"Exportieren"_s};
    QTest::newRow("transcript en") << en << completed << true << false << QStringList{u"Summarize"_s, u"Export"_s};
    QTest::newRow("transcript de") << de << completed << true << false
                                   << QStringList{u"Zusammenfassen"_s, u"Exportieren"_s};
    QTest::newRow("both en") << en << completed << true << true << QStringList{u"Export"_s};
    QTest::newRow("both de") << de << completed << true << true << QStringList{u"Exportieren"_s};
    // A summary without a transcript still offers the transcription.
    QTest::newRow("summary only") << en << completed << false << true << QStringList{u"Transcribe"_s, u"Export"_s};
    // For every status other than completed, only Export is offered. The German rows add a
    // transcript to show that Summarize still does not appear.
    for (RecordingStatus status : {RecordingStatus::recording, RecordingStatus::transcribing,
                                   RecordingStatus::summarizing, RecordingStatus::failed}) {
        QTest::addRow("%s en", qPrintable(rawValue(status)))
            << en << status << false << false << QStringList{u"Export"_s};
        QTest::addRow("%s de", qPrintable(rawValue(status)))
            << de << status << true << false << QStringList{u"Exportieren"_s};
    }
}

void TestDetailView::actions()
{
    QFETCH(AppLanguage, language);
    QFETCH(RecordingStatus, status);
    QFETCH(bool, transcript);
    QFETCH(bool, summary);
    QFETCH(QStringList, titles);
    // Set before the pane is built, so the button texts come out in this language.
    AppSettings::shared().setAppLanguage(language);

    Recording recording = completed(u"r"_s);
    recording.status = status;
    if (transcript)
        recording.transcriptSegments = someLines();
    if (summary)
        recording.summary = QString(); // an empty summary is present
    DetailPane pane({recording});
    QCOMPARE(visibleActionTitles(*pane.view), titles);
}

void TestDetailView::stepsAreHiddenWhileTheViewModelProcesses()
{
    // The audio file is missing, so the step fails, as the alert tells.
    DetailPane pane({completed(u"r"_s)});
    pane.view->show();
    auto *transcribe = child<ActionButton>(*pane.view, u"transcribe"_s);
    QVERIFY(transcribe->isVisible());

    QList<QStringList> offeredWhileProcessing;
    // Records the offered actions each time processing turns on. A single expected entry means
    // processing turned on once and only Export was offered during it.
    connect(pane.viewModel.get(), &RecorderViewModel::isProcessingChanged, this, [&](bool on) {
        if (on)
            offeredWhileProcessing << visibleActionTitles(*pane.view);
    });
    QTest::mouseClick(transcribe, Qt::LeftButton);
    // Waits up to 30 seconds for the failing step to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!pane.viewModel->isProcessing(), 30000);
    QCOMPARE(offeredWhileProcessing, QList<QStringList>{QStringList{u"Export"_s}});
    QVERIFY(pane.viewModel->showError());
    QCOMPARE(pane.stored(0).status, RecordingStatus::failed);
    // The failed step does not refresh the selection: the header still shows the recording as
    // it was, and offers the step again.
    QVERIFY(transcribe->isVisible());
}

void TestDetailView::metadataLineCountsParticipants()
{
    Recording none = completed(u"none"_s);
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the label reads 1:02:05.
    none.duration = 3725;
    Recording three = completed(u"three"_s);
    three.participants = {Participant{.name = u"a"_s}, Participant{.name = u"b"_s}, Participant{.name = u"c"_s}};
    DetailPane pane({none, three});
    pane.view->setRecording(none);
    pane.view->show();

    auto *count = child<SymbolLabel>(*pane.view, u"participantCount"_s);
    // With no participants the count is hidden rather than showing 0.
    QVERIFY(!count->isVisible());
    const QList<SymbolLabel *> labels = pane.view->findChildren<SymbolLabel *>();
    // The duration label is found by its text, since it is looked up among all SymbolLabels rather
    // than by name.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](SymbolLabel *l) { return l->text() == u"1:02:05"_s; }));

    pane.view->setRecording(three);
    QVERIFY(count->isVisible());
    QCOMPARE(count->text(), u"3"_s);
    QCOMPARE(count->symbol(), u"person.2"_s);
}

void TestDetailView::renameAsTyped_data()
{
    // The rows check that the title is stored exactly as typed. Surrounding blanks are kept, an
    // empty title is accepted, and markup characters stay literal.
    QTest::addColumn<QString>("typed");
    QTest::newRow("plain") << u"Weekly sync"_s;
    QTest::newRow("blanks kept") << u"  Weekly sync  "_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("looks like markup") << u"<b>bold</b> & %1"_s;
}

void TestDetailView::renameAsTyped()
{
    QFETCH(QString, typed);
    DetailPane pane({completed(u"Old title"_s)});
    pane.view->show();
    auto *title = child<SelectableText>(*pane.view, u"title"_s);
    auto *field = child<QLineEdit>(*pane.view, u"titleField"_s);
    QVERIFY(!field->isVisible());

    // A double click opens the field in the title's place. The field starts with the current title
    // and shows a Title placeholder.
    QTest::mouseDClick(title, Qt::LeftButton);
    QVERIFY(field->isVisible());
    QVERIFY(!title->isVisible());
    QCOMPARE(field->text(), u"Old title"_s);
    QCOMPARE(field->placeholderText(), u"Title"_s);

    // Select all and Backspace clear the field, so only the row's text remains. Return then
    // commits it.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    // Checked both in the view model and through storedRecordings, so the rename also reaches the
    // stored list.
    QCOMPARE(pane.stored(0).title, typed);
    QCOMPARE(vantrell::test::storedRecordings().first().title, typed);
    QVERIFY(!field->isVisible());
    QVERIFY(title->isVisible());
    QCOMPARE(title->text(), typed);
}

void TestDetailView::singleClickDoesNotEdit()
{
    DetailPane pane({completed(u"Title"_s)});
    pane.view->show();
    QTest::mouseClick(child<SelectableText>(*pane.view, u"title"_s), Qt::LeftButton);
    QVERIFY(!child<QLineEdit>(*pane.view, u"titleField"_s)->isVisible());
}

void TestDetailView::titleEditEndsWhenAnotherRecordingIsShown()
{
    Recording first = completed(u"First"_s);
    Recording second = completed(u"Second"_s);
    DetailPane pane({first, second});
    pane.select(first);
    pane.view->show();
    auto *title = child<SelectableText>(*pane.view, u"title"_s);
    auto *field = child<QLineEdit>(*pane.view, u"titleField"_s);

    // Text typed into the open field is dropped when another recording is selected, and the field
    // closes.
    QTest::mouseDClick(title, Qt::LeftButton);
    QTest::keyClicks(field, u" typed"_s);
    pane.select(second);
    QVERIFY(!field->isVisible());
    QCOMPARE(title->text(), u"Second"_s);

    // Return in the field that was left renames nothing.
    QTest::keyClick(field, Qt::Key_Return);
    // Neither recording took the typed text: each still has its original title.
    for (const Recording &r : pane.viewModel->recordings())
        QVERIFY(r.title == u"First"_s || r.title == u"Second"_s);

    // A same-recording update keeps an open edit.
    QTest::mouseDClick(title, Qt::LeftButton);
    // The same recording with a changed participant list does not close the open edit, and the
    // field's text is unchanged.
    Recording renamedElsewhere = second;
    renamedElsewhere.participants = {Participant{.name = u"x"_s}};
    pane.view->setRecording(renamedElsewhere);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), u"Second"_s);
}

void TestDetailView::titleIsPlainText()
{
    // A markup-like title with an image tag. It must appear verbatim and select as the same
    // characters, not render as markup.
    const QString markup = u"<h1>Big</h1> <img src=x>"_s;
    DetailPane pane({completed(markup)});
    pane.view->show();
    auto *title = child<SelectableText>(*pane.view, u"title"_s);
    QCOMPARE(title->text(), markup);
    // Selection is turned on here so that selectAll and selectedText can read back the raw
    // characters.
    title->setSelectable(true);
    title->selectAll();
    QCOMPARE(title->selectedText(), markup);
}

void TestDetailView::wrappedTitleGetsTheHeightItNeeds_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    // The detail pane of the window at its minimum width and at its default width, with titles
    // that wrap there although they fit on one line at their preferred width.
    const QString budget = u"Budget Review Q3 with Finance and the Regional Leads"_s;
    const QString planning = u"Quartalsplanung mit Finanzabteilung und Vertriebsleitung"_s;
    QTest::newRow("960 px window") << 660 << planning;
    QTest::newRow("1100 px window") << 799 << budget;
}

void TestDetailView::wrappedTitleGetsTheHeightItNeeds()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    DetailPane pane({completed(text)});
    pane.view->resize(width, 640);
    pane.view->show();
    // Heights are read only after the window is exposed, once the layout has settled.
    QVERIFY(QTest::qWaitForWindowExposed(pane.view.get()));
    auto *title = child<SelectableText>(*pane.view, u"title"_s);
    // The height the title needs at its actual width. More than one and a half lines proves that
    // it wraps, and the widget must be exactly that tall.
    const int needed = title->heightForWidth(title->width());
    QVERIFY2(needed > title->fontMetrics().height() * 3 / 2, "the title wraps at this width");
    QCOMPARE(title->height(), needed);
    // The metadata line follows the last line, with no gap of its own.
    auto *date = child<SymbolLabel>(*pane.view, u"date"_s);
    // Both points are mapped into the view's coordinates, so the gap is measured across the
    // nesting of widgets. A gap of up to 12 pixels is allowed.
    const int metaTop = date->mapTo(pane.view.get(), QPoint()).y();
    const int titleBottom = title->mapTo(pane.view.get(), QPoint(0, title->height())).y();
    QVERIFY2(metaTop >= titleBottom && metaTop - titleBottom <= 12,
             qPrintable(u"title ends at %1, metadata starts at %2"_s.arg(titleBottom).arg(metaTop)));
    auto *header = child<DetailHeader>(*pane.view, QString());
    // The header must reach at least to the bottom of the metadata line, so that line is not cut
    // off.
    QVERIFY(header->geometry().bottom() >= date->mapTo(pane.view.get(), QPoint(0, date->height())).y());
}

void TestDetailView::longTitleShowsThreeLinesAtMost_data()
{
    QTest::addColumn<QString>("title");
    // About 4 MB each, what a store or a server can hold.
    QTest::newRow("one word") << QString(4 << 20, u'x');
    // 300000 repeats of the 14 characters give 4.2 million characters. 600000 lines of 7
    // characters give the same size as many short lines.
    QTest::newRow("words") << u"Budget review "_s.repeated(300000);
    QTest::newRow("lines") << u"A line\n"_s.repeated(600000);
}

// However long the title, the header is as tall as with a title of three lines, the last line
// ending in an ellipsis; the recording and assistive technology keep the whole title.
void TestDetailView::longTitleShowsThreeLinesAtMost()
{
    QFETCH(QString, title);
    // The reference pane has a title of exactly three lines. That title is not elided, and its
    // height lies between two and four font heights.
    DetailPane three({completed(u"First line\nSecond line\nThird line"_s)});
    three.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(three.view.get()));
    auto *threeTitle = child<SelectableText>(*three.view, u"title"_s);
    QVERIFY(!threeTitle->isElided());
    QVERIFY(threeTitle->height() > 2 * threeTitle->fontMetrics().height());
    QVERIFY(threeTitle->height() < 4 * threeTitle->fontMetrics().height());

    DetailPane pane({completed(title)});
    pane.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.view.get()));
    auto *text = child<SelectableText>(*pane.view, u"title"_s);
    // Both the long title's widget and the whole header match the reference heights exactly.
    QCOMPARE(text->height(), threeTitle->height());
    QCOMPARE(child<DetailHeader>(*pane.view, QString())->height(),
             child<DetailHeader>(*three.view, QString())->height());
    QVERIFY(text->isElided());
    // Eliding changes only what is painted. The widget's text, the stored title and the accessible
    // name all hold the full string.
    QCOMPARE(text->text(), title);
    QCOMPARE(pane.stored(0).title, title);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(text);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), title);
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the pane in both looks there.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty()) {
        for (Appearance look : {Appearance::light, Appearance::dark}) {
            Theme::apply(look);
            QString name = u"header-long-%1-%2.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()),
                                                          look == Appearance::dark ? u"dark"_s : u"light"_s);
            // Spaces in the data tag become dashes in the file name.
            QVERIFY(pane.view->grab().save(QDir(folder).filePath(name.replace(u' ', u'-'))));
        }
        Theme::apply(Appearance::light);
    }
}

void TestDetailView::titleEditTakesTheFocusAndKeepsTheHeaderStill()
{
    DetailPane pane({completed(u"Weekly sync"_s)});
    pane.view->show();
    // Waits for the window to be active, since a widget gets keyboard focus only in an active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
    auto *title = child<SelectableText>(*pane.view, u"title"_s);
    auto *field = child<QLineEdit>(*pane.view, u"titleField"_s);
    auto *date = child<SymbolLabel>(*pane.view, u"date"_s);
    const QPoint metaBefore = date->mapTo(pane.view.get(), QPoint());
    // Positions before editing. The field must take the title's top and height, and the metadata
    // line must not move.
    const QRect titleBefore = title->geometry();

    QTest::mouseDClick(title, Qt::LeftButton);
    QVERIFY(field->isVisible());
    QVERIFY(field->hasFocus());
    QCOMPARE(date->mapTo(pane.view.get(), QPoint()), metaBefore);
    QCOMPARE(field->geometry().top(), titleBefore.top());
    QCOMPARE(field->height(), titleBefore.height());
}

// ---- Buttons

void TestDetailView::actionButtonLooks_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<ActionButtonStyle>("style");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("hoveredAlpha");
    // The fill's own opacity, times the secondary style's 0.5 for the grey one.
    QTest::newRow("accent light") << Appearance::light << ActionButtonStyle::accent << 255 << 230;
    QTest::newRow("accent dark") << Appearance::dark << ActionButtonStyle::accent << 255 << 230;
    QTest::newRow("secondary light") << Appearance::light << ActionButtonStyle::secondary << 13 << 19;
    QTest::newRow("secondary dark") << Appearance::dark << ActionButtonStyle::secondary << 13 << 19;
}

void TestDetailView::actionButtonLooks()
{
    QFETCH(Appearance, appearance);
    QFETCH(ActionButtonStyle, style);
    QFETCH(int, alpha);
    QFETCH(int, hoveredAlpha);
    Theme::apply(appearance);

    // Sized to its size hint so that the sampled point, 3 pixels in from the left at mid height,
    // lies on the fill.
    ActionButton button(u"Export"_s, u"square.and.arrow.up"_s, style);
    button.resize(button.sizeHint());
    const QPoint edge(3, button.height() / 2);
    // Alpha may differ from the expected value by at most 2.
    QVERIFY(qAbs(qAlpha(grab(button).pixel(edge)) - alpha) <= 2);
    // A synthetic Enter event makes the button hovered without moving the real pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    QVERIFY(button.isHovered());
    QVERIFY(qAbs(qAlpha(grab(button).pixel(edge)) - hoveredAlpha) <= 2);

    // The label: white on the gradient, the primary style on grey, in both appearances.
    const QColor expected = ActionButton::foreground(style, button.palette());
    QCOMPARE(expected.rgb(),
             style == ActionButtonStyle::accent ? QColor(Qt::white).rgb()
                                                : button.palette().color(QPalette::WindowText).rgb());
    bool found = false;
    const QImage image = grab(button);
    // Scans the pixels until one has the label's colour. For the secondary style, a pixel with
    // alpha above 150 and the same grey level also counts.
    for (int x = 0; x < image.width() && !found; ++x)
        for (int y = 0; y < image.height() && !found; ++y)
            found = QColor(image.pixel(x, y)).rgb() == expected.rgb()
                || (style == ActionButtonStyle::secondary && qAlpha(image.pixel(x, y)) > 150
                    && qGray(image.pixel(x, y)) == qGray(expected.rgb()));
    QVERIFY2(found, "no label pixel in the label's colour");
}

void TestDetailView::tabButtonKeepsItsHeight()
{
    // Built unselected. Selecting it must leave the size hint as it was.
    DetailTabButton tab(u"Summary"_s, u"sparkles"_s, false);
    const QSize unselected = tab.sizeHint();
    tab.resize(unselected);
    const QImage before = grab(tab);
    tab.setSelected(true);
    QCOMPARE(tab.sizeHint(), unselected);
    const QImage after = grab(tab);
    // Only the selected tab shows its underline along the bottom edge.
    const QPoint underline(tab.width() / 2, tab.height() - 1);
    QCOMPARE(qAlpha(before.pixel(underline)), 0);
    QVERIFY(qAlpha(after.pixel(underline)) > 200);
    QCOMPARE(tab.text(), u"Summary"_s);
}

// ---- Shell

void TestDetailView::newViewStartsOnTheTranscriptWithTheAudioLoaded()
{
    DetailPane pane({completed(u"r"_s, writeAudio(u"a.m4a"_s, 2))});
    RecordingDetailView &view = *pane.view;
    QCOMPARE(view.player().duration(), 0.0); // loaded when it comes on screen
    view.show();
    // A new view opens on the transcript tab with the audio loaded. It is at the start, paused and
    // not editing the title.
    QCOMPARE(view.selectedTab(), int(RecordingDetailView::transcriptTab));
    QVERIFY(std::abs(view.player().duration() - 2) < 0.1);
    QCOMPARE(view.player().currentTime(), 0.0);
    QVERIFY(!view.player().isPlaying());
    QVERIFY(!child<DetailHeader>(view, QString())->isEditingTitle());
    // The total label reads the loaded duration: 2 seconds shown as 0:02.
    QCOMPARE(child<PlainLabel>(view, u"total"_s)->text(), u"0:02"_s);
}

void TestDetailView::movingTheSelectionKeepsTheTabAndReloads()
{
    // Files of two and four seconds, so the duration tells which file is loaded.
    const Recording first = completed(u"first"_s, writeAudio(u"first.m4a"_s, 2));
    const Recording second = completed(u"second"_s, writeAudio(u"second.m4a"_s, 4));
    DetailPane pane({first, second});
    pane.select(first);
    RecordingDetailView &view = *pane.view;
    view.show();
    view.selectTab(RecordingDetailView::summaryTab);
    view.player().play();
    QVERIFY(view.player().isPlaying());

    // Moving the selection keeps the summary tab, but stops playback and loads the new file from
    // its start.
    pane.select(second);
    QCOMPARE(view.selectedTab(), int(RecordingDetailView::summaryTab));
    QVERIFY(!view.player().isPlaying());
    QVERIFY(std::abs(view.player().duration() - 4) < 0.1);
    QCOMPARE(view.player().currentTime(), 0.0);
}

void TestDetailView::updateOfTheSameRecordingKeepsPlaying()
{
    // Long enough to be still playing however slowly a busy machine gets through the changes.
    const Recording recording = completed(u"r"_s, writeAudio(u"r.m4a"_s, 30));
    DetailPane pane({recording});
    RecordingDetailView &view = *pane.view;
    view.show();
    view.player().play();
    QTRY_VERIFY_WITH_TIMEOUT(view.player().currentTime() > 0.2, 30000);
    // Any durationChanged signal from here on counts as a reload.
    QSignalSpy reloads(&view.player(), &AudioPlayerService::durationChanged);

    // A rename and a new participant go through the view model; the failed status is set on the
    // view directly. All are updates of the same recording.
    pane.viewModel->renameRecording(recording, u"renamed"_s);
    pane.viewModel->addParticipant(recording, u"Ann"_s);
    Recording failed = *pane.viewModel->selectedRecording();
    failed.status = RecordingStatus::failed;
    view.setRecording(failed);

    // None of these updates reloaded the file. Playback went on past where it was, and the title
    // shows the rename.
    QCOMPARE(reloads.size(), 0);
    QVERIFY(view.player().isPlaying());
    QVERIFY(view.player().currentTime() > 0.2);
    QCOMPARE(child<SelectableText>(view, u"title"_s)->text(), u"renamed"_s);
}

void TestDetailView::hidingStopsPlayback()
{
    DetailPane pane({completed(u"r"_s, writeAudio(u"r.m4a"_s, 3))});
    RecordingDetailView &view = *pane.view;
    view.show();
    view.player().play();
    QVERIFY(view.player().isPlaying());

    // The window shows the record screen: the pane goes, and playback with it.
    view.hide();
    QVERIFY(!view.player().isPlaying());
    // Hiding unloads the file as well as stopping playback.
    QCOMPARE(view.player().duration(), 0.0);

    // Shown again, it loads again; destroyed while playing, it stops cleanly.
    view.show();
    // Showing the view again reloads the three-second file.
    QVERIFY(view.player().duration() > 2.9);
    view.player().play();
    pane.view.reset();
}

void TestDetailView::tabsAreBuiltAnewAndTheSelectedOneChangesNothing()
{
    DetailPane pane({completed(u"r"_s)});
    RecordingDetailView &view = *pane.view;
    view.show();
    // The checks below take the buttons in the order findChildren returns them: transcript,
    // summary, participants.
    const QList<DetailTabButton *> buttons = view.findChildren<DetailTabButton *>();
    QCOMPARE(buttons.size(), 3);
    QStringList titles;
    for (DetailTabButton *b : buttons)
        titles << b->text();
    QCOMPARE(titles, (QStringList{u"Transcript"_s, u"Summary"_s, u"Participants"_s}));
    QCOMPARE(buttons[0]->icon(), u"text.alignleft"_s);
    QCOMPARE(buttons[1]->icon(), u"sparkles"_s);
    QCOMPARE(buttons[2]->icon(), u"person.2"_s);
    QVERIFY(buttons[0]->isSelected());

    // QPointer turns null when its widget is deleted, so it shows whether the content was
    // replaced.
    QPointer<QWidget> transcript = view.tabContent();
    // Clicking the tab that is already selected keeps the same content widget.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(view.tabContent(), transcript.data());

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(view.selectedTab(), int(RecordingDetailView::summaryTab));
    QVERIFY(buttons[1]->isSelected() && !buttons[0]->isSelected());
    QTRY_VERIFY(transcript.isNull()); // faded out, then gone

    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QVERIFY(view.tabContent() != nullptr);

    // An index with no tab leaves no content at all.
    view.selectTab(7);
    QCOMPARE(view.tabContent(), nullptr);

    // The tab bar follows the interface language.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    // The same button objects change their text; they are not replaced.
    QCOMPARE(buttons[1]->text(), u"Zusammenfassung"_s);
    QCOMPARE(buttons[2]->text(), u"Teilnehmer"_s);
}

void TestDetailView::missingAudioLeavesTheRestWorking()
{
    // Three recordings: the default missing file, a name with a parent-directory part, and a real
    // two-second file.
    Recording outside = completed(u"r"_s, u"../elsewhere.m4a"_s);
    const Recording good = completed(u"good"_s, writeAudio(u"good.m4a"_s, 2));
    DetailPane pane({completed(u"missing"_s), outside, good});
    {
        vantrell::test::CaptureStdout out; // the failed load's line
        pane.view->show();
    }
    // With nothing loaded, both times read 0:00, while the header still offers Transcribe.
    QCOMPARE(pane.view->player().duration(), 0.0);
    QCOMPARE(child<PlainLabel>(*pane.view, u"elapsed"_s)->text(), u"0:00"_s);
    QCOMPARE(child<PlainLabel>(*pane.view, u"total"_s)->text(), u"0:00"_s);
    QVERIFY(child<ActionButton>(*pane.view, u"transcribe"_s)->isVisible());
    // The bar says why nothing plays, in the space between the buttons and the rate menu, in
    // the language of the moment.
    const QString missingEn = u"The audio cannot be played. The folder or the file does not exist."_s;
    const QString missingDe =
        u"Die Aufnahme kann nicht abgespielt werden. Der Ordner oder die Datei existiert nicht."_s;
    auto *caption = child<ErrorCaption>(*pane.view, u"playbackError"_s);
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), missingEn);
    QVERIFY(caption->geometry().left() > child<QWidget>(*pane.view, u"skipForward"_s)->geometry().right());
    QVERIFY(caption->geometry().right() < child<QWidget>(*pane.view, u"rate"_s)->geometry().left());
    // Switching the language retranslates the caption in place. English is restored for the checks
    // below.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(caption->text(), missingDe);
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    // A name that is not a bare file name is never opened: to the user it is as missing.
    QString printed;
    {
        vantrell::test::CaptureStdout out;
        pane.select(outside);
        // Everything printed while selecting is kept, and none of it may mention the file name.
        printed = out.text();
    }
    QCOMPARE(pane.view->player().duration(), 0.0);
    QVERIFY2(!printed.contains(u"elsewhere"_s), qPrintable(printed));
    QCOMPARE(caption->text(), missingEn);
    QVERIFY(caption->isVisible());
    // Audio that plays takes it away.
    pane.select(good);
    // The two-second file loads with more than 1.5 seconds, and the caption is hidden.
    QVERIFY(pane.view->player().duration() > 1.5);
    QVERIFY(!caption->isVisible());
}

void TestDetailView::recordStopAndPlayInTheSameView()
{
    // Uses its own view model rather than a DetailPane, so the view is wired to the selection by
    // hand below.
    const auto viewModel = RecorderViewModel::create();
    // The new recording shows before its file exists: it waits for the file instead of failing
    // to load it, and reports no failure.
    auto out = std::make_unique<vantrell::test::CaptureStdout>();
    // Starting to record selects the new recording at once, and the view is built from it.
    viewModel->toggleRecording();
    QVERIFY(viewModel->selectedRecording());
    RecordingDetailView view(*viewModel->selectedRecording(), *viewModel);
    // Keeps the view on the selected recording as it goes from recording to completed.
    connect(viewModel.get(), &RecorderViewModel::selectedRecordingChanged, &view, [&] {
        if (viewModel->selectedRecording())
            view.setRecording(*viewModel->selectedRecording());
    });
    view.show();
    // The file does not exist yet, so nothing is loaded.
    QCOMPARE(view.player().duration(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->isRecording(), 10000);
    {
        // A tone is fed to the test microphone while this scope lasts, until two seconds are
        // recorded.
        vantrell::test::TonePlayer tone(u"ci_mic_feed"_s, 440, 0.3);
        QTRY_VERIFY_WITH_TIMEOUT(viewModel->recordingDuration() >= 2, 10000);
    }
    // Stops recording. The status may take up to 30 seconds to reach completed.
    viewModel->toggleRecording();
    QTRY_COMPARE_WITH_TIMEOUT(view.recording().status, RecordingStatus::completed, 30000);
    const QString printed = out->text();
    out.reset();
    // No output mentioned the player service while the view waited for the file.
    QVERIFY2(!printed.contains(u"AudioPlayerService"_s), qPrintable(printed));

    // The file just finished is loaded and plays.
    QVERIFY2(view.player().duration() > 1.5, qPrintable(QString::number(view.player().duration())));
    // Every position change is recorded, so a position past half a second is seen even if playback
    // ends before the check.
    QSignalSpy positions(&view.player(), &AudioPlayerService::currentTimeChanged);
    QTest::mouseClick(child<QAbstractButton>(view, u"playPause"_s), Qt::LeftButton);
    QVERIFY(view.player().isPlaying());
    // Half a second in at some point (the file may have played to its end by the time we look).
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(positions.cbegin(), positions.cend(),
                                         [](const QList<QVariant> &p) { return p.at(0).toDouble() > 0.5; }),
                             10000);
    // The elapsed label has moved off 0:00, unless the player is still within its first second.
    QVERIFY(child<PlainLabel>(view, u"elapsed"_s)->text() != u"0:00"_s || view.player().currentTime() < 1);
}

// ---- Player bar

void TestDetailView::rateText_data()
{
    // The rows cover each menu rate in English and some in German, where a decimal comma is
    // expected. Both expect 1.25 to read as 1.2.
    QTest::addColumn<double>("rate");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("0.5") << 0.5 << en << u"0.5x"_s;
    QTest::newRow("0.75") << 0.75 << en << u"0.75x"_s;
    QTest::newRow("1") << 1.0 << en << u"1x"_s;
    QTest::newRow("1.25 reads 1.2") << 1.25 << en << u"1.2x"_s;
    QTest::newRow("1.5") << 1.5 << en << u"1.5x"_s;
    QTest::newRow("2") << 2.0 << en << u"2x"_s;
    QTest::newRow("0.5 de") << 0.5 << de << u"0,5x"_s;
    QTest::newRow("1.25 de") << 1.25 << de << u"1,2x"_s;
    QTest::newRow("2 de") << 2.0 << de << u"2x"_s;
}

void TestDetailView::rateText()
{
    QFETCH(double, rate);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(PlayerBar::rateText(rate, locale), text);
    // The label takes the player's 32-bit rate.
    QCOMPARE(PlayerBar::rateText(double(float(rate)), locale), text);
}

void TestDetailView::rateMenuFollowsTheRate()
{
    DetailPane pane({completed(u"r"_s)});
    pane.view->show();
    auto *bar = child<PlayerBar>(*pane.view, QString());
    // The menu has one entry per value in PlayerBar::rates, labelled by rateText in the system
    // locale.
    const QList<QAction *> entries = bar->rateActions();
    QStringList texts;
    for (QAction *a : entries)
        texts << a->text();
    const QLocale system;
    QStringList expected;
    for (double rate : PlayerBar::rates)
        expected << PlayerBar::rateText(rate, system);
    QCOMPARE(texts, expected);

    // No entry is checkable. The mark is read through isRateMarked instead.
    for (QAction *entry : entries)
        QVERIFY(!entry->isCheckable());
    // The indices of the entries marked right now.
    auto checked = [&] {
        QList<int> on;
        for (int i = 0; i < entries.size(); ++i)
            if (bar->isRateMarked(i))
                on << i;
        return on;
    };
    QCOMPARE(bar->rateButton()->text(), PlayerBar::rateText(1, system));
    // The rate starts at 1x, the third entry at index 2.
    QCOMPARE(checked(), QList<int>{2});

    // Nothing is loaded, and the choice still takes.
    entries[3]->trigger();
    QCOMPARE(pane.view->player().playbackRate(), 1.25f);
    QCOMPARE(bar->rateButton()->text(), PlayerBar::rateText(1.25, system));
    QCOMPARE(checked(), QList<int>{3});
    // Choosing the entry already marked keeps its mark.
    entries[3]->trigger();
    QCOMPARE(checked(), QList<int>{3});
    // A rate from elsewhere moves the mark within the tolerance, or clears it.
    pane.view->player().setRate(0.505f);
    QCOMPARE(checked(), QList<int>{0});
    pane.view->player().setRate(1.1f);
    QCOMPARE(checked(), QList<int>{});
}

void TestDetailView::rateMenuPosition_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("expected");
    // With an 80 by 100 menu in a 600 by 400 window, a 30 by 20 button at 100,10 ends at y = 30,
    // so the menu opens at 100,30.
    QTest::newRow("room to the right: under the button") << QRect(100, 10, 30, 20) << QPoint(100, 30);
    // At x = 540 the menu would end at 620, past 600, so it ends with the button instead: 540 + 30
    // - 80 = 490.
    QTest::newRow("at the right edge: ends with the button") << QRect(540, 10, 30, 20) << QPoint(490, 30);
    // At y = 370 the menu would reach 390 + 100 = 490, past 400, so it opens above the button: 370
    // - 100 = 270.
    QTest::newRow("at the bottom edge: above the button") << QRect(100, 370, 30, 20) << QPoint(100, 270);
}

void TestDetailView::rateMenuPosition()
{
    QFETCH(QRect, button);
    QFETCH(QPoint, expected);
    QCOMPARE(PlayerBar::rateMenuPosition(button, QSize(80, 100), QRect(0, 0, 600, 400)), expected);
}

void TestDetailView::rateMenuOpensInsideTheWindowWithTheMarkAfterTheRate()
{
    DetailPane pane({completed(u"r"_s)});
    // A window 520 pixels wide, inside which the whole menu must fit.
    pane.view->resize(520, 640);
    pane.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.view.get()));
    auto *bar = child<PlayerBar>(*pane.view, QString());
    QTest::mouseClick(bar->rateButton(), Qt::LeftButton);
    QMenu *menu = bar->rateMenu();
    QTRY_VERIFY(menu->isVisible());
    const QRect window(pane.view->mapToGlobal(QPoint()), pane.view->size());
    const QRect button(bar->rateButton()->mapToGlobal(QPoint()), bar->rateButton()->size());
    QVERIFY2(window.contains(menu->geometry()),
             qPrintable(u"menu at %1,%2 %3 wide"_s.arg(menu->x()).arg(menu->y()).arg(menu->width())));
    // The menu's top edge lies below the button, not over it.
    QVERIFY(menu->geometry().top() > button.bottom());

    // No check box: the entries start with their text; only the current rate has a mark after it.
    const QImage image = menu->grab().toImage();
    const QList<QAction *> entries = bar->rateActions();
    for (int i = 0; i < entries.size(); ++i) {
        const QRect row = menu->actionGeometry(entries[i]);
        // The row's ground colour is sampled near its right end. A pixel counts as ink when its
        // grey level differs from the ground by more than 60.
        const QRgb ground = image.pixel(row.right() - 2, row.center().y());
        const auto inked = [&](int from, int to) {
            for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
                for (int x = from; x <= to; ++x)
                    if (qAbs(qGray(image.pixel(x, y)) - qGray(ground)) > 60)
                        return true;
            return false;
        };
        // Where the entry text should end: 12 pixels of left margin plus the text's advance.
        const int textEnd = row.left() + 12 + menu->fontMetrics().horizontalAdvance(entries[i]->text());
        // Nothing is drawn at the row's left, where a check box would be. After the text there is
        // ink only on entry 2, the default 1x.
        QVERIFY2(!inked(row.left() + 2, row.left() + 10), qPrintable(entries[i]->text()));
        QCOMPARE(inked(textEnd + 3, row.right() - 4), i == 2);
    }
    menu->close();
}

void TestDetailView::rateMenuOpensOnTheCurrentRate()
{
    DetailPane pane({completed(u"r"_s)});
    pane.view->resize(520, 640);
    pane.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.view.get()));
    auto *bar = child<PlayerBar>(*pane.view, QString());
    const QList<QAction *> entries = bar->rateActions();
    QMenu *menu = bar->rateMenu();
    // Opens the menu by keyboard at 1x, 1.25x and 0.5x in turn. Each time, the entry for the
    // current rate must be active when the menu opens.
    for (int marked : {2, 3, 0}) {
        pane.view->player().setRate(float(PlayerBar::rates[size_t(marked)]));
        // The button is focused with the Tab reason, so Space opens the menu as it would for a
        // keyboard user.
        bar->rateButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->rateButton(), Qt::Key_Space);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction(), entries[marked]);
        // Return keeps the speed it opened on.
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(pane.view->player().playbackRate(), float(PlayerBar::rates[size_t(marked)]));
    }
}

void TestDetailView::headerAndPlayerRingsStandOut_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

void TestDetailView::headerAndPlayerRingsStandOut()
{
    QFETCH(Appearance, appearance);
    Theme::apply(appearance);
    // Restores the light theme when the test ends, whether it passes or fails.
    const auto light = qScopeGuard([] { Theme::apply(Appearance::light); });
    // Transcribed, not summarized: Summarize on the gradient beside Export.
    Recording transcribed = completed(u"r"_s);
    transcribed.transcriptSegments = someLines();
    Recording untranscribed = completed(u"s"_s);
    DetailPane pane({transcribed, untranscribed});
    // The stored order is not assumed: the recording titled r is picked by its title.
    pane.select(pane.stored(pane.stored(0).title == u"r"_s ? 0 : 1));
    pane.view->show();
    pane.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
    QStringList weak;
    for (const QString &name : {u"summarize"_s, u"transcribe"_s, u"export"_s}) {
        // Transcribe is offered only on the untranscribed recording, so that recording is selected
        // before this button is checked.
        if (name == u"transcribe"_s)
            pane.select(pane.stored(pane.stored(0).title == u"s"_s ? 0 : 1));
        auto *button = pane.view->findChild<ActionButton *>(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        // ringFault gives one text per control. Blank texts are removed below, and the test fails
        // with all that remain.
        weak << TabChain::ringFault(pane.view.get(), button);
    }
    // The speed's capsule is small: its ring lies inside its edge, round its ends.
    weak << TabChain::ringFault(pane.view.get(), child<QWidget>(*pane.view, u"rate"_s), {.controlUnchanged = false});
    weak.removeAll(QString());
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(u'\n')));
}

void TestDetailView::rateTextsFollowTheLocale()
{
    // The default locale is saved and restored before the comparisons, so a failing comparison
    // does not leave German as the default for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The pane is built after the change, so its menu texts use the German default.
    DetailPane pane({completed(u"r"_s)});
    auto *bar = child<PlayerBar>(*pane.view, QString());
    QStringList texts;
    for (QAction *a : bar->rateActions())
        texts << a->text();
    bar->rateActions().at(0)->trigger();
    const QString label = bar->rateButton()->text();
    QLocale::setDefault(before);
    QCOMPARE(texts, (QStringList{u"0,5x"_s, u"0,75x"_s, u"1x"_s, u"1,2x"_s, u"1,5x"_s, u"2x"_s}));
    QCOMPARE(label, u"0,5x"_s);
}

void TestDetailView::seekByPressAndDragClamps()
{
    DetailPane pane({completed(u"r"_s, writeAudio(u"r.m4a"_s, 10))});
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    // The seek track. A press at half its width seeks to 5 of the 10 seconds.
    auto *track = child<QWidget>(*pane.view, u"track"_s);
    const int w = track->width();
    const int y = track->height() / 2;
    QVERIFY(w > 100);

    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(w / 2, y));
    QVERIFY(std::abs(player.currentTime() - 5) < 0.2);
    // Dragging past either end clamps to the duration or to zero. At the end, the elapsed label
    // equals the total.
    QTest::mouseMove(track, QPoint(w + 80, y));
    QCOMPARE(player.currentTime(), player.duration());
    QCOMPARE(child<PlainLabel>(*pane.view, u"elapsed"_s)->text(), child<PlainLabel>(*pane.view, u"total"_s)->text());
    QTest::mouseMove(track, QPoint(-30, y));
    QCOMPARE(player.currentTime(), 0.0);
    QTest::mouseMove(track, QPoint(w / 4, y + 40)); // off the track vertically: x still counts
    QVERIFY(std::abs(player.currentTime() - 2.5) < 0.2);
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(w / 4, y + 40));
    // Seeking by press and drag does not start playback.
    QVERIFY(!player.isPlaying());

    // The fill follows: nothing at 0, the whole track at the end.
    QCOMPARE(PlayerBar::fillWidth(w, 0), 0.0);
    // A fraction of 1.2 is clamped and fills exactly the track's width.
    QCOMPARE(PlayerBar::fillWidth(w, 1.2), double(w));
    QCOMPARE(PlayerBar::seekFraction(0, w), 0.0);
    QCOMPARE(PlayerBar::seekFraction(w / 2.0, w), 0.5);
    // A zero-width track gives a fraction of 0.
    QCOMPARE(PlayerBar::seekFraction(5, 0), 0.0);
}

void TestDetailView::nothingLoaded()
{
    DetailPane pane({completed(u"r"_s)});
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    QCOMPARE(child<PlainLabel>(*pane.view, u"elapsed"_s)->text(), u"0:00"_s);
    QCOMPARE(child<PlainLabel>(*pane.view, u"total"_s)->text(), u"0:00"_s);

    auto *track = child<QWidget>(*pane.view, u"track"_s);
    // With nothing loaded, a click on the track, play and skip all leave the time at zero, and
    // nothing plays.
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() * 3 / 4, 3));
    QCOMPARE(player.currentTime(), 0.0);
    QTest::mouseClick(child<QAbstractButton>(*pane.view, u"playPause"_s), Qt::LeftButton);
    QVERIFY(!player.isPlaying());
    QTest::mouseClick(child<QAbstractButton>(*pane.view, u"skipForward"_s), Qt::LeftButton);
    QCOMPARE(player.currentTime(), 0.0);
    // The rate can still be chosen. The expected text comes from rateText called without a locale.
    child<PlayerBar>(*pane.view, QString())->rateActions().at(0)->trigger();
    QCOMPARE(child<PlayerBar>(*pane.view, QString())->rateButton()->text(), PlayerBar::rateText(0.5));
}

void TestDetailView::controlsPlayAndSkip()
{
    DetailPane pane({completed(u"r"_s, writeAudio(u"r.m4a"_s, 40))});
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    auto *playPause = child<QAbstractButton>(*pane.view, u"playPause"_s);

    // From 0, a skip forward lands at 15 seconds, shown as 0:15.
    QTest::mouseClick(child<QAbstractButton>(*pane.view, u"skipForward"_s), Qt::LeftButton);
    QCOMPARE(player.currentTime(), 15.0);
    QCOMPARE(child<PlainLabel>(*pane.view, u"elapsed"_s)->text(), u"0:15"_s);
    player.seek(10);
    // From 10, a skip back lands at 0 and not below.
    QTest::mouseClick(child<QAbstractButton>(*pane.view, u"skipBack"_s), Qt::LeftButton);
    QCOMPARE(player.currentTime(), 0.0);
    player.seek(30);
    // From 30 of the 40 seconds, a skip forward stops at the duration.
    QTest::mouseClick(child<QAbstractButton>(*pane.view, u"skipForward"_s), Qt::LeftButton);
    QCOMPARE(player.currentTime(), player.duration());

    // Its name for assistive technology follows what a click does.
    player.seek(1);
    // The button's accessible name is the action a click would take: Play while paused, Pause
    // while playing.
    QCOMPARE(playPause->accessibleName(), u"Play"_s);
    QTest::mouseClick(playPause, Qt::LeftButton);
    QVERIFY(player.isPlaying());
    QCOMPARE(playPause->accessibleName(), u"Pause"_s);
    QTest::mouseClick(playPause, Qt::LeftButton);
    QVERIFY(!player.isPlaying());
    QCOMPARE(playPause->accessibleName(), u"Play"_s);
}

// Expands to the test's entry point with a QApplication, as these tests build widgets.
VANTRELL_TEST_MAIN_IMPL(QApplication, TestDetailView)
#include "tst_detailview.moc"
