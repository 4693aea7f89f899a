// The transcript, summary and participants tabs, driven as a user drives them.
#include "DetailFixture.h"
#include "TestEnvironment.h"

#include "audio/AudioPlayerService.h"
#include "model/AppSettings.h"
#include "ui/detail/ParticipantsTabView.h"
#include "ui/detail/SelectableText.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::DetailPane;
using vantrell::test::TestEnvironment;
using vantrell::test::writeAudio;
using Block = SummaryTabView::MarkdownBlock;
using Kind = Block::Kind;

// Registers the block list as a metatype so that QTest::addColumn and QFETCH in parseMarkdownLines
// can carry whole lists of expected blocks.
Q_DECLARE_METATYPE(QList<Block>)

namespace {

// Collects, in ascending order, each row index for which the tab reports isRowMarked; tests
// compare it with markedRows() so that both the marks the tab keeps and the marks its rows show
// are checked.
QList<int> shownMarks(const TranscriptTabView &tab)
{
    QList<int> rows;
    for (int row = 0; row < tab.rowCount(); ++row)
        if (tab.isRowMarked(row))
            rows << row;
    return rows;
}

// Makes one segment per start, in the order given, with no sorting; duplicates and NaN are kept.
// Each text is the start formatted by QString::arg, for example 10 gives "line at 10", which later
// checks compare against.
QList<TranscriptSegment> linesAt(const QList<double> &starts)
{
    QList<TranscriptSegment> segments;
    for (double start : starts)
        segments.append(TranscriptSegment{.timestamp = start, .text = u"line at %1"_s.arg(start)});
    return segments;
}

// A completed recording named "r" whose lines start at the given times. The default audio name is
// never written by writeAudio, so tests that keep it have nothing to play, as the last part of
// clickOnALinePlaysFromItsStart relies on.
Recording withLines(const QList<double> &starts, const QString &audio = u"missing.m4a"_s)
{
    return Recording{.title = u"r"_s,
                     .audioFileName = audio,
                     .status = RecordingStatus::completed,
                     .transcriptSegments = linesAt(starts)};
}

// findChild searches all descendants, and an empty name matches any object of type T, so without a
// name the first such child is returned.
template<typename T>
T *child(QWidget &parent, const QString &name = {})
{
    T *found = parent.findChild<T *>(name);
    // qFatal aborts the whole test run, not only the current test; the message names the missing
    // child, which is empty when no name was asked for.
    if (!found)
        qFatal("no child named %s", qPrintable(name));
    return found;
}

// Keeps order and duplicates, so comparing with a QStringList checks both the sequence and the
// count of stored participants.
QStringList names(const QList<Participant> &participants)
{
    QStringList result;
    for (const Participant &p : participants)
        result << p.name;
    return result;
}

// Builds an expected block; the text defaults to empty, as the empty blocks in
// parseMarkdownLines_data need.
Block b(Kind kind, const QString &text = {})
{
    return {kind, text};
}

}

// A Qt Test class: each private slot is a test, run in the order declared, and a slot ending in
// _data supplies the rows its namesake runs once per row.
class TestDetailTabs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests.
    void initTestCase();
    // Runs before every test.
    void init();

    // Transcript
    void activeRows_data();
    void activeRows();
    void markFollowsThePlayer();
    void clickOnALinePlaysFromItsStart();
    void dragAcrossTheTextSelectsWithoutSeeking();
    void linesAndSpeakersShowLiterally();
    void longTextCopiesAsItIs_data();
    void longTextCopiesAsItIs();
    void transcriptEmptyState_data();
    void transcriptEmptyState();
    void sameTranscriptKeepsItsRows();
    void longTranscriptComesInBatches();
    void transcriptIsOneTabStopThatTheKeysMove();

    // Summary
    void parseMarkdownLines_data();
    void parseMarkdownLines();
    void summaryShowsBlocksLiterally();
    void summaryAbsentOrEmpty();
    void readingColumnIsCentredAndAtMost720();

    // Participants
    void avatarInitial_data();
    void avatarInitial();
    void addTrimsBlanksAndTabsOnly();
    void blankNamesAreRefusedAndKept();
    void duplicatesAreAdded();
    void renameAsTypedKeepsTheAIMark_data();
    void renameAsTypedKeepsTheAIMark();
    void editMovesBetweenRows();
    void removingTheEditedRow();
    void participantsEmptyState();
    void typedTextGoesWithATabSwitchButNotWithTheRecording();
    void manyParticipantsMakeOnlyTheRowsInView();
    void manyParticipantsAreRemovedAddedAndRenamed();
    void keysReachRowsOutOfView();
};

void TestDetailTabs::initTestCase()
{
    // qEnvironmentVariableIsEmpty is true both when the variable is unset and when it is set but
    // empty, so either case stops the run here.
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
}

void TestDetailTabs::init()
{
    // Each test starts from TestEnvironment::reset; the light appearance is applied after it, so
    // pixel checks such as the button colours in blankNamesAreRefusedAndKept see the same theme
    // every time.
    TestEnvironment::reset();
    Theme::apply(Appearance::light);
}

// ---- Transcript

void TestDetailTabs::activeRows_data()
{
    // Columns: the start of each line, whether the player plays, its position, the duration of
    // what is loaded, and the rows expected to be active.
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QList<int>>("active");

    const QList<double> three{0, 5, 10};
    // NaN compares false with everything; the rows below that use it expect no row to be active.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("paused at 0") << three << false << 0.0 << 15.0 << QList<int>{};
    QTest::newRow("playing at 0") << three << true << 0.0 << 15.0 << QList<int>{0};
    // The first line starts at 2, so a position of 0 is before every line.
    QTest::newRow("playing at 0, first line later") << QList<double>{2, 5} << true << 0.0 << 15.0 << QList<int>{};
    QTest::newRow("exactly at a start") << three << true << 5.0 << 15.0 << QList<int>{1};
    QTest::newRow("just before a start") << three << true << 4.999 << 15.0 << QList<int>{0};
    QTest::newRow("paused mid-line") << three << false << 7.0 << 15.0 << QList<int>{1};
    // A duration of 0 is what a stopped player reports here; nothing is marked.
    QTest::newRow("after stop") << three << false << 0.0 << 0.0 << QList<int>{};
    // The last line runs to the duration: [10, 15) holds 14.9.
    QTest::newRow("last line") << three << true << 14.9 << 15.0 << QList<int>{2};
    // The end itself is excluded: 15 is not in [10, 15).
    QTest::newRow("last line at the end") << three << false << 15.0 << 15.0 << QList<int>{};
    // With duration 0 the last line has no end, so even 12 marks nothing.
    QTest::newRow("last line, nothing loaded") << three << true << 12.0 << 0.0 << QList<int>{};
    QTest::newRow("equal starts") << QList<double>{0, 5, 5, 10} << true << 6.0 << 15.0 << QList<int>{2};
    QTest::newRow("equal starts, at the start") << QList<double>{0, 5, 5, 10} << true << 5.0 << 15.0 << QList<int>{2};
    // The line at 10 ends where its successor starts, at 5: never marked. The one at 5 runs to
    // 20, so it overlaps the first line.
    QTest::newRow("successor earlier") << QList<double>{0, 10, 5, 20} << true << 12.0 << 30.0 << QList<int>{2};
    QTest::newRow("successor earlier, overlap")
        << QList<double>{0, 10, 5, 20} << true << 7.0 << 30.0 << QList<int>{0, 2};
    QTest::newRow("position not a number") << three << true << nan << 15.0 << QList<int>{};
    QTest::newRow("start not a number") << QList<double>{0, nan, 10} << true << 7.0 << 15.0 << QList<int>{};
    QTest::newRow("no lines") << QList<double>{} << true << 3.0 << 15.0 << QList<int>{};
}

void TestDetailTabs::activeRows()
{
    QFETCH(QList<double>, starts);
    QFETCH(bool, playing);
    QFETCH(double, time);
    QFETCH(double, duration);
    QFETCH(QList<int>, active);
    // activeRows is static and works on the segments alone, with no widget; the list must match in
    // order as well as content.
    QCOMPARE(TranscriptTabView::activeRows(linesAt(starts), playing, time, duration), active);
}

void TestDetailTabs::markFollowsThePlayer()
{
    // Two rows share one id: both end where the first one's successor starts.
    QList<TranscriptSegment> lines = linesAt({0, 8, 2, 12});
    // Starts 0, 8, 2, 12. At 3, row 0 [0, 8) and row 2 both hold; at 9 row 2 is not marked
    // although its own successor starts at 12, so sharing row 0's id also gives it row 0's end at
    // 8.
    lines[2].id = lines[0].id;
    // The 20 s tone makes the duration 20, so the last line runs over [12, 20).
    Recording recording = withLines({}, writeAudio(u"a.m4a"_s, 20));
    recording.transcriptSegments = lines;
    DetailPane pane({recording});
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    // The detail view opens on the transcript tab; the cast fails, and QVERIFY stops the test, if
    // another tab is shown.
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    QVERIFY(tab);
    // Before any seek the player is paused at 0, which marks nothing, as in the "paused at 0" row
    // of activeRows.
    QCOMPARE(tab->markedRows(), QList<int>{});

    // Marks follow a seek even while paused.
    player.seek(3);
    QCOMPARE(tab->markedRows(), (QList<int>{0, 2}));
    QCOMPARE(shownMarks(*tab), (QList<int>{0, 2}));
    player.seek(9); // the line at 8 ends where its successor starts, at 2
    QCOMPARE(tab->markedRows(), QList<int>{});
    QCOMPARE(shownMarks(*tab), QList<int>{});
    // 12 is the start of row 3, and starts are inclusive.
    player.seek(12);
    QCOMPARE(tab->markedRows(), QList<int>{3});
    QCOMPARE(shownMarks(*tab), QList<int>{3});
    player.play();
    // QTRY_VERIFY keeps the event loop running until the position has moved past 12.2, proving
    // playback runs; row 3 stays marked as it lasts to 20.
    QTRY_VERIFY(player.currentTime() > 12.2);
    QCOMPARE(tab->markedRows(), QList<int>{3});
    player.pause();
    QCOMPARE(tab->markedRows(), QList<int>{3});
    // A stop resets to the state that marks nothing, as in the "after stop" row.
    player.stop();
    QCOMPARE(tab->markedRows(), QList<int>{});
    QCOMPARE(shownMarks(*tab), QList<int>{});
}

void TestDetailTabs::clickOnALinePlaysFromItsStart()
{
    // Two recordings: the first has 20 s of audio, the second keeps the default file name, which
    // has no audio written.
    DetailPane pane({withLines({0, 5, 10}, writeAudio(u"a.m4a"_s, 20)), withLines({0, 5})});
    // Selects the copy as loaded by the view model, so the view gets the stored recording.
    pane.select(pane.stored(0));
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    QVERIFY(tab && tab->rowCount() == 3);

    // Paused: jumps there and starts.
    QTest::mouseClick(tab->bubble(2), Qt::LeftButton, {}, QPoint(4, 4));
    // The click both moved the position and started playback from a paused player.
    QVERIFY(player.isPlaying());
    // The upper bound allows for playback running between the click and this check; the next line
    // starts only at 5.
    QVERIFY(player.currentTime() >= 10 && player.currentTime() < 10.5);
    QCOMPARE(tab->markedRows(), QList<int>{2});

    // Playing: a click on the text jumps and keeps playing.
    QTest::mouseClick(child<SelectableText>(*tab->bubble(1), u"text"_s), Qt::LeftButton);
    QVERIFY(player.isPlaying());
    QVERIFY(player.currentTime() >= 5 && player.currentTime() < 5.5);

    // The time column does not react.
    player.pause();
    player.seek(12);
    // The bubble's parent is the whole row; the click at x 30 lands in that row and not in the
    // bubble.
    QWidget *row = tab->bubble(0)->parentWidget();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 10));
    // An exact 12.0 proves no seek happened at all; the player was paused, so the position cannot
    // have moved.
    QCOMPARE(player.currentTime(), 12.0);
    QVERIFY(!player.isPlaying());

    // Nothing loaded: the position stays at 0 and nothing plays.
    pane.select(pane.stored(1));
    // Showing another recording may replace the tab widget, so it is fetched again rather than
    // reusing the old pointer.
    tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    QTest::mouseClick(tab->bubble(1), Qt::LeftButton, {}, QPoint(4, 4));
    // The click was on the line at 5, yet the position stays 0 since there is no audio to seek in.
    QCOMPARE(player.currentTime(), 0.0);
    QVERIFY(!player.isPlaying());
}

void TestDetailTabs::dragAcrossTheTextSelectsWithoutSeeking()
{
    DetailPane pane({withLines({0, 5, 10}, writeAudio(u"a.m4a"_s, 20))});
    pane.view->show();
    AudioPlayerService &player = pane.view->player();
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    auto *text = child<SelectableText>(*tab->bubble(2), u"text"_s);
    // Pressing and releasing at mid-height keeps the drag on the single text line.
    const int y = text->height() / 2;

    // Press at the left edge, move and release at the right edge: a drag over the whole text,
    // which must select rather than seek.
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(1, y));
    QTest::mouseMove(text, QPoint(text->width() - 1, y));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, y));
    QCOMPARE(text->selectedText(), u"line at 10"_s);
    // No seek and no playback although a press and a release reached the text.
    QCOMPARE(player.currentTime(), 0.0);
    QVERIFY(!player.isPlaying());
    // The copy shortcut puts the selected plain text on the clipboard.
    QTest::keySequence(text, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"line at 10"_s);

    // A plain click then clears the selection and plays.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, y));
    // The click at x 5 deselects and plays, unlike the drag above.
    QVERIFY(!text->hasSelectedText());
    QVERIFY(player.isPlaying());
}

void TestDetailTabs::longTextCopiesAsItIs_data()
{
    QTest::addColumn<QString>("text");
    // What select all copies: the text, without the breaks its layout got.
    QTest::addColumn<QString>("copied");
    // 300 letters with no break opportunity, wider than the 300 px used below, so layout must
    // break inside the word.
    const QString word(300, u'w');
    QTest::newRow("a word longer than a line") << word << word;
    // Each emoji is outside the BMP and takes two UTF-16 units, so a forced break inside this run
    // must not split a pair.
    const QString emoji = QString(200, u'x') + u"\U0001F600"_s.repeated(100);
    QTest::newRow("surrogate pairs in a long run") << emoji << emoji;
    // A text's own zero-width spaces stay.
    const QString own = word + u"\u200B"_s + word;
    QTest::newRow("its own break opportunities") << own << own;
    // Only the beginning of a very long text is shown.
    const QString huge(100000, u'h');
    // Of 100000 characters only the first 20000 are shown, followed by U+2026, so selecting all
    // yields 20001 characters.
    QTest::newRow("beyond what is shown") << huge << QString(20000, u'h') + u"\u2026"_s;
}

void TestDetailTabs::longTextCopiesAsItIs()
{
    QFETCH(QString, text);
    QFETCH(QString, copied);
    // A standalone text widget, outside any pane.
    SelectableText shown(text, TextStyle::body);
    // heightForWidth(300) gives the height its text needs when wrapped at 300 px, so the layout
    // really wraps.
    shown.resize(300, shown.heightForWidth(300));
    // text() returns the full input even in the truncated case; only the selection is limited to
    // what is shown.
    QCOMPARE(shown.text(), text);
    shown.selectAll();
    QCOMPARE(shown.selectedText(), copied);
}

void TestDetailTabs::linesAndSpeakersShowLiterally()
{
    // Tags, an entity and a line feed, none of which may be interpreted.
    const QString markup = u"<b>bold</b> &amp; <a href=\"x\">link</a>\nsecond line"_s;
    Recording recording = withLines({0, 5});
    recording.transcriptSegments[0].text = markup;
    recording.transcriptSegments[0].speaker = u"<i>Ann</i>"_s;
    recording.transcriptSegments[1].speaker = QString(); // present though empty
    DetailPane pane({recording});
    pane.view->show();
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());

    auto *text = child<SelectableText>(*tab->bubble(0), u"text"_s);
    // Both the text and what selecting all yields keep the markup unchanged.
    QCOMPARE(text->text(), markup);
    text->selectAll();
    QCOMPARE(text->selectedText(), markup);
    QCOMPARE(child<PlainLabel>(*tab->bubble(0), u"speaker"_s)->text(), u"<i>Ann</i>"_s);
    // PlainText format is what stops the label rendering the italic tags.
    QCOMPARE(child<PlainLabel>(*tab->bubble(0), u"speaker"_s)->textFormat(), Qt::PlainText);
    // A speaker that is set but empty still gets a label, unlike one never set below.
    QVERIFY(tab->bubble(1)->findChild<PlainLabel *>(u"speaker"_s) != nullptr);

    Recording plain = withLines({0});
    // This pane is never shown; its rows exist all the same, so bubble(0) can be looked at.
    DetailPane other({plain});
    auto *otherTab = qobject_cast<TranscriptTabView *>(other.view->tabContent());
    // The recording from withLines never sets a speaker, so its bubble has no speaker label.
    QCOMPARE(otherTab->bubble(0)->findChild<PlainLabel *>(u"speaker"_s), nullptr);
}

void TestDetailTabs::transcriptEmptyState_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::newRow("en") << AppLanguage::english << u"No Transcript Available"_s
                        << u"Click \"Transcribe\" to transcribe the recording."_s;
    QTest::newRow("de") << AppLanguage::german << u"Noch kein Transkript vorhanden"_s
                        << u"Klicke auf \"Transkribieren\" um die Aufnahme zu transkribieren."_s;
}

void TestDetailTabs::transcriptEmptyState()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    // The language is set before the pane is built, so the empty state is made in that language.
    AppSettings::shared().setAppLanguage(language);
    // No lines at all, which gives the empty state.
    DetailPane pane({withLines({})});
    pane.view->show();
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    QVERIFY(tab->isShowingEmptyState());
    // Without a name, child finds the first EmptyStateView under the tab.
    auto *empty = child<EmptyStateView>(*tab);
    QCOMPARE(empty->title(), title);
    QCOMPARE(empty->hint(), hint);

    // Lines arrive: the list takes the empty state's place.
    Recording transcribed = pane.stored(0);
    transcribed.transcriptSegments = linesAt({0});
    pane.view->setRecording(transcribed);
    // The same tab object switches from the empty state to the list.
    QVERIFY(!tab->isShowingEmptyState());
    QCOMPARE(tab->rowCount(), 1);
}

void TestDetailTabs::sameTranscriptKeepsItsRows()
{
    DetailPane pane({withLines({0, 5})});
    pane.view->show();
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    // QPointer becomes null once the widget it tracks is destroyed, so it tells whether row 0
    // survived.
    QPointer<QWidget> row = tab->bubble(0);
    // The rename goes through the view model and changes only the title; with the transcript
    // unchanged the row must stay.
    pane.viewModel->renameRecording(pane.stored(0), u"renamed"_s);
    QVERIFY(!row.isNull());
    Recording edited = pane.stored(0);
    edited.transcriptSegments[0].text = u"changed"_s;
    // A changed line text makes the tab rebuild its rows.
    pane.view->setRecording(edited);
    // QTRY_VERIFY keeps processing events until the old row is gone, as its deletion may wait for
    // the event loop.
    QTRY_VERIFY(row.isNull());
    QCOMPARE(child<SelectableText>(*tab->bubble(0), u"text"_s)->text(), u"changed"_s);
}

void TestDetailTabs::longTranscriptComesInBatches()
{
    QList<double> starts;
    // 300 starts 0.1 s apart, from 0 to 29.9.
    for (int i = 0; i < 300; ++i)
        starts << i * 0.1;
    DetailPane pane({withLines(starts, writeAudio(u"a.m4a"_s, 40))});
    pane.view->show();
    // 25.05 lies between the starts 25.0 of row 250 and 25.1 of row 251.
    pane.view->player().seek(25.05);
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    // Right after showing, only a first batch of rows is built.
    QVERIFY(tab->rowCount() > 0 && tab->rowCount() < 300);
    // The mark is already known for row 250 even while that row may not be built.
    QCOMPARE(tab->markedRows(), QList<int>{250});
    // A row built after the position was set comes with its mark.
    QTRY_COMPARE(tab->rowCount(), 300);
    QCOMPARE(shownMarks(*tab), QList<int>{250});
    auto *scroll = tab->findChild<QScrollArea *>();
    // The scroll range is above 9000 px, so with all 300 rows present they average more than 30 px
    // beyond what the viewport holds.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 300 * 30);
    // Later batches are laid out below the earlier rows, in order.
    QVERIFY(tab->bubble(299)->parentWidget()->y() > tab->bubble(298)->parentWidget()->y());
}

void TestDetailTabs::transcriptIsOneTabStopThatTheKeysMove()
{
    // More lines than the first batch, so End reaches one not built yet.
    QList<double> starts;
    // 120 starts 0.25 s apart, from 0 to 29.75, more than the first batch holds.
    for (int i = 0; i < 120; ++i)
        starts << i * 0.25;
    DetailPane pane({withLines(starts, writeAudio(u"a.m4a"_s, 40))});
    pane.view->show();
    pane.view->activateWindow();
    // Key events below go to the focus widget, which needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
    AudioPlayerService &player = pane.view->player();
    // Waits up to 10 s for the 40 s file to load, so the player can later play from the lines'
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() >= 30, 10000);
    auto *tab = qobject_cast<TranscriptTabView *>(pane.view->tabContent());
    // Fails if all 120 rows were already built, since End must reach one that is not.
    QVERIFY(tab && tab->rowCount() < 120);
    const auto focused = [] { return QApplication::focusWidget(); };
    // The focus sits on the row widget, the parent of each bubble.
    const auto line = [&](int row) { return tab->bubble(row)->parentWidget(); };
    // Each key goes to whatever has the focus at that moment.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), key, modifiers);
    };
    // The line the keys are on: the one with the focus.
    const auto current = [&] {
        for (int row = 0; row < tab->rowCount(); ++row)
            if (line(row) == focused())
                return row;
        return -1;
    };

    // The last tab button comes right before the transcript.
    QWidget *lastTab = nullptr;
    // Tab buttons are found by class name and the rightmost on screen is taken as the last one.
    for (QWidget *w : pane.view->findChildren<QWidget *>())
        if (QString::fromLatin1(w->metaObject()->className()) == u"DetailTabButton"_s
            && (!lastTab || w->mapToGlobal(QPoint()).x() > lastTab->mapToGlobal(QPoint()).x()))
            lastTab = w;
    QVERIFY(lastTab);
    lastTab->setFocus(Qt::TabFocusReason);
    // Tab from the last tab button lands on row 0, the transcript's only stop.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), line(0));
    // One step on and the transcript is left behind; one back and it is reached again.
    press(Qt::Key_Tab);
    // The next Tab leaves the transcript entirely instead of walking its rows.
    QVERIFY(focused() && !tab->isAncestorOf(focused()));
    press(Qt::Key_Backtab);
    QCOMPARE(focused(), line(0));

    // A key and the row it should lead to; -1 stands for a page, whose exact row depends on the
    // view's height.
    struct Step
    {
        Qt::Key key;
        int expected;
    };
    // Up on row 0 stays at 0; End reaches row 119, not yet built, and Down there stays; Home
    // returns to 0; after PageUp the three Downs end on row 3.
    const QList<Step> steps{{Qt::Key_Up, 0},     {Qt::Key_Down, 1},   {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                            {Qt::Key_End, 119},  {Qt::Key_Down, 119}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1},
                            {Qt::Key_PageUp, 0}, {Qt::Key_Down, 1},   {Qt::Key_Down, 2}, {Qt::Key_Down, 3}};
    for (const Step &step : steps) {
        press(step.key);
        const int now = current();
        if (step.expected >= 0) {
            QCOMPARE(now, step.expected);
        } else {
            // A page: more than a line, less than all.
            QVERIFY2(now > 1 && now < 119, qPrintable(QString::number(now)));
        }
        // Read out as the line it is.
        QVERIFY(
            focused()->accessibleName().startsWith(TranscriptSegment{.timestamp = starts[now]}.formattedTimestamp()));
    }
    // The transcript stays one stop, now at the line the keys went to.
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab);
    // Leaving by Tab and coming back by Backtab returns to row 3, where the keys left off, not to
    // row 0.
    QCOMPARE(focused(), line(3));

    // Return plays from the current line, Space too.
    press(Qt::Key_Return);
    QVERIFY(player.isPlaying());
    // Row 3 starts at 0.75 and row 4 at 1.0, so the position must lie in between.
    QVERIFY2(player.currentTime() >= 0.75 && player.currentTime() < 1.0,
             qPrintable(QString::number(player.currentTime())));
    player.pause();
    // Down moves to row 4, which starts at 1.0; Space plays from there, below row 5's 1.25.
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    QVERIFY(player.isPlaying());
    QVERIFY2(player.currentTime() >= 1.0 && player.currentTime() < 1.25,
             qPrintable(QString::number(player.currentTime())));
    player.pause();
}

// ---- Summary

void TestDetailTabs::parseMarkdownLines_data()
{
    QTest::addColumn<QString>("text");
    // Each row gives the summary text and the full list of blocks expected from it.
    QTest::addColumn<QList<Block>>("blocks");
    const auto h1 = Kind::h1, h2 = Kind::h2, h3 = Kind::h3, bullet = Kind::bullet, para = Kind::paragraph,
               empty = Kind::empty;

    // Empty text still gives one line, and so one empty block.
    QTest::newRow("empty text") << u""_s << QList<Block>{b(empty)};
    QTest::newRow("headings") << u"# One\n## Two\n### Three"_s
                              << QList<Block>{b(h1, u"One"_s), b(h2, u"Two"_s), b(h3, u"Three"_s)};
    QTest::newRow("bullets") << u"- dash\n* star"_s << QList<Block>{b(bullet, u"dash"_s), b(bullet, u"star"_s)};
    // Equal lines are not merged: each line becomes its own block.
    QTest::newRow("paragraphs stay apart")
        << u"one\ntwo\none"_s << QList<Block>{b(para, u"one"_s), b(para, u"two"_s), b(para, u"one"_s)};
    // Lines are split at every line feed, so a trailing one adds an empty last block.
    QTest::newRow("trailing line feed") << u"text\n"_s << QList<Block>{b(para, u"text"_s), b(empty)};
    // Three line feeds make four lines: two blank ones between "a" and "b".
    QTest::newRow("two blank lines") << u"a\n\n\nb"_s
                                     << QList<Block>{b(para, u"a"_s), b(empty), b(empty), b(para, u"b"_s)};
    // No-break space and em space count as blank along with space and tab, so the line is empty.
    QTest::newRow("blanks and tabs only") << u" \t \u00A0\u2003"_s << QList<Block>{b(empty)};
    // Blanks around the line are dropped before the marker is looked at.
    QTest::newRow("indented heading") << u"  \t## Two  "_s << QList<Block>{b(h2, u"Two"_s)};
    // Only the one blank after the marker is taken; a second one stays in the text.
    QTest::newRow("blanks after the marker stay") << u"#  One"_s << QList<Block>{b(h1, u" One"_s)};
    // A marker needs a space after it; otherwise the line is a paragraph as written.
    QTest::newRow("#word") << u"#word"_s << QList<Block>{b(para, u"#word"_s)};
    // Four hashes are not a heading level, so the line stays whole.
    QTest::newRow("####") << u"#### Four"_s << QList<Block>{b(para, u"#### Four"_s)};
    // Three hashes give h3, not h2 with the text "# x".
    QTest::newRow("### is h3, not h2") << u"### x"_s << QList<Block>{b(h3, u"x"_s)};
    // A tab after the hash does not count as the marker's space.
    QTest::newRow("tab after #") << u"#\tx"_s << QList<Block>{b(para, u"#\tx"_s)};
    // Trimming leaves "#" with no space after it, so it is a paragraph of one hash.
    QTest::newRow("# alone") << u"# "_s << QList<Block>{b(para, u"#"_s)};
    QTest::newRow("- alone") << u"-"_s << QList<Block>{b(para, u"-"_s)};
    // Like "#word": without a space the star is plain text.
    QTest::newRow("*x") << u"*x"_s << QList<Block>{b(para, u"*x"_s)};
    // Inline emphasis is not parsed: the line stays a paragraph as typed.
    QTest::newRow("**bold**") << u"**bold** text"_s << QList<Block>{b(para, u"**bold** text"_s)};
    // Only headings and bullets are recognised; numbered items, quotes and rules stay paragraphs,
    // and inline code and links inside a bullet are kept as typed.
    QTest::newRow("inline kept") << u"- `code` [link](x) _em_\n1. first\n> quote\n---"_s
                                 << QList<Block>{b(bullet, u"`code` [link](x) _em_"_s), b(para, u"1. first"_s),
                                                 b(para, u"> quote"_s), b(para, u"---"_s)};
    // Lines split at line feeds only, and trimming leaves carriage returns: each keeps its "\r",
    // and the blank line "\r" is a paragraph, not empty.
    QTest::newRow("carriage returns") << u"# Title\r\n- item\r\n\r\nend"_s
                                      << QList<Block>{b(h1, u"Title\r"_s), b(bullet, u"item\r"_s), b(para, u"\r"_s),
                                                      b(para, u"end"_s)};
    // U+2028 and the vertical tab neither split lines nor get trimmed.
    QTest::newRow("other line breaks stay") << u"a\u2028b\u000B"_s << QList<Block>{b(para, u"a\u2028b\u000B"_s)};
    QTest::newRow("markup") << u"<b>bold</b> & <i>"_s << QList<Block>{b(para, u"<b>bold</b> & <i>"_s)};
}

void TestDetailTabs::parseMarkdownLines()
{
    QFETCH(QString, text);
    QFETCH(QList<Block>, blocks);
    // parseMarkdownLines is static and needs no widget; the lists must match block by block.
    QCOMPARE(SummaryTabView::parseMarkdownLines(text), blocks);
}

void TestDetailTabs::summaryShowsBlocksLiterally()
{
    Recording recording = withLines({});
    // Heading and bullet markers are taken off, markup stays as text, and the blank line becomes a
    // gap.
    recording.summary = u"# <h1>Title</h1>\n- <b>item</b>\n<script>x</script> & more\n\nlast"_s;
    SummaryTabView tab(recording);
    tab.resize(800, 600);
    tab.show();
    QVERIFY(!tab.isShowingEmptyState());
    QStringList shown;
    // blockWidgets lists the blocks in order; text blocks hold a SelectableText, the gap holds
    // none.
    for (QWidget *block : tab.blockWidgets()) {
        if (auto *text = block->findChild<SelectableText *>()) {
            text->selectAll();
            shown << text->selectedText();
        } else {
            QCOMPARE(block->height(), 8); // the gap of a blank line
            shown << u"(gap)"_s;
        }
    }
    // "# <h1>Title</h1>" shows as "<h1>Title</h1>": marker removed, tags shown as characters.
    QCOMPARE(
        shown,
        (QStringList{u"<h1>Title</h1>"_s, u"<b>item</b>"_s, u"<script>x</script> & more"_s, u"(gap)"_s, u"last"_s}));
}

void TestDetailTabs::summaryAbsentOrEmpty()
{
    // A recording from withLines has no summary, which gives the empty state.
    Recording recording = withLines({});
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    SummaryTabView none(recording);
    QVERIFY(none.isShowingEmptyState());
    QCOMPARE(child<EmptyStateView>(none)->title(), u"Noch keine Zusammenfassung"_s);
    QCOMPARE(child<EmptyStateView>(none)->hint(),
             u"Klicke auf \"Zusammenfassen\" um eine KI-Zusammenfassung zu erstellen."_s);
    // Switching the language updates the texts of the view already built.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(child<EmptyStateView>(none)->title(), u"No Summary Available"_s);
    QCOMPARE(child<EmptyStateView>(none)->hint(), u"Click \"Summarize\" to create an AI summary."_s);

    // A null string still counts as a summary: it parses, as the "empty text" row shows, into one
    // empty block, so there is one block and no empty state.
    recording.summary = QString();
    none.setRecording(recording);
    QVERIFY(!none.isShowingEmptyState());
    QCOMPARE(none.blockWidgets().size(), 1);
}

void TestDetailTabs::readingColumnIsCentredAndAtMost720()
{
    Recording recording = withLines({});
    // Long enough to wrap at the narrower width below, so its height can be compared.
    recording.summary = u"A paragraph long enough to fill the column from one side to the other, and more, "
                        "so that it wraps onto a second line at the narrower width."_s;
    SummaryTabView tab(recording);
    tab.resize(1200, 600);
    tab.show();
    QWidget *block = tab.blockWidgets().first();
    QWidget *column = block->parentWidget();
    // At 1200 px wide the column is held to maxColumnWidth.
    QTRY_COMPARE(column->width(), SummaryTabView::maxColumnWidth);
    const int viewport = column->parentWidget()->width();
    // The column is centred in its parent: half the space left over goes to its left.
    QCOMPARE(column->x(), (viewport - SummaryTabView::maxColumnWidth) / 2);
    const QRect text = block->findChild<SelectableText *>()->geometry();
    // The text's top-left lies 24 px in and 27 px down from the column's corner.
    QCOMPARE(block->mapTo(column, text.topLeft()), QPoint(24, 24 + 3));
    const int wideHeight = block->height();

    tab.resize(500, 600);
    // At 500 px the column fills its parent, which is narrower than the maximum, and starts at 0.
    QTRY_COMPARE(column->width(), column->parentWidget()->width());
    QCOMPARE(column->x(), 0);
    // The narrower column wraps the text onto more lines, so the block grows taller.
    QTRY_VERIFY(block->height() > wideHeight); // the text wraps instead of running out
}

// ---- Participants

void TestDetailTabs::avatarInitial_data()
{
    QTest::addColumn<QString>("name");
    // Each row gives a name and the initial expected for its avatar.
    QTest::addColumn<QString>("initial");
    QTest::newRow("plain") << u"anna"_s << u"A"_s;
    QTest::newRow("accented") << u"élan"_s << u"É"_s;
    // The initial is the first grapheme, here "e" with a combining accent, uppercased to "E" with
    // the accent, not a single code unit.
    QTest::newRow("decomposed accent") << u"e\u0301lan"_s << u"E\u0301"_s;
    // Uppercasing "ß" yields two letters, "SS".
    QTest::newRow("sharp s") << u"ßx"_s << u"SS"_s;
    // A sequence joined by U+200D is one grapheme and is taken whole.
    QTest::newRow("emoji sequence") << u"\U0001F469\u200D\U0001F469\u200D\U0001F467 family"_s
                                    << u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
    // Two regional indicators form one flag and are taken together.
    QTest::newRow("flag") << u"\U0001F1E9\U0001F1EAx"_s << u"\U0001F1E9\U0001F1EA"_s;
    QTest::newRow("empty") << QString() << QString();
    // A leading blank is not skipped: it is the initial.
    QTest::newRow("blank first") << u" bo"_s << u" "_s;
}

void TestDetailTabs::avatarInitial()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    // avatarInitial is static and works on the string alone.
    QCOMPARE(ParticipantsTabView::avatarInitial(name), initial);
}

namespace {
// A pane on the participants tab of one recording.
struct ParticipantsPane
{
    // One completed recording with the given participants and no audio, shown with the
    // participants tab selected.
    explicit ParticipantsPane(const QList<Participant> &participants)
        : pane({Recording{.title = u"r"_s,
                          .audioFileName = u"missing.m4a"_s,
                          .status = RecordingStatus::completed,
                          .participants = participants}})
    {
        pane.view->show();
        pane.view->selectTab(RecordingDetailView::participantsTab);
    }

    // Reads the current tab each time; it holds only while the participants tab is shown.
    ParticipantsTabView &tab() const { return *qobject_cast<ParticipantsTabView *>(pane.view->tabContent()); }
    // Fetched from the view model on each call, so it reflects every change made through the tab.
    QList<Participant> stored() const { return pane.stored(0).participants; }
    // tab().row returns null for participants that have no row made, so this is used only for rows
    // in view.
    QWidget &row(int index) const { return *tab().row(stored().at(index).id); }
    // keyClicks adds to the text already in the field; it does not clear it first.
    void type(const QString &text) const
    {
        tab().addField()->setFocus();
        QTest::keyClicks(tab().addField(), text);
    }

    DetailPane pane;
};
}

void TestDetailTabs::addTrimsBlanksAndTabsOnly()
{
    ParticipantsPane p({});
    QVERIFY(p.tab().isShowingEmptyState());
    // Spaces, a tab and a no-break space on both sides are removed when the name is added.
    p.tab().addField()->setText(u" \tAnn Lee\u00A0 "_s);
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    // Return adds the name from the field.
    QCOMPARE(names(p.stored()), QStringList{u"Ann Lee"_s});
    // A participant added by hand is not marked as detected by AI.
    QVERIFY(!p.stored().first().isDetectedByAI);
    // The field is cleared after a successful add.
    QCOMPARE(p.tab().addField()->text(), QString());
    QVERIFY(!p.tab().isShowingEmptyState());
    QCOMPARE(child<PlainLabel>(p.row(0), u"name"_s)->text(), u"Ann Lee"_s);

    // Line breaks are not blanks: they stay with the name.
    p.tab().addField()->setText(u" Bo\u2028"_s);
    // The add button does what Return does.
    QTest::mouseClick(p.tab().addButton(), Qt::LeftButton);
    // The leading space is trimmed but U+2028 at the end stays part of the name.
    QCOMPARE(names(p.stored()), (QStringList{u"Ann Lee"_s, u"Bo\u2028"_s}));
}

void TestDetailTabs::blankNamesAreRefusedAndKept()
{
    ParticipantsPane p({});
    SymbolButton *add = p.tab().addButton();
    // With an empty field the add button starts disabled.
    QVERIFY(!add->isEnabled());
    p.type(u"   "_s);
    // The field now holds "   \t": blanks and a tab only.
    p.tab().addField()->insert(u"\t"_s);
    QVERIFY(!add->isEnabled());
    // Neither Return nor a click adds anything while the field holds only blanks.
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(p.stored().isEmpty());
    // The refused text stays in the field as typed.
    QCOMPARE(p.tab().addField()->text(), u"   \t"_s);
    // The grey circle while disabled, the accent one as soon as there is a name.
    const QImage grey = add->grab().toImage();
    // Typing "x" after the blanks gives a name, which enables the button.
    p.type(u"x"_s);
    QVERIFY(add->isEnabled());
    const QImage purple = add->grab().toImage();
    // A point at the middle of the top edge, 2 px down, which lies on the circle.
    const QPoint edge(add->width() / 2, 2);
    // QColor saturation runs from 0 to 255: below 40 reads as grey, above 100 as the accent
    // colour.
    QVERIFY(QColor(grey.pixel(edge)).saturation() < 40);
    QVERIFY(QColor(purple.pixel(edge)).saturation() > 100);
}

void TestDetailTabs::duplicatesAreAdded()
{
    ParticipantsPane p({});
    p.type(u"Ann"_s);
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    p.type(u"Ann"_s);
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    const QList<Participant> stored = p.stored();
    QCOMPARE(names(stored), (QStringList{u"Ann"_s, u"Ann"_s}));
    // Each add creates a new participant with its own id, even for an equal name.
    QVERIFY(stored[0].id != stored[1].id);
    // Rows are kept per id, so two equal names get two distinct rows.
    QVERIFY(p.tab().row(stored[0].id) != p.tab().row(stored[1].id));
}

void TestDetailTabs::renameAsTypedKeepsTheAIMark_data()
{
    QTest::addColumn<QString>("typed");
    // Renaming keeps the blanks that adding would trim.
    QTest::newRow("blanks kept") << u"  Bo  "_s;
    // An empty name is accepted as a rename.
    QTest::newRow("empty") << QString();
    // The text must be stored as typed: tags not interpreted, "%1" not replaced.
    QTest::newRow("markup and placeholders") << u"<b>%1</b>"_s;
}

void TestDetailTabs::renameAsTypedKeepsTheAIMark()
{
    QFETCH(QString, typed);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    ParticipantsPane p({Participant{.name = u"Ann"_s, .isDetectedByAI = true}});
    // The window must be active for the rename field to get the focus checked below.
    QVERIFY(QTest::qWaitForWindowActive(p.pane.view.get()));
    QWidget &row = p.row(0);
    auto *mark = child<PlainLabel>(row, u"detectedByAI"_s);
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->text(), u"Von KI erkannt"_s);

    // The edit button shows the rename field in place of the name.
    QTest::mouseClick(child<SymbolButton>(row, u"edit"_s), Qt::LeftButton);
    auto *field = child<QLineEdit>(row, u"renameField"_s);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), u"Ann"_s);
    QCOMPARE(field->placeholderText(), u"Name"_s);
    QVERIFY(field->hasFocus());
    field->selectAll();
    // Selecting all and Backspace empty the field before the new name is typed.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    // The stored name equals exactly what was typed, blanks and markup included.
    QCOMPARE(p.stored().first().name, typed);
    QVERIFY(p.stored().first().isDetectedByAI);
    // Return commits the rename and ends the edit, so no id is being edited.
    QVERIFY(!p.tab().editingId());
    QVERIFY(!field->isVisible());
    QCOMPARE(child<PlainLabel>(row, u"name"_s)->text(), typed);
    // The AI mark stays visible after the rename.
    QVERIFY(mark->isVisible());
}

void TestDetailTabs::editMovesBetweenRows()
{
    ParticipantsPane p({Participant{.name = u"Ann"_s}, Participant{.name = u"Bo"_s}});
    QTest::mouseClick(child<SymbolButton>(p.row(0), u"edit"_s), Qt::LeftButton);
    // Typing is appended after "Ann", giving "Ann typed" in the field.
    QTest::keyClicks(child<QLineEdit>(p.row(0), u"renameField"_s), u" typed"_s);

    // The edit moves: the first row's typing is dropped, the second shows its stored name.
    QTest::mouseClick(child<SymbolButton>(p.row(1), u"edit"_s), Qt::LeftButton);
    QVERIFY(!child<QLineEdit>(p.row(0), u"renameField"_s)->isVisible());
    QCOMPARE(child<PlainLabel>(p.row(0), u"name"_s)->text(), u"Ann"_s);
    auto *field = child<QLineEdit>(p.row(1), u"renameField"_s);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), u"Bo"_s);
    QCOMPARE(names(p.stored()), (QStringList{u"Ann"_s, u"Bo"_s}));

    // The same row's edit button again resets the field to the stored name.
    QTest::keyClicks(field, u"b"_s);
    QTest::mouseClick(child<SymbolButton>(p.row(1), u"edit"_s), Qt::LeftButton);
    QCOMPARE(field->text(), u"Bo"_s);
}

void TestDetailTabs::removingTheEditedRow()
{
    ParticipantsPane p({Participant{.name = u"Ann"_s}, Participant{.name = u"Bo"_s}});
    // The id is kept to look the removed row up afterwards.
    const QUuid ann = p.stored().at(0).id;
    QTest::mouseClick(child<SymbolButton>(p.row(0), u"edit"_s), Qt::LeftButton);
    QTest::mouseClick(child<SymbolButton>(p.row(0), u"remove"_s), Qt::LeftButton);
    QCOMPARE(names(p.stored()), QStringList{u"Bo"_s});
    QCOMPARE(p.tab().row(ann), nullptr);
    // The edited id still names Ann after her removal, though she no longer has a row.
    QCOMPARE(p.tab().editingId(), std::optional(ann));
    // p.row(0) is now Bo's row, which shows its name and not a rename field.
    QVERIFY(!child<QLineEdit>(p.row(0), u"renameField"_s)->isVisible());
    QVERIFY(child<PlainLabel>(p.row(0), u"name"_s)->isVisible());
}

void TestDetailTabs::participantsEmptyState()
{
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    ParticipantsPane p({});
    QVERIFY(p.tab().isShowingEmptyState());
    QCOMPARE(child<EmptyStateView>(p.tab())->title(), u"Keine Teilnehmer"_s);
    QCOMPARE(child<EmptyStateView>(p.tab())->hint(),
             u"Füge Teilnehmer manuell hinzu oder lasse sie von der KI erkennen."_s);
    // The add field's placeholder follows the language too.
    QCOMPARE(p.tab().addField()->placeholderText(), u"Teilnehmer hinzufügen..."_s);
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    // Switching the language updates the placeholder of the tab already built.
    QCOMPARE(p.tab().addField()->placeholderText(), u"Add participant..."_s);

    // An empty name shows the circle alone.
    p.type(u"x"_s);
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    // An empty name set through the view model, not through the tab.
    p.pane.viewModel->updateParticipant(p.pane.stored(0), p.stored().first().id, QString());
    QCOMPARE(child<PlainLabel>(p.row(0), u"name"_s)->text(), QString());
    QCOMPARE(ParticipantsTabView::avatarInitial(p.stored().first().name), QString());
}

void TestDetailTabs::typedTextGoesWithATabSwitchButNotWithTheRecording()
{
    // Both recordings use a file name with no audio written.
    const Recording first{.title = u"first"_s, .audioFileName = u"m.m4a"_s, .status = RecordingStatus::completed};
    const Recording second{.title = u"second"_s, .audioFileName = u"m.m4a"_s, .status = RecordingStatus::completed};
    DetailPane pane({first, second});
    // Selects the first recording by the value built here.
    pane.select(first);
    pane.view->show();
    pane.view->selectTab(RecordingDetailView::participantsTab);
    auto *tab = qobject_cast<ParticipantsTabView *>(pane.view->tabContent());
    // Text is typed but not added.
    QTest::keyClicks(tab->addField(), u"Zed"_s);

    // Another recording shown: the tab keeps its place and its text, and adds to the new one.
    pane.select(second);
    // The same tab widget stays after the recording changes.
    QCOMPARE(pane.view->tabContent(), tab);
    QCOMPARE(tab->addField()->text(), u"Zed"_s);
    QTest::keyClick(tab->addField(), Qt::Key_Return);
    for (const Recording &r : pane.viewModel->recordings())
        QCOMPARE(r.participants.size(), r.id == second.id ? 1 : 0);

    // Another tab and back: a fresh tab with an empty field.
    QTest::keyClicks(tab->addField(), u"Kim"_s);
    pane.view->selectTab(RecordingDetailView::summaryTab);
    pane.view->selectTab(RecordingDetailView::participantsTab);
    // After switching tabs and back the participants tab is a new widget, so it is fetched again.
    tab = qobject_cast<ParticipantsTabView *>(pane.view->tabContent());
    QCOMPARE(tab->addField()->text(), QString());
}

namespace {
// Many participants with names of several scripts, every third one detected.
QList<Participant> crowd(int count)
{
    // Seven given names in several scripts; the name cycles through them by index.
    const QStringList given{u"Ann"_s, u"Björn"_s, u"Çelik"_s, u"Дарья"_s, u"Ελένη"_s, u"美玲"_s, u"Oluwaseun"_s};
    QList<Participant> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(
            Participant{.name = u"%1 %2"_s.arg(given[i % given.size()]).arg(i), .isDetectedByAI = i % 3 == 0});
    return result;
}

// The list of the participants tab.
QAbstractScrollArea &listOf(const ParticipantsTabView &tab)
{
    // The first scroll area below the tab, taken as its list.
    return *tab.findChild<QAbstractScrollArea *>();
}

// The row is in the list's view, whole.
bool inView(const QAbstractScrollArea &list, const QWidget *row)
{
    // True only if the row exists, is visible and lies wholly inside the list's viewport.
    return row && row->isVisible()
        && list.viewport()->rect().contains(QRect(row->mapTo(list.viewport(), QPoint()), row->size()));
}
}

void TestDetailTabs::manyParticipantsMakeOnlyTheRowsInView()
{
    ParticipantsPane p(crowd(20000));
    // Waits until the window is on screen, so rows are laid out in the viewport.
    QVERIFY(QTest::qWaitForWindowExposed(p.pane.view.get()));
    const QAbstractScrollArea &list = listOf(p.tab());
    const QList<Participant> stored = p.stored();
    QCOMPARE(stored.size(), 20000);

    // The first names show at the top; only the rows in view are made.
    QVERIFY(inView(list, &p.row(0)));
    QCOMPARE(child<PlainLabel>(p.row(0), u"name"_s)->text(), stored[0].name);
    // Participant 0 is divisible by 3 and so detected; participant 1 is not.
    QVERIFY(child<PlainLabel>(p.row(0), u"detectedByAI"_s)->isVisible());
    QVERIFY(!child<PlainLabel>(p.row(1), u"detectedByAI"_s)->isVisible());
    // Each row has one edit button, so counting them counts the rows made.
    const auto made = [&] { return p.tab().findChildren<SymbolButton *>(u"edit"_s).size(); };
    QVERIFY2(made() < 60, qPrintable(QString::number(made())));
    // A participant far down has no row at all.
    QCOMPARE(p.tab().row(stored[1000].id), nullptr);

    // Scrolled to the end, the last row shows whole with its name and mark; the rows made are
    // reused, not added to.
    const qsizetype before = made();
    QScrollBar *bar = list.verticalScrollBar();
    // Scrolling to the end makes the last rows.
    bar->setValue(bar->maximum());
    QWidget *last = p.tab().row(stored.last().id);
    QVERIFY(inView(list, last));
    QCOMPARE(child<PlainLabel>(*last, u"name"_s)->text(), stored.last().name);
    // Index 19999 leaves remainder 1 when divided by 3, so its mark must be hidden; the check
    // compares with the stored flag.
    QCOMPARE(child<PlainLabel>(*last, u"detectedByAI"_s)->isVisible(), stored.last().isDetectedByAI);
    // Row 0's widget has gone to another participant, so it no longer has a row.
    QCOMPARE(p.tab().row(stored[0].id), nullptr);
    // Half way down: the row at the top of the view is the one that stands there.
    bar->setValue(bar->maximum() / 2);
    int shown = 0;
    for (const Participant &participant : stored) {
        QWidget *row = p.tab().row(participant.id);
        // Unlike inView, a row only partly in view also counts here.
        if (row && row->isVisible()
            && list.viewport()->rect().intersects(QRect(row->mapTo(list.viewport(), QPoint()), row->size()))) {
            QCOMPARE(child<PlainLabel>(*row, u"name"_s)->text(), participant.name);
            ++shown;
        }
    }
    QVERIFY(shown > 2);
    // Scrolling reused the rows already made rather than adding more.
    QCOMPARE(made(), before);
}

void TestDetailTabs::manyParticipantsAreRemovedAddedAndRenamed()
{
    ParticipantsPane p(crowd(20000));
    QVERIFY(QTest::qWaitForWindowActive(p.pane.view.get()));
    const QAbstractScrollArea &list = listOf(p.tab());
    QScrollBar *bar = list.verticalScrollBar();

    // The last one removed from the end of the list.
    bar->setValue(bar->maximum());
    const Participant last = p.stored().last();
    QTest::mouseClick(child<SymbolButton>(*p.tab().row(last.id), u"remove"_s), Qt::LeftButton);
    QCOMPARE(p.stored().size(), 19999);
    QCOMPARE(p.tab().row(last.id), nullptr);
    // The list is shorter now, so the end is scrolled to again.
    bar->setValue(bar->maximum());
    QVERIFY(inView(list, p.tab().row(p.stored().last().id)));

    // One added: it shows at the end.
    p.tab().addField()->setText(u"Zoë Quist"_s);
    QTest::keyClick(p.tab().addField(), Qt::Key_Return);
    QCOMPARE(p.stored().size(), 20000);
    QCOMPARE(p.stored().last().name, u"Zoë Quist"_s);
    bar->setValue(bar->maximum());
    QWidget *added = p.tab().row(p.stored().last().id);
    QVERIFY(inView(list, added));
    QCOMPARE(child<PlainLabel>(*added, u"name"_s)->text(), u"Zoë Quist"_s);

    // A rename at the top keeps what is typed while the list scrolls far away and back.
    bar->setValue(0);
    const QString first = p.stored().first().name;
    QTest::mouseClick(child<SymbolButton>(p.row(0), u"edit"_s), Qt::LeftButton);
    // " Jr." is appended to the name already in the field.
    QTest::keyClicks(child<QLineEdit>(p.row(0), u"renameField"_s), u" Jr."_s);
    bar->setValue(bar->maximum() / 2);
    bar->setValue(bar->maximum());
    // Far away and back: the row at the top may now be another widget, refilled from what was
    // typed.
    bar->setValue(0);
    // Fetched again since the field seen before may belong to a reused row.
    auto *field = child<QLineEdit>(p.row(0), u"renameField"_s);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), first + u" Jr."_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Return stores the typed text kept across the scrolling.
    QCOMPARE(p.stored().first().name, first + u" Jr."_s);
    QCOMPARE(child<PlainLabel>(p.row(0), u"name"_s)->text(), first + u" Jr."_s);
    QCOMPARE(p.stored().size(), 20000);
}

void TestDetailTabs::keysReachRowsOutOfView()
{
    // 2000 participants: far more than the rows made.
    ParticipantsPane p(crowd(2000));
    QVERIFY(QTest::qWaitForWindowActive(p.pane.view.get()));
    const QAbstractScrollArea &list = listOf(p.tab());
    const QList<Participant> stored = p.stored();
    const auto focused = [] { return QApplication::focusWidget(); };

    // The last row made: Tab from its remove button goes on to the next row, into view.
    qsizetype k = 0;
    // k ends on the last row made in an unbroken run from participant 0.
    while (p.tab().row(stored[k + 1].id))
        ++k;
    auto *remove = child<SymbolButton>(*p.tab().row(stored[k].id), u"remove"_s);
    remove->setFocus(Qt::TabFocusReason);
    // Tab from that row's remove button makes the next row and scrolls it into view.
    QTest::keyClick(remove, Qt::Key_Tab);
    QWidget *next = p.tab().row(stored[k + 1].id);
    QVERIFY(inView(list, next));
    // Within a row the edit button comes before the remove button.
    QCOMPARE(focused(), child<SymbolButton>(*next, u"edit"_s));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), child<SymbolButton>(*next, u"remove"_s));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    // Two Backtabs lead back to row k's remove button.
    QCOMPARE(focused(), child<SymbolButton>(*p.tab().row(stored[k].id), u"remove"_s));

    // Backtab from the add field reaches the last row, and Tab from it the field again.
    p.tab().addField()->setFocus(Qt::TabFocusReason);
    // Backtab from the add field goes to the remove button of the last participant, scrolled into
    // view.
    QTest::keyClick(p.tab().addField(), Qt::Key_Backtab);
    QWidget *last = p.tab().row(stored.last().id);
    QVERIFY(inView(list, last));
    QCOMPARE(focused(), child<SymbolButton>(*last, u"remove"_s));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), p.tab().addField());

    // Space on the focused edit button of a row far down opens its rename there.
    QTest::keyClick(p.tab().addField(), Qt::Key_Backtab);
    // Backtab again moves from the last row's remove button to its edit button.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), child<SymbolButton>(*last, u"edit"_s));
    QTest::keyClick(focused(), Qt::Key_Space);
    QCOMPARE(p.tab().editingId(), std::optional(stored.last().id));
    // Space opens the rename on that row and puts the focus into its field.
    QCOMPARE(focused(), child<QLineEdit>(*last, u"renameField"_s));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestDetailTabs)
#include "tst_detailtabs.moc"
