// The sidebar and its rows, driven through the real widgets on a real view model.
#include "AwaitTask.h"
#include "QueuedCalls.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "app/RecordingListModel.h"
#include "app/RecordingRow.h"
#include "app/SearchField.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/detail/DetailHeader.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;
using vantrell::test::titlesOf;

// Registers these types with Qt's meta-type system. QTest::addColumn and QFETCH need that before
// the _data functions below can carry them in their rows.
Q_DECLARE_METATYPE(RecordingStatus)
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(Ink)

namespace {
// Builds a stored-looking recording with a 65-second duration and an audio file named after the
// title. Only the given status, transcript length and summary change from call to call. For
// example, make("Retro", completed, 1, "agenda") has one segment at 0.0 reading "line" and the
// summary "agenda".
Recording make(const QString &title, RecordingStatus status = RecordingStatus::completed, int segments = 0,
               std::optional<QString> summary = std::nullopt)
{
    // Fields not named here keep Recording's own defaults. The helpers that store a list set the
    // date afterwards.
    Recording r{
        .title = title, .duration = 65, .audioFileName = title + u".m4a"_s, .status = status, .summary = summary};
    // Only the count of segments matters to the tables below. Zero segments means audio only,
    // which decides between the Transcribe and Summarize steps and between the row glyphs.
    for (int i = 0; i < segments; ++i)
        r.transcriptSegments.append(TranscriptSegment{.timestamp = double(i), .text = u"line"_s});
    return r;
}

// A view model that loads exactly these recordings, newest first as given.
std::shared_ptr<RecorderViewModel> viewModelWith(QList<Recording> recordings)
{
    // The first recording gets the current time and each next one a minute less. So three
    // recordings are dated now, now-60s and now-120s, and their stored order is newest first.
    QDateTime date = QDateTime::currentDateTime();
    for (Recording &r : recordings) {
        r.date = date;
        date = date.addSecs(-60);
    }
    // Stored before the view model exists, because a view model made by create() without a hold
    // already holds the stored list when it returns.
    StorageService::shared().saveRecordings(recordings);
    return RecorderViewModel::create();
}

// A separator becomes "---", so the tables can check the order of the entries and the place of the
// separator in one comparison.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? u"---"_s : action->text());
    return texts;
}

// Counts the Paint events of whatever it is installed on and adds up the regions they cover. It
// must outlive its installation, so each user removes it before it goes out of scope.
class PaintCounter : public QObject
{
public:
    int count = 0;
    // Everything painted while counting.
    QRegion painted;

protected:
    // Returning false lets every event, paints included, go on to the widget. Counting never stops
    // the widget from painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

// What the running-recording pulse does until it would have shown a few frames: a timer of the
// test's own, due after the pulse's next frames, and then the repaints those frames would have
// asked for. Hidden, nothing paints: the pulse's own timeouts say whether it ran.
struct PulseSeen
{
    int paints = -1; // -1: the test's own timer did not come
    // The pulse timer's timeouts seen while watching. This counts even while hidden, when no paint
    // can come.
    int frames = 0;
};

// Finds the sidebar's child timer named "pulseFrames" and counts its timeouts and the viewport's
// paints over a span of the test's own. Q_ASSERT only checks this in debug builds.
PulseSeen watchPulse(SidebarView &sidebar)
{
    QWidget *viewport = sidebar.listView()->viewport();
    auto *pulse = sidebar.findChild<QTimer *>(u"pulseFrames"_s);
    Q_ASSERT(pulse);
    // The counter is a local object, so it is removed from the viewport again before this function
    // returns.
    PaintCounter counter;
    viewport->installEventFilter(&counter);
    QSignalSpy frames(pulse, &QTimer::timeout);
    bool due = false;
    // Waits three frame intervals of the pulse. Multiplying before dividing keeps the integer
    // result close: a cycle of, say, 1200 ms in 12 frames gives 3*1200/12 = 300 ms.
    QTimer::singleShot(3 * SidebarView::pulseMs / SidebarView::pulseFrames, qApp, [&due] { due = true; });
    // Waits up to 30 seconds for the single shot, then lets the repaints that the frames posted
    // run so they are counted. Because of &&, posted events run only when the single shot came,
    // and both results must be true for the paints to count.
    const bool reached = QTest::qWaitFor([&due] { return due; }, 30000) && vantrell::test::runPostedEvents();
    viewport->removeEventFilter(&counter);
    // The spy's size is the number of timeouts. Paints become -1 whenever the span was not
    // reached.
    return {reached ? counter.count : -1, int(frames.size())};
}

// Whether the widget goes on painting by itself: `count` paints come, however slowly. What they
// painted goes to `painted`.
bool keepsPainting(QWidget *widget, int count, QRegion *painted = nullptr)
{
    // A local counter again, so it is removed before returning, whether the count was reached or
    // the 10 second wait ran out.
    PaintCounter counter;
    widget->installEventFilter(&counter);
    const bool done = QTest::qWaitFor([&] { return counter.count >= count; }, 10000);
    widget->removeEventFilter(&counter);
    // The painted region is copied out only when the caller asked for it, even if fewer paints
    // came than wanted.
    if (painted)
        *painted = counter.painted;
    return done;
}

// A long library, as stored, and a view model that has not read it yet: it reads it when told.
std::shared_ptr<RecorderViewModel> heldViewModelWithManyRecordings()
{
    // Titles are "Meeting 0" to "Meeting 999", with i=0 the newest and each next one a minute
    // older. The searches below rely on this order.
    QList<Recording> list;
    QDateTime date = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        list << make(u"Meeting %1"_s.arg(i));
        list.last().date = date.addSecs(-60 * i);
    }
    StorageService::shared().saveRecordings(list);
    // Held: the view model does not read the stored list until loadRecordingsInBackground is
    // called. That leaves the sidebar to be shown while nothing is loaded.
    return RecorderViewModel::create(RecorderViewModel::InitialLoad::held);
}

// A long library with a summary in each entry, so it is read in the background, newest first.
QList<Recording> listReadInTheBackground()
{
    QList<Recording> list;
    const QDateTime date = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        // Each entry carries a 1200-character summary of 's'. The list is not stored here: callers
        // store it, after changing it if they need to, as the duplicate-id test does.
        list << make(u"Meeting %1"_s.arg(i), RecordingStatus::completed, 0, QString(1200, u's'));
        list.last().date = date.addSecs(-60 * i);
    }
    return list;
}

// Shows the sidebar of a view model that holds its list back, once it shows the list's first
// twelve rows.
bool showsTheHead(SidebarView &sidebar)
{
    // Sized to the column's ideal width and 700 high, so the head rows fit the list.
    sidebar.resize(SidebarView::idealColumnWidth, 700);
    sidebar.show();
    // The twelve rows match the 12 that the callers pass to create() with a held load. The &&
    // skips the wait when the window never showed.
    return QTest::qWaitForWindowExposed(&sidebar)
        && QTest::qWaitFor([&sidebar] { return sidebar.listModel()->rowCount() == 12; }, 30000);
}

// The sidebar once what it was told to do has been laid out and painted: posted layouts and
// repaints run one after the other, each possibly posting the next.
void settle()
{
    // Four rounds: pending layout requests are sent first so that sizes are final before
    // processEvents paints. Each round may post the next layout or repaint, which the following
    // round runs.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// What the window shows on the screen, from its backing store: parts that were not painted
// again keep what they had.
QImage onScreen(QWidget &window)
{
    // Grabs from the window's own screen and converts to RGB32. Two grabs then compare pixel by
    // pixel in the same format, whatever the screen's native one is.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QPoint rowCentre(SidebarView &sidebar, int row)
{
    // The centre of the row's visual rectangle, in viewport coordinates, as the mouse helpers
    // below expect.
    return sidebar.listView()->visualRect(sidebar.listModel()->index(row)).center();
}

// Imitates a right click on a row. QTest's press and release alone send no QContextMenuEvent, so
// one is sent in between, with the viewport position and its global equivalent.
void rightClick(SidebarView &sidebar, int row)
{
    QWidget *viewport = sidebar.listView()->viewport();
    const QPoint at = rowCentre(sidebar, row);
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    // A Mouse-reason event, so the view treats it as coming from the pointer and not from the
    // keyboard.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}
}

class TestSidebar : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a reset environment and the light theme. Tests below change the
    // language, the theme and the stored list.
    void init()
    {
        TestEnvironment::reset();
        Theme::apply(Appearance::light);
    }

    // QtTest runs each test that has a _data function once for every row added there, fetching the
    // row's columns with QFETCH.
    void filterLooksAtTitlesOnly_data();
    void filterLooksAtTitlesOnly();
    void searchFieldFiltersTheListAndClears();
    void rowsRepaintOnlyWhenTheyChange();
    void emptyState_data();
    void emptyState();
    void layoutStaysWhileTheListIsRead();
    void nothingStaleIsLeftWhenTheListArrives();
    void headOfALongListShowsAndWaitsForTheList();
    void rowChosenWhileTheListIsReadStaysChosen_data();
    void rowChosenWhileTheListIsReadStaysChosen();
    void menuEntries_data();
    void menuEntries();
    void menuAndHeaderOfferTheSameSteps_data();
    void menuAndHeaderOfferTheSameSteps();
    void rightClickOpensTheMenuWithoutSelecting();
    void deleteEntryIsRed_data();
    void deleteEntryIsRed();
    void menuActsOnItsOwnRecording();
    void clickSelectsAndTheButtonReturnsToTheRecordScreen();
    void selectionFollowsTheIdNotTheValue();
    void searchShowsItsFirstResults_data();
    void searchShowsItsFirstResults();
    void hoverMarksOneRowUntilThePointerLeaves();
    void waveformAnimatesOnlyWhileShownAndRecording();
    void buttonRepaintsOnlyItsClock();

    // Pure checks of the row's glyph and background choices, made without showing any widget.
    void rowGlyph_data();
    void rowGlyph();
    void rowBackground_data();
    void rowBackground();
};

// Five titles, with "weekly meeting" both first and last. The expected lists show that the filter
// keeps order and duplicates and matches case-insensitively inside a title.
void TestSidebar::filterLooksAtTitlesOnly_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty lists all in order")
        << QString()
        << QStringList{u"weekly meeting"_s, u"Budget"_s, u"MeetingNotes"_s, u"Retro"_s, u"weekly meeting"_s};
    // "MEETING" finds "weekly meeting" and "MeetingNotes" but not "Budget" or "Retro".
    QTest::newRow("capitals find small letters")
        << u"MEETING"_s << QStringList{u"weekly meeting"_s, u"MeetingNotes"_s, u"weekly meeting"_s};
    QTest::newRow("first letters") << u"meet"_s
                                   << QStringList{u"weekly meeting"_s, u"MeetingNotes"_s, u"weekly meeting"_s};
    // A single space matches only "weekly meeting", the one title that contains a blank.
    QTest::newRow("a blank is text") << u" "_s << QStringList{u"weekly meeting"_s, u"weekly meeting"_s};
    QTest::newRow("two blanks") << u"  "_s << QStringList{};
    QTest::newRow("not the transcript or summary") << u"agenda"_s << QStringList{};
    // " budget" keeps its leading space, and no title has a blank before "budget", so nothing
    // matches.
    QTest::newRow("not trimmed") << u" budget"_s << QStringList{};
}

void TestSidebar::filterLooksAtTitlesOnly()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    // "agenda" sits in both the summary and the one transcript segment of a recording titled
    // "Retro". The "agenda" row expects nothing, which shows that only titles are searched.
    Recording withAgenda = make(u"Retro"_s, RecordingStatus::completed, 1, u"agenda"_s);
    withAgenda.transcriptSegments.first().text = u"the agenda"_s;
    const QList<Recording> all{make(u"weekly meeting"_s), make(u"Budget"_s), make(u"MeetingNotes"_s), withAgenda,
                               make(u"weekly meeting"_s)};
    // filteredRecordings is called as a static function on a plain list, with no sidebar built.
    QCOMPARE(titlesOf(SidebarView::filteredRecordings(all, search)), expected);
}

void TestSidebar::searchFieldFiltersTheListAndClears()
{
    const auto vm = viewModelWith({make(u"Weekly Meeting"_s), make(u"Budget"_s)});
    SidebarView sidebar(*vm);
    sidebar.show();
    SearchField *field = sidebar.searchField();
    // With nothing typed, the clear button is hidden.
    QVERIFY(field->clearButton()->isHidden());

    // The list model follows each keystroke synchronously: the comparison right after typing needs
    // no wait.
    QTest::keyClicks(field->lineEdit(), u"bud"_s);
    QCOMPARE(titlesOf(sidebar.listModel()->recordings()), QStringList{u"Budget"_s});
    QVERIFY(field->clearButton()->isVisible());

    // Deleting the characters removes the clear button too.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QVERIFY(field->clearButton()->isHidden());
    QCOMPARE(sidebar.listModel()->rowCount(), 2);

    // Capitals again: "MEE" finds "Weekly Meeting" only.
    QTest::keyClicks(field->lineEdit(), u"MEE"_s);
    QCOMPARE(titlesOf(sidebar.listModel()->recordings()), QStringList{u"Weekly Meeting"_s});
    // Clicking the clear button empties the sidebar's search text too, not only the line edit, and
    // the full list of two returns.
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    QCOMPARE(sidebar.searchText(), QString());
    QVERIFY(field->clearButton()->isHidden());
    QCOMPARE(sidebar.listModel()->rowCount(), 2);
}

void TestSidebar::rowsRepaintOnlyWhenTheyChange()
{
    const auto vm = viewModelWith({make(u"Weekly Meeting"_s), make(u"Budget Meeting"_s), make(u"Design"_s)});
    SidebarView sidebar(*vm);
    sidebar.show();
    RecordingListModel *model = sidebar.listModel();
    // Spies on resets and row changes, so each step below can be checked for how much of the list
    // it repainted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    // "m" matches both titles containing "Meeting" but not "Design". The narrowing is one model
    // reset.
    sidebar.setSearchText(u"m"_s);
    QCOMPARE(titlesOf(model->recordings()), (QStringList{u"Weekly Meeting"_s, u"Budget Meeting"_s}));
    QCOMPARE(resets.count(), 1);
    // Typing on while the same rows match changes nothing.
    for (const QString &text : {u"me"_s, u"mee"_s, u"meeting"_s})
        sidebar.setSearchText(text);
    // The three longer texts still match the same two rows, so no reset and no dataChanged follow.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 0);

    // An edit repaints its own row; one the rows do not show repaints none.
    vm->renameRecording(vm->recordings().at(1), u"Budget Meeting 2"_s);
    QCOMPARE(changes.count(), 1);
    // The signal's top-left and bottom-right indexes are both row 1, so exactly that one row is
    // marked changed.
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changes.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(model->recordingAt(1).title, u"Budget Meeting 2"_s);
    // Entry 0, "Weekly Meeting", gets a participant, which the row does not show. The change count
    // stays at one.
    vm->addParticipant(vm->recordings().at(0), u"Ann"_s);
    QCOMPARE(changes.count(), 1);
    // The row still hands out the whole current recording.
    QCOMPARE(model->recordingAt(0).participants.size(), 1);
    QCOMPARE(resets.count(), 1);
}

// Each row gives the number of stored recordings, the search text, whether German is on, and the
// expected notice texts. When nothing is expected, the list view shows instead.
void TestSidebar::emptyState_data()
{
    QTest::addColumn<int>("recordings");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("german");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("nothing recorded") << 0 << QString() << false << true << u"No Recordings Yet"_s
                                      << u"Start your first recording"_s;
    QTest::newRow("nothing recorded, de")
        << 0 << QString() << true << true << u"Noch keine Aufnahmen"_s << u"Starte deine erste Aufnahme"_s;
    // A search text takes precedence: with nothing recorded at all, the notice still says there
    // are no results, without a hint.
    QTest::newRow("nothing recorded, searching") << 0 << u"x"_s << false << true << u"No Results"_s << QString();
    QTest::newRow("no match") << 2 << u"zzz"_s << false << true << u"No Results"_s << QString();
    QTest::newRow("no match, de") << 2 << u"zzz"_s << true << true << u"Keine Ergebnisse"_s << QString();
    // The stored titles "Meeting0" and "Meeting1" hold no blank, so a single space empties the
    // list.
    QTest::newRow("blank matches nothing") << 2 << u" "_s << false << true << u"No Results"_s << QString();
    QTest::newRow("listed") << 2 << QString() << false << false << QString() << QString();
}

void TestSidebar::emptyState()
{
    QFETCH(int, recordings);
    QFETCH(QString, search);
    QFETCH(bool, german);
    QFETCH(bool, empty);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    // The language is set before the sidebar is built, so its texts are read in that language.
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
    QList<Recording> list;
    for (int i = 0; i < recordings; ++i)
        list << make(u"Meeting%1"_s.arg(i));
    const auto vm = viewModelWith(list);
    SidebarView sidebar(*vm);
    // The search is set before showing, so the first layout already reflects it.
    sidebar.setSearchText(search);
    sidebar.resize(SidebarView::idealColumnWidth, 700);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QCOMPARE(sidebar.emptyState()->isVisible(), empty);
    QCOMPARE(sidebar.listView()->isVisible(), !empty);
    if (empty) {
        QCOMPARE(sidebar.emptyState()->title(), title);
        QCOMPARE(sidebar.emptyState()->hint(), subtitle);
        // The notice takes the column's width: its texts stay on one line each, 16 below the
        // 80-point badge.
        QVERIFY(sidebar.emptyState()->width() >= SidebarView::idealColumnWidth - 24);
        for (const char *name : {"emptyTitle", "emptyHint"}) {
            auto *text = sidebar.emptyState()->findChild<QLabel *>(QLatin1String(name));
            // Only labels that show are measured. The no-results rows expect an empty hint.
            if (text->isVisible())
                QVERIFY(text->height() < 2 * text->fontMetrics().height());
        }
        // 96: the title starts 16 below the 80-point badge, measured from the notice's top.
        QCOMPARE(sidebar.emptyState()->findChild<QLabel *>(u"emptyTitle"_s)->y(), 80 + 16);
    }
}

// While a long list is read the sidebar looks as it will with the list: the button and the search
// field at the top, where they stay when the list arrives.
void TestSidebar::layoutStaysWhileTheListIsRead()
{
    // Nothing is read yet, so the sidebar is laid out and painted in its loading state.
    const auto vm = heldViewModelWithManyRecordings();
    SidebarView sidebar(*vm);
    sidebar.resize(SidebarView::idealColumnWidth, 700);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    settle();
    // Loading, with no recordings, must not look like an empty library: the "No Recordings Yet"
    // notice stays hidden.
    QVERIFY(vm->isLoading());
    QVERIFY(!sidebar.emptyState()->isVisible());
    // Geometries are taken before the read and compared after it, to prove that nothing at the top
    // moves.
    const QRect button = sidebar.recordButton()->geometry();
    const QRect search = sidebar.searchField()->geometry();
    QVERIFY2(button.top() < 100, qPrintable(u"the button starts at %1"_s.arg(button.top())));
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the sidebar while it reads, in both looks.
    const QString shots = qEnvironmentVariable("VANTRELL_SHOT_DIR");
    for (Appearance look : {Appearance::light, Appearance::dark}) {
        // Without the environment variable the loop ends at once and no image is written.
        if (shots.isEmpty())
            break;
        Theme::apply(look);
        QVERIFY(sidebar.grab().save(QDir(shots).filePath(look == Appearance::dark ? u"sidebar-reading-dark.png"_s
                                                                                  : u"sidebar-reading-light.png"_s)));
    }
    // Back to light, the theme init set, before the list is read.
    Theme::apply(Appearance::light);

    vm->loadRecordingsInBackground();
    // Waits up to 30 seconds for the 1000 entries to be read.
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 30000);
    settle();
    QCOMPARE(sidebar.listModel()->rowCount(), 1000);
    QCOMPARE(sidebar.recordButton()->geometry(), button);
    QCOMPARE(sidebar.searchField()->geometry(), search);
    if (!shots.isEmpty())
        QVERIFY(sidebar.grab().save(QDir(shots).filePath(u"sidebar-read-light.png"_s)));
}

// Once the list has arrived, the sidebar shows what a sidebar opened with that list shows:
// nothing painted before it (a shadow where the button once was) is left behind.
void TestSidebar::nothingStaleIsLeftWhenTheListArrives()
{
    // Shown, then read, exactly as in the test above. The state to judge is what remains on screen
    // after the read.
    const auto vm = heldViewModelWithManyRecordings();
    SidebarView sidebar(*vm);
    sidebar.resize(SidebarView::idealColumnWidth, 700);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    settle();
    vm->loadRecordingsInBackground();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 30000);
    settle();
    const QImage after = onScreen(sidebar);

    // Not held, so this view model reads the same 1000 stored entries at once, as the size check
    // shows. Its sidebar is the reference picture.
    const auto fresh = RecorderViewModel::create();
    QCOMPARE(fresh->recordings().size(), 1000);
    SidebarView reference(*fresh);
    // The same size as the first sidebar, so the two grabs have equal dimensions and pixels can be
    // compared at the same coordinates.
    reference.resize(sidebar.size());
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    settle();
    const QImage expected = onScreen(reference);
    QCOMPARE(after.size(), expected.size());
    QRect differs;
    // Every differing pixel grows one bounding rectangle. The failure message reports that box,
    // not each pixel.
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) != expected.pixel(x, y))
                differs |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(differs.isNull(),
             qPrintable(u"stale pixels in %1,%2 %3x%4"_s.arg(differs.x())
                            .arg(differs.y())
                            .arg(differs.width())
                            .arg(differs.height())));
}

// A long list's first rows show while the rest is read. They are only shown: nothing done to
// them before the whole list holds them is lost, and nothing the list still needs goes.
void TestSidebar::headOfALongListShowsAndWaitsForTheList()
{
    const QList<Recording> list = listReadInTheBackground();
    // The check requires saveRecordings to report nothing back for a successful save.
    QVERIFY(!StorageService::shared().saveRecordings(list));
    // The stored audio path of the third entry. A few bytes are written there so that its
    // existence can show whether a delete reached the disk.
    const QString audio = *vantrell::test::storedAudioFile(list.at(2));
    {
        QFile file(audio);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("aac");
    }

    // Held, with a head of 12 rows: the sidebar can show the first 12 entries before the full read
    // is asked for.
    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::held, 12);
    SidebarView sidebar(*vm);
    // Held, so the head stays until the whole read is asked for.
    QVERIFY(showsTheHead(sidebar));
    // The head shows the stored entries in stored order.
    for (int row = 0; row < 12; ++row)
        QCOMPARE(sidebar.listModel()->recordingAt(row).title, list.at(row).title);
    QVERIFY(vm->isLoading());
    // The head lives in the list model only: the view model's own list is still empty.
    QVERIFY(vm->recordings().isEmpty());

    // Right-clicking a head row opens no menu.
    rightClick(sidebar, 1);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Clicking row 3 selects nothing in the view model yet. The end of the test shows the click is
    // kept for later.
    QTest::mouseClick(sidebar.listView()->viewport(), Qt::LeftButton, {}, rowCentre(sidebar, 3));
    QVERIFY(!vm->selectedRecording());
    // Deleting a head row's recording while the list is read leaves its audio file on disk.
    vm->deleteRecording(sidebar.listModel()->recordingAt(2));
    QVERIFY(QFile::exists(audio));

    vm->loadRecordingsInBackground();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 30000);
    QCOMPARE(vm->recordings().size(), 1000);
    QCOMPARE(sidebar.listModel()->rowCount(), 1000);
    // The row clicked meanwhile is selected once the list holds it.
    QVERIFY(vm->selectedRecording());
    QCOMPARE(vm->selectedRecording()->id, list.at(3).id);
    // The entry at index 2 is still there after the full read, so the earlier delete did not
    // remove it.
    QCOMPARE(vm->recordings().at(2).id, list.at(2).id);
    QVERIFY(QFile::exists(audio));
    // Waits for pending writes, so the stored list is checked after any save the read or the
    // delete may have started.
    StorageService::shared().waitForSaves();
    QCOMPARE(vantrell::test::storedRecordings().size(), 1000);
}

// A row of the head chosen while the list is read is marked at once, the keys go on from it, and
// it is the selection once the list is there, also where its entry repeats another's id (a copied
// entry gets an id of its own, the same at every read); the keys then go on from it too.
void TestSidebar::rowChosenWhileTheListIsReadStaysChosen_data()
{
    // The row of the head to click. Row 3 is given row 2's id below.
    QTest::addColumn<int>("row");
    QTest::newRow("an entry with an id of its own") << 1;
    QTest::newRow("an entry that repeats an id") << 3;
}

void TestSidebar::rowChosenWhileTheListIsReadStaysChosen()
{
    QFETCH(int, row);
    QList<Recording> list = listReadInTheBackground();
    // Entries 2 and 3 now share one id in storage.
    list[3].id = list[2].id;
    QVERIFY(!StorageService::shared().saveRecordings(list));

    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::held, 12);
    SidebarView sidebar(*vm);
    QVERIFY(showsTheHead(sidebar));
    // Collects the rows the list model marks as selected. A single-entry list means exactly one
    // row is marked.
    const auto marked = [&sidebar] {
        QList<int> rows;
        for (int r = 0; r < sidebar.listModel()->rowCount(); ++r) {
            if (sidebar.listModel()->isSelected(r))
                rows << r;
        }
        return rows;
    };
    // The click marks the row at once in the list model, while the view model still has no
    // selection.
    QTest::mouseClick(sidebar.listView()->viewport(), Qt::LeftButton, {}, rowCentre(sidebar, row));
    QCOMPARE(marked(), QList<int>{row});
    QVERIFY(!vm->selectedRecording());
    // Down and Up move the mark within the head, one row each way.
    QTest::keyClick(sidebar.listView(), Qt::Key_Down);
    QCOMPARE(marked(), QList<int>{row + 1});
    QTest::keyClick(sidebar.listView(), Qt::Key_Up);
    QCOMPARE(marked(), QList<int>{row});
    // Taken from the list model. For row 3 this is the id the head hands out for the duplicate,
    // which the full read must give again for the checks that follow to pass.
    const QUuid chosen = sidebar.listModel()->recordingAt(row).id;

    vm->loadRecordingsInBackground();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 30000);
    QCOMPARE(sidebar.listModel()->rowCount(), 1000);
    // After the read, the click made during loading has become the view model's selection, with
    // the title of the stored entry at that row.
    QVERIFY(vm->selectedRecording());
    QCOMPARE(vm->selectedRecording()->id, chosen);
    QCOMPARE(vm->selectedRecording()->title, list.at(row).title);
    QCOMPARE(marked(), QList<int>{row});
    // One Down now moves the real selection to the next stored entry, and the mark follows it.
    QTest::keyClick(sidebar.listView(), Qt::Key_Down);
    QVERIFY(vm->selectedRecording());
    QCOMPARE(vm->selectedRecording()->title, list.at(row + 1).title);
    QCOMPARE(marked(), QList<int>{row + 1});
}

// Each row gives a recording's state and the menu entries in order. Only completed recordings
// offer a step. Transcribe is offered with no segments; Summarize with segments and no summary.
void TestSidebar::menuEntries_data()
{
    QTest::addColumn<RecordingStatus>("status");
    QTest::addColumn<int>("segments");
    QTest::addColumn<std::optional<QString>>("summary");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QStringList>("entries");
    // Export and Delete with the separator between them is the whole menu whenever no step
    // applies.
    const QStringList plain{u"Export"_s, u"---"_s, u"Delete"_s};
    const std::optional<QString> none;
    QTest::newRow("recording") << RecordingStatus::recording << 0 << none << false << plain;
    QTest::newRow("transcribing") << RecordingStatus::transcribing << 0 << none << false << plain;
    QTest::newRow("summarizing") << RecordingStatus::summarizing << 2 << none << false << plain;
    QTest::newRow("failed without transcript") << RecordingStatus::failed << 0 << none << false << plain;
    QTest::newRow("completed, audio only") << RecordingStatus::completed << 0 << none << false
                                           << QStringList{u"Export"_s, u"Transcribe"_s, u"---"_s, u"Delete"_s};
    QTest::newRow("completed, audio only, de")
        << RecordingStatus::completed << 0 << none << true
        << QStringList{u"Exportieren"_s, u"Transkribieren"_s, u"---"_s, u"Löschen"_s};
    QTest::newRow("completed, transcribed") << RecordingStatus::completed << 2 << none << false
                                            << QStringList{u"Export"_s, u"Summarize"_s, u"---"_s, u"Delete"_s};
    QTest::newRow("completed, transcribed, de")
        << RecordingStatus::completed << 2 << none << true
        << QStringList{u"Exportieren"_s, u"Zusammenfassen"_s, u"---"_s, u"Löschen"_s};
    QTest::newRow("completed, summarized")
        << RecordingStatus::completed << 2 << std::optional(u"S"_s) << false << plain;
    // A summary that is present but empty still counts as summarized, so Summarize is not offered.
    QTest::newRow("completed, empty summary counts")
        << RecordingStatus::completed << 2 << std::optional(QString()) << false << plain;
    // A summary alone does not hide Transcribe when there are no segments.
    QTest::newRow("summary without transcript") << RecordingStatus::completed << 0 << std::optional(u"S"_s) << false
                                                << QStringList{u"Export"_s, u"Transcribe"_s, u"---"_s, u"Delete"_s};
}

void TestSidebar::menuEntries()
{
    QFETCH(RecordingStatus, status);
    QFETCH(int, segments);
    QFETCH(std::optional<QString>, summary);
    QFETCH(bool, german);
    QFETCH(QStringList, entries);
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
    // The view model holds nothing. The menu is made for a recording that is not in the list, so
    // only the recording passed in decides the entries.
    const auto vm = viewModelWith({});
    SidebarView sidebar(*vm);
    // The title holds markup and an ampersand, and no expected entry contains any of it.
    QMenu *menu = sidebar.makeContextMenu(make(u"<b>Title & Co</b>"_s, status, segments, summary));
    QCOMPARE(menuTexts(menu), entries);
    // The test deletes the menu it asked for.
    delete menu;
}

void TestSidebar::menuAndHeaderOfferTheSameSteps_data()
{
    // The recordings: 0 audio only, 1 transcribed, 2 summarized, 3 failed, 4 audio only as well,
    // the one whose step runs where another's is looked at. Each step runs for real and fails in
    // the end, without the network: the audio files are missing, and the summaries are asked of
    // recordings without a transcript.
    QTest::addColumn<int>("busy");
    // Whether the busy recording is summarized rather than transcribed.
    QTest::addColumn<bool>("summarizing");
    // The index of the recording whose menu and header are compared.
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("steps");
    const QStringList none;
    // busy -1: no step runs, and the offered steps follow from the recording's own content.
    QTest::newRow("idle, audio only") << -1 << false << 0 << QStringList{u"Transcribe"_s};
    QTest::newRow("idle, transcribed") << -1 << false << 1 << QStringList{u"Summarize"_s};
    QTest::newRow("idle, summarized") << -1 << false << 2 << none;
    QTest::newRow("idle, failed") << -1 << false << 3 << none;
    // A running step on the recording shown offers no step at all.
    QTest::newRow("transcribing") << 0 << false << 0 << none;
    QTest::newRow("summarizing") << 0 << true << 0 << none;
    // Index 4 is busy: a step running on another recording also removes every step offered for the
    // one shown.
    QTest::newRow("another transcribing, audio only") << 4 << false << 0 << none;
    QTest::newRow("another transcribing, transcribed") << 4 << false << 1 << none;
    QTest::newRow("another summarizing, audio only") << 4 << true << 0 << none;
    QTest::newRow("another summarizing, transcribed") << 4 << true << 1 << none;
}

void TestSidebar::menuAndHeaderOfferTheSameSteps()
{
    QFETCH(int, busy);
    QFETCH(bool, summarizing);
    QFETCH(int, shown);
    QFETCH(QStringList, steps);
    // An explicit transcription language, so starting a transcription does not depend on what
    // reset left in the settings.
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    const auto vm = viewModelWith({make(u"audio"_s), make(u"transcribed"_s, RecordingStatus::completed, 2),
                                   make(u"summarized"_s, RecordingStatus::completed, 2, u"S"_s),
                                   make(u"failed"_s, RecordingStatus::failed), make(u"other"_s)});
    SidebarView sidebar(*vm);
    // The steps each screen offers for the list's copy of the recording, as they stand now.
    const auto offered = [&] {
        // A copy of the entry as it stands at this moment, so the header and menu are built from
        // the same state.
        const Recording recording = vm->recordings().at(shown);
        QStringList menu;
        QMenu *contextMenu = sidebar.makeContextMenu(recording);
        for (const QString &text : menuTexts(contextMenu)) {
            if (text == u"Transcribe"_s || text == u"Summarize"_s)
                menu << text;
        }
        delete contextMenu;
        QStringList buttons;
        // A header built for the same recording. Its buttons named "transcribe" and "summarize"
        // count as offered only if they would be visible within the header, which is never shown.
        DetailHeader header(recording, *vm);
        for (const QString &name : {u"transcribe"_s, u"summarize"_s}) {
            const auto *button = header.findChild<QAbstractButton *>(name);
            if (button->isVisibleTo(&header))
                buttons << button->text();
        }
        return std::pair(menu, buttons);
    };
    // With nothing running, menu and header must already agree with the row's steps.
    if (busy < 0) {
        const auto [menu, buttons] = offered();
        QCOMPARE(menu, steps);
        QCOMPARE(buttons, steps);
        return;
    }

    // Looked at while the step runs: once it has marked its recording.
    const RecordingStatus running = summarizing ? RecordingStatus::summarizing : RecordingStatus::transcribing;
    std::optional<std::pair<QStringList, QStringList>> whileRunning;
    QObject watch;
    // Taken at the first change that shows the busy recording in its running status. The QObject
    // watch ends the connection when this function returns.
    connect(vm.get(), &RecorderViewModel::recordingsChanged, &watch, [&] {
        if (!whileRunning && vm->recordings().at(busy).status == running)
            whileRunning = offered();
    });
    // A copy of the busy entry, taken before the step changes it.
    const Recording target = vm->recordings().at(busy);
    // Waits for the whole step to end. It always fails in the end, as the table's comment says,
    // but the snapshot was taken while it ran.
    vantrell::test::await(summarizing ? vm->summarizeRecording(target) : vm->transcribeRecording(target));
    // The running status must have been seen at least once; otherwise nothing was compared.
    QVERIFY(whileRunning);
    QCOMPARE(whileRunning->first, steps);
    QCOMPARE(whileRunning->second, steps);
}

void TestSidebar::rightClickOpensTheMenuWithoutSelecting()
{
    const auto vm = viewModelWith({make(u"First"_s), make(u"Second"_s)});
    SidebarView sidebar(*vm);
    // A fixed size, so both rows lie inside the viewport where rowCentre points.
    sidebar.resize(300, 600);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));

    // Row 1 is "Second", a completed recording with audio only, so its menu offers Transcribe.
    rightClick(sidebar, 1);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu), (QStringList{u"Export"_s, u"Transcribe"_s, u"---"_s, u"Delete"_s}));
    // Neither opening nor closing the menu changes the selection.
    QVERIFY(!vm->selectedRecording());
    menu->close();
    QVERIFY(!vm->selectedRecording());
}

void TestSidebar::deleteEntryIsRed_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

void TestSidebar::deleteEntryIsRed()
{
    QFETCH(Appearance, appearance);
    // The theme is applied before the sidebar and menu are built, so the menu is painted in that
    // look.
    Theme::apply(appearance);
    const auto vm = viewModelWith({make(u"First"_s)});
    SidebarView sidebar(*vm);
    sidebar.resize(300, 600);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    rightClick(sidebar, 0);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // A grab of the menu's own pixels, in menu coordinates, which actionGeometry also uses.
    const QImage image = menu->grab().toImage();
    // Red pixels of an entry's text, right of the symbol column (the symbol itself may be red).
    const auto redInText = [&](const QString &text) {
        const auto actions = menu->actions();
        // Finds the menu entry by its visible text.
        const auto action =
            std::find_if(actions.cbegin(), actions.cend(), [&](QAction *a) { return a->text() == text; });
        const QRect row = menu->actionGeometry(*action);
        int red = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left() + 28; x <= row.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as red when red is above 150 and green and blue are each below
                // 120. Such a pixel adds 1.
                red += c.red() > 150 && c.green() < 120 && c.blue() < 120;
            }
        return red;
    };
    // More than 10 red text pixels for Delete and none for Export, in both looks.
    QVERIFY(redInText(u"Delete"_s) > 10);
    QCOMPARE(redInText(u"Export"_s), 0);
    menu->close();
}

void TestSidebar::menuActsOnItsOwnRecording()
{
    const auto vm = viewModelWith({make(u"First"_s), make(u"Second"_s), make(u"Third"_s)});
    QStringList proposed;
    // Records the file name proposed for saving and answers with no location, so no export file is
    // written.
    vm->setSaveLocationChooser([&](const QString &name, auto done) {
        proposed << name;
        done(std::nullopt);
    });
    SidebarView sidebar(*vm);
    sidebar.resize(300, 600);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    // "First" is selected, so the deletes below can show whether the selection is kept or cleared.
    vm->setSelectedRecording(vm->recordings().at(0));

    // Opens a row's menu by right click and triggers the named entry, closing the menu afterwards
    // as a click on it would.
    const auto trigger = [&](int row, const QString &text) {
        rightClick(sidebar, row);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                menu->close();
                return;
            }
        }
        QFAIL("no such entry");
    };

    trigger(1, u"Export"_s);
    // The proposed name is the row's title with ".md", from the recording of the row clicked, not
    // the selected one.
    QCOMPARE(proposed, QStringList{u"Second.md"_s});

    // Delete acts at once, on the row's recording, and leaves the selection alone.
    trigger(2, u"Delete"_s);
    QCOMPARE(titlesOf(vm->recordings()), (QStringList{u"First"_s, u"Second"_s}));
    // The delete has been written to storage, not only to the view model's list.
    QCOMPARE(titlesOf(vantrell::test::storedRecordings()), (QStringList{u"First"_s, u"Second"_s}));
    QCOMPARE(vm->selectedRecording()->title, u"First"_s);
    QCOMPARE(sidebar.listModel()->rowCount(), 2);

    // Deleting the selected recording clears the selection.
    trigger(0, u"Delete"_s);
    QVERIFY(!vm->selectedRecording());
    QCOMPARE(titlesOf(sidebar.listModel()->recordings()), QStringList{u"Second"_s});

    // Transcribe starts the step on that recording: its audio is missing, so it fails visibly
    // once the recogniser has loaded.
    trigger(0, u"Transcribe"_s);
    QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 30000);
    QTRY_VERIFY(!vm->isProcessing());
    // The one remaining recording ends with the failed status.
    QCOMPARE(vm->recordings().first().status, RecordingStatus::failed);
}

void TestSidebar::clickSelectsAndTheButtonReturnsToTheRecordScreen()
{
    const auto vm = viewModelWith({make(u"First"_s), make(u"Second"_s)});
    SidebarView sidebar(*vm);
    sidebar.resize(300, 600);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QWidget *viewport = sidebar.listView()->viewport();

    // A click selects in the view model and marks that row only.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(sidebar, 1));
    QVERIFY(vm->selectedRecording());
    QCOMPARE(vm->selectedRecording()->title, u"Second"_s);
    QVERIFY(sidebar.listModel()->isSelected(1));
    QVERIFY(!sidebar.listModel()->isSelected(0));

    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(sidebar, 0));
    QCOMPARE(vm->selectedRecording()->title, u"First"_s);
    QVERIFY(sidebar.listModel()->isSelected(0));

    // Below the last row nothing is hit.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, viewport->height() - 5));
    QCOMPARE(vm->selectedRecording()->title, u"First"_s);

    SidebarRecordButton *button = sidebar.recordButton();
    QCOMPARE(button->text(), u"New Recording"_s);
    // The button clears the selection to return to the record screen. It does not start a
    // recording or add one.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!vm->selectedRecording());
    QVERIFY(!vm->isRecording());
    QVERIFY(vm->recordings().size() == 2);
    QVERIFY(!sidebar.listModel()->isSelected(0));

    // Changing the language relabels the existing button without a rebuild.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(button->text(), u"Neue Aufnahme"_s);
}

void TestSidebar::selectionFollowsTheIdNotTheValue()
{
    const auto vm = viewModelWith({make(u"Alpha"_s), make(u"Beta"_s)});
    SidebarView sidebar(*vm);
    sidebar.show();
    // Selects "Beta" by value. The rename below replaces that value in the list.
    vm->setSelectedRecording(vm->recordings().at(1));
    // A rename replaces the selected value; the row stays marked.
    vm->renameRecording(vm->recordings().at(1), u"Beta 2"_s);
    QVERIFY(sidebar.listModel()->isSelected(1));
    QCOMPARE(sidebar.listModel()->recordingAt(1).title, u"Beta 2"_s);

    // A search that hides the selected row keeps the selection; clearing it marks the row again.
    sidebar.setSearchText(u"alpha"_s);
    // "alpha" matches "Alpha" alone, case-insensitively, so the selected "Beta 2" is not shown and
    // no row is marked.
    QCOMPARE(sidebar.listModel()->rowCount(), 1);
    QVERIFY(!sidebar.listModel()->isSelected(0));
    QCOMPARE(vm->selectedRecording()->title, u"Beta 2"_s);
    sidebar.setSearchText(QString());
    // Clearing the search brings back row 1 marked, because the selection was kept in the view
    // model meanwhile.
    QVERIFY(sidebar.listModel()->isSelected(1));
}

void TestSidebar::searchShowsItsFirstResults_data()
{
    // The title to select before searching; empty means nothing is selected.
    QTest::addColumn<QString>("selected");
    // Whether the results must show from their first row.
    QTest::addColumn<bool>("fromTop");
    QTest::newRow("nothing selected") << QString() << true;
    // "Meeting 500" does not contain "Meeting 99", so the selection is not among the results.
    QTest::newRow("selected, not among the results") << u"Meeting 500"_s << true;
    // The results, newest first, are "Meeting 99" followed by "Meeting 990" to "Meeting 999".
    // "Meeting 99" is row 0.
    QTest::newRow("selected, the first result") << u"Meeting 99"_s << true;
    // "Meeting 999" is row 10, the last result. Keeping it in view may need the list scrolled
    // down, so the top is not required.
    QTest::newRow("selected, the last result") << u"Meeting 999"_s << false;
}

// A long list scrolled down, then searched: the results show from their first, as far as the
// selected entry stays in view when it is among them; the same when the search is cleared.
void TestSidebar::searchShowsItsFirstResults()
{
    QFETCH(QString, selected);
    QFETCH(bool, fromTop);
    const auto vm = heldViewModelWithManyRecordings();
    // Read fully before the sidebar is built, so it starts with all 1000 rows.
    vm->loadRecordingsInBackground();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 30000);
    SidebarView sidebar(*vm);
    sidebar.resize(SidebarView::idealColumnWidth, 700);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    for (const Recording &r : vm->recordings()) {
        if (r.title == selected)
            vm->setSelectedRecording(r);
    }
    // The empty data tag matches no title, so no selection is made.
    QCOMPARE(vm->selectedRecording().has_value(), !selected.isEmpty());
    QListView *list = sidebar.listView();
    settle();
    // Scrolled to the very bottom before searching, so a view that stays where it was would not
    // show the first results.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const auto shows = [&](int row) {
        QRect rect = list->visualRect(sidebar.listModel()->index(row));
        // The row's height is forced to RecordingRow::height, and the whole row must lie inside
        // the viewport to count as shown.
        rect.setHeight(RecordingRow::height);
        return list->viewport()->rect().contains(rect);
    };
    // Returns the selected recording's row in the filtered list, or a negative value when it is
    // not among the rows. It may only be called when something is selected.
    const auto selectedRow = [&] { return sidebar.listModel()->rowOf(vm->selectedRecording()->id); };

    QTest::keyClicks(sidebar.searchField()->lineEdit(), u"Meeting 99"_s);
    settle();
    // Eleven rows: "Meeting 99" and "Meeting 990" to "Meeting 999".
    QCOMPARE(sidebar.listModel()->rowCount(), 11);
    // Eleven rows are more than the list shows at once.
    QVERIFY(!shows(0) || !shows(10));
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the results.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty())
        QVERIFY(sidebar.grab().save(QDir(folder).filePath(u"search-results, %1.png"_s.arg(QTest::currentDataTag()))));
    if (fromTop)
        QVERIFY2(shows(0), qPrintable(u"scrolled to %1"_s.arg(list->verticalScrollBar()->value())));
    // The selected row must be in view only when it is among the results.
    if (!selected.isEmpty() && selectedRow() >= 0)
        QVERIFY(shows(selectedRow()));

    QTest::mouseClick(sidebar.searchField()->clearButton(), Qt::LeftButton);
    settle();
    // All 1000 rows are back. The view returns to the top, or keeps the selected row in view when
    // there is one.
    QCOMPARE(sidebar.listModel()->rowCount(), 1000);
    if (selected.isEmpty())
        QVERIFY2(shows(0), qPrintable(u"scrolled to %1"_s.arg(list->verticalScrollBar()->value())));
    else
        QVERIFY(shows(selectedRow()));
}

void TestSidebar::hoverMarksOneRowUntilThePointerLeaves()
{
    // Both titles are equal, so only the id can tell the hovered row apart.
    const auto vm = viewModelWith({make(u"Same"_s), make(u"Same"_s)});
    SidebarView sidebar(*vm);
    sidebar.resize(300, 600);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QWidget *viewport = sidebar.listView()->viewport();

    QTest::mouseMove(viewport, rowCentre(sidebar, 1));
    // Hover is set as the pointer move is processed, so the test waits for it.
    QTRY_COMPARE(sidebar.hoveredId(), std::optional(vm->recordings().at(1).id));
    QVERIFY(sidebar.listModel()->isHovered(1));
    QVERIFY(!sidebar.listModel()->isHovered(0));

    QTest::mouseMove(viewport, rowCentre(sidebar, 0));
    QTRY_COMPARE(sidebar.hoveredId(), std::optional(vm->recordings().at(0).id));

    // A Leave sent straight to the viewport clears hover, as the pointer leaving the list would.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    QCOMPARE(sidebar.hoveredId(), std::nullopt);
    QVERIFY(!sidebar.listModel()->isHovered(0));
}

void TestSidebar::waveformAnimatesOnlyWhileShownAndRecording()
{
    // A recording row comes only from a running capture: one stored so comes back finished.
    const auto vm = viewModelWith({make(u"Done"_s)});
    // Starts a capture, which adds a running recording. Starting may take a while, hence the wait
    // of up to 10 seconds.
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    SidebarView sidebar(*vm);
    sidebar.resize(300, 600);
    QWidget *viewport = sidebar.listView()->viewport();

    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    // The first paint after exposure. The three counted next come from the pulse alone.
    QVERIFY(keepsPainting(viewport, 1));
    // The pulse repaints the running row's symbol, nothing else of the row.
    QRegion pulsed;
    QVERIFY(keepsPainting(viewport, 3, &pulsed));
    // The running row's rectangle, cut to RecordingRow::height.
    QRect row = sidebar.listView()->visualRect(sidebar.listModel()->index(0));
    row.setHeight(RecordingRow::height);
    // Grown by one pixel on each side, so the painted region may round outward slightly and still
    // count as the symbol's.
    const QRect symbol = RecordingRow::symbolRect(row).toAlignedRect().adjusted(-1, -1, 1, 1);
    QVERIFY2(symbol.contains(pulsed.boundingRect()),
             qPrintable(u"%1 painted, the symbol is %2"_s.arg(QDebug::toString(pulsed.boundingRect()),
                                                              QDebug::toString(symbol))));
    // Its layers fade over hundreds of milliseconds: a frame for each of a few steps a cycle,
    // not one for every frame of the screen.
    QSet<qreal> frames;
    // Samples the phase at every millisecond of one cycle. At most 20 distinct values show the
    // phase advancing in steps.
    for (qint64 ms = 0; ms < SidebarView::pulseMs; ++ms)
        frames.insert(SidebarView::pulsePhaseAt(ms));
    QVERIFY(frames.size() <= 20);
    // While shown, the frames come and paint within the watched span.
    const PulseSeen shown = watchPulse(sidebar);
    QVERIFY(shown.frames > 0);
    QVERIFY(shown.paints > 0);
    // Once hidden, due timers and posted events are run, so the watch that follows sees only what
    // a hidden sidebar does.
    sidebar.hide();
    QVERIFY(vantrell::test::runDueTimersAndPostedEvents());
    // Hidden, nothing may paint and the pulse timer must not fire.
    const PulseSeen hidden = watchPulse(sidebar);
    QCOMPARE(hidden.paints, 0);
    QCOMPARE(hidden.frames, 0);
    sidebar.show();
    // Shown again, the pulse resumes painting.
    QVERIFY(keepsPainting(viewport, 3));
    // Without a running recording in the list nothing repaints by itself, once the removed row's
    // own repaint is done.
    vm->deleteRecording(vm->recordings().first());
    QVERIFY(vantrell::test::runDueTimersAndPostedEvents());
    const PulseSeen idle = watchPulse(sidebar);
    QCOMPARE(idle.paints, 0);
    QCOMPARE(idle.frames, 0);
}

void TestSidebar::buttonRepaintsOnlyItsClock()
{
    SidebarRecordButton button;
    // The button stands alone, 268 wide, with its own preferred height.
    button.resize(268, button.sizeHint().height());
    // Recording, with a duration, so the clock is drawn.
    button.setRecording(true);
    button.setDuration(u"00:05"_s);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    struct Tick
    {
        QString duration;
        // Whether this tick must repaint the whole button.
        bool wholeButton;
    };
    // A second later the digits change in place; from an hour on the text is longer and the dot
    // and the title move with it.
    for (const Tick &tick : {Tick{u"00:06"_s, false}, Tick{u"1:00:00"_s, true}}) {
        QRegion painted;
        // Each new duration must bring at least one paint, whose region is then judged.
        button.setDuration(tick.duration);
        QVERIFY(keepsPainting(&button, 1, &painted));
        const QRect area = painted.boundingRect();
        if (tick.wholeButton) {
            // The longer text moves the dot and the title, so the whole button repaints.
            QCOMPARE(area, button.rect());
        } else {
            // Same-length digits repaint less than a quarter of the width, 67 of 268 pixels,
            // reaching within 20 pixels of the right edge.
            QVERIFY2(area.width() < button.width() / 4, qPrintable(QDebug::toString(area)));
            QVERIFY(area.right() >= button.width() - 20);
        }
    }
}

void TestSidebar::rowGlyph_data()
{
    QTest::addColumn<RecordingStatus>("status");
    QTest::addColumn<int>("segments");
    QTest::addColumn<std::optional<QString>>("summary");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<Ink>("ink");
    QTest::addColumn<Ink>("tile");
    QTest::addColumn<bool>("animated");
    // Tiles are the glyph's ink at 0.12 opacity, except the audio-only tile, which is secondary
    // ink at 0.08.
    const std::optional<QString> none;
    const Ink red = Ink::system(SystemColor::red);
    const Ink blue = Ink::fixed(Theme::accentBlue());
    // Only a running recording's glyph is animated.
    QTest::newRow("recording") << RecordingStatus::recording << 0 << none << u"waveform"_s << red << red.opacity(0.12)
                               << true;
    QTest::newRow("transcribing") << RecordingStatus::transcribing << 0 << none << u"text.bubble"_s
                                  << Ink::system(SystemColor::orange) << Ink::system(SystemColor::orange).opacity(0.12)
                                  << false;
    QTest::newRow("summarizing") << RecordingStatus::summarizing << 3 << none << u"sparkles"_s
                                 << Ink::system(SystemColor::purple) << Ink::system(SystemColor::purple).opacity(0.12)
                                 << false;
    // A summary gives the filled check mark whatever the segments: present, missing, or an empty
    // summary.
    QTest::newRow("summarized") << RecordingStatus::completed << 3 << std::optional(u"S"_s)
                                << u"checkmark.circle.fill"_s << Ink::system(SystemColor::green)
                                << Ink::system(SystemColor::green).opacity(0.12) << false;
    QTest::newRow("summary without transcript")
        << RecordingStatus::completed << 0 << std::optional(u"S"_s) << u"checkmark.circle.fill"_s
        << Ink::system(SystemColor::green) << Ink::system(SystemColor::green).opacity(0.12) << false;
    QTest::newRow("empty summary counts")
        << RecordingStatus::completed << 0 << std::optional(QString()) << u"checkmark.circle.fill"_s
        << Ink::system(SystemColor::green) << Ink::system(SystemColor::green).opacity(0.12) << false;
    // Transcribed without a summary gives the accent-blue badge.
    QTest::newRow("transcribed") << RecordingStatus::completed << 1 << none << u"text.badge.checkmark"_s << blue
                                 << blue.opacity(0.12) << false;
    QTest::newRow("audio only") << RecordingStatus::completed << 0 << none << u"waveform"_s << Ink::secondary()
                                << Ink::secondary().opacity(0.08) << false;
    // Failed takes precedence over segments and summary alike.
    QTest::newRow("failed, whatever it holds")
        << RecordingStatus::failed << 2 << std::optional(u"S"_s) << u"exclamationmark.triangle.fill"_s << red
        << red.opacity(0.12) << false;
}

void TestSidebar::rowGlyph()
{
    QFETCH(RecordingStatus, status);
    QFETCH(int, segments);
    QFETCH(std::optional<QString>, summary);
    QFETCH(QString, symbol);
    QFETCH(Ink, ink);
    QFETCH(Ink, tile);
    QFETCH(bool, animated);
    const Recording recording = make(u"R"_s, status, segments, summary);
    // Glyph and tile are computed from the recording alone, with no row widget.
    const RecordingRow::StatusIcon icon = RecordingRow::statusIcon(recording);
    QCOMPARE(icon.symbol, symbol);
    // Ink is compared with ==, so a mismatch fails without printing values.
    QVERIFY(icon.ink == ink);
    QCOMPARE(icon.animated, animated);
    QVERIFY(RecordingRow::iconBackground(recording) == tile);
    // The expected symbol name must also exist in the symbol set the rows draw from.
    QVERIFY(Symbols::contains(symbol));
}

void TestSidebar::rowBackground_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");
    // A copy of the colour with the given alpha.
    const auto at = [](QColor c, qreal alpha) {
        c.setAlphaF(float(alpha));
        return c;
    };
    // Selection takes precedence over hover in both looks.
    QTest::newRow("selected, light") << true << false << false << at(Theme::accentPurple(), 0.08);
    QTest::newRow("selected and hovered, light") << true << true << false << at(Theme::accentPurple(), 0.08);
    // In light, hover is 3% black. In dark, selection is 8% white and hover 4% white.
    QTest::newRow("hovered, light") << false << true << false << at(Qt::black, 0.03);
    // A row that is neither selected nor hovered is fully transparent.
    QTest::newRow("neither, light") << false << false << false << QColor(Qt::transparent);
    QTest::newRow("selected, dark") << true << false << true << at(Qt::white, 0.08);
    QTest::newRow("selected and hovered, dark") << true << true << true << at(Qt::white, 0.08);
    QTest::newRow("hovered, dark") << false << true << true << at(Qt::white, 0.04);
    QTest::newRow("neither, dark") << false << false << true << QColor(Qt::transparent);
}

void TestSidebar::rowBackground()
{
    QFETCH(bool, selected);
    QFETCH(bool, hovered);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    const QColor background = RecordingRow::rowBackground(selected, hovered, dark);
    // Alpha is always compared. The RGB part only when alpha is above zero, since a fully
    // transparent colour's RGB is never seen.
    QCOMPARE(background.alpha(), expected.alpha());
    if (expected.alpha() > 0)
        QCOMPARE(background.rgb(), expected.rgb());
}

// Widgets need a QApplication, which this macro creates before running the tests.
VANTRELL_TEST_MAIN_IMPL(QApplication, TestSidebar)
#include "tst_sidebar.moc"
