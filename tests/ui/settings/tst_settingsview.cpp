// The settings sheet on a view model of its own and a client of the backend stand-in.
#include "AwaitTask.h"
#include "LanguageAndLook.h"
#include "StandinServer.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTreeView>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::StandinServer;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// Drives the settings sheet as a user would, against a StandinServer that answers update checks
// and the shared AppSettings store that TestEnvironment resets before each test. Each test builds
// its own server, an APIService pointed at it, a fresh RecorderViewModel and a SettingsView over
// both, then clicks, types and tabs through the sheet and checks what the store and the widgets
// show. Showing the sheet starts an update check, so tests that do not care about it still wait
// for it to settle. UrlCatcher takes the place of the desktop's URL handlers while it lives, and
// the helpers in the anonymous namespace read the card's visible texts and build or list
// recordings. The two metatype declarations let UpdateCard::Status and Appearance serve as
// data-table columns.
Q_DECLARE_METATYPE(UpdateCard::Status)
Q_DECLARE_METATYPE(Appearance)

namespace {

// Stands in for the browser: the desktop's URL handlers call it.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registers this object's open slot for each scheme, so QDesktopServices::openUrl hands every
    // such URL to open and launches nothing.
    UrlCatcher()
    {
        // The slot is named as a string, so open must stay a slot of a Q_OBJECT class or the
        // desktop finds nothing to call.
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Removes the handlers again, so after this object goes, openUrl on these schemes falls back
    // to the platform.
    ~UrlCatcher() override
    {
        // Uses the same list as the constructor, so every handler set is also unset.
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Every URL handed over, in order, duplicates kept.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }

private:
    static QStringList schemes() { return {u"http"_s, u"https"_s, u"file"_s}; }
};

// The texts of the card that are on screen.
QString visibleStatus(const UpdateCard &card)
{
    // Texts of the visible parts only; hidden parts add nothing.
    QStringList shown;
    // The order of the names fixes the order of the joined text, so a failed check reads "Update
    // check failed | Check": the failure label first, the retry button last.
    for (const char *name : {"updateOffer", "updateFailed", "upToDate", "checkUpdate"}) {
        const QWidget *part = card.findChild<QWidget *>(QLatin1String(name));
        if (!part->isVisible())
            continue;
        // Each part is read through its own type; anything neither label kind is read as a
        // TextButton.
        if (const auto *label = qobject_cast<const PlainLabel *>(part))
            shown << label->text();
        else if (const auto *line = qobject_cast<const SymbolLabel *>(part))
            shown << line->text();
        else
            shown << static_cast<const TextButton *>(part)->text();
    }
    // One visible part gives its text alone, with no separator.
    return shown.join(u" | "_s);
}

// Builds one completed recording per title, dated now, with every other field left at its default.
QList<Recording> titled(const QStringList &titles)
{
    QList<Recording> list;
    for (const QString &title : titles)
        list << Recording{.title = title, .date = QDateTime::currentDateTime(), .status = RecordingStatus::completed};
    return list;
}

// Reads the titles back in the view model's own order, so a comparison also checks that order.
QStringList titlesOf(const RecorderViewModel &viewModel)
{
    QStringList titles;
    for (const Recording &r : viewModel.recordings())
        titles << r.title;
    return titles;
}

}

class TestSettingsView : public QObject
{
    Q_OBJECT

private slots:
    // Clears the application version, so the installed version a test shows is the one it sets
    // itself.
    void init()
    {
        TestEnvironment::reset();
        QCoreApplication::setApplicationVersion(QString());
    }
    // Deletes objects queued with deleteLater now, so widgets a test left behind are gone before
    // the next one starts.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void updateCard_data();
    void updateCard();
    void downloadThatOpensNoBrowserOffersItsAddress_data();
    void downloadThatOpensNoBrowserOffersItsAddress();
    void controlsWriteThroughAndShowTheStore_data();
    void controlsWriteThroughAndShowTheStore();
    void languageSwitchRedrawsTheWholeSheet();
    void storageUsageIsMeasuredOffTheMainThread();
    void changingTheFolderGoesThroughTheViewModel();
    void folderDialogAsksForADirectory();
    void keyboardGoesDownTheSheet_data();
    void keyboardGoesDownTheSheet();

private:
    // One token store for the fixture, shared by every APIService the tests build.
    TokenStore m_tokens{u"app.vantrell.test.settings"_s};
};

void TestSettingsView::updateCard_data()
{
    // Each row: the build the server reports, its download link, a fault to inject, then the
    // status, the visible text and whether a download link appears.
    QTest::addColumn<qint64>("latestBuild");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<UpdateCard::Status>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("downloadable");
    const QString https = u"https://downloads.vantrell.app/Vantrell-1.2.0.deb"_s;
    const QString offer = u"Update available: 1.2.0"_s;
    // Only the https link gives a download control; a file link, a custom scheme or no link still
    // offer the update but with nothing to press.
    QTest::newRow("newer build, https link") << 7LL << https << QString() << UpdateCard::Status::offer << offer << true;
    QTest::newRow("newer build, file link")
        << 7LL << u"file:///etc/passwd"_s << QString() << UpdateCard::Status::offer << offer << false;
    QTest::newRow("newer build, custom scheme")
        << 7LL << u"vantrell://update"_s << QString() << UpdateCard::Status::offer << offer << false;
    QTest::newRow("newer build, no link")
        << 7LL << QString() << QString() << UpdateCard::Status::offer << offer << false;
    // Build 1 and build 0 are expected to read as up to date, while build 7 is expected to bring
    // an offer.
    QTest::newRow("same build") << 1LL << https << QString() << UpdateCard::Status::upToDate << u"Up to date"_s
                                << false;
    QTest::newRow("older build") << 0LL << https << QString() << UpdateCard::Status::upToDate << u"Up to date"_s
                                 << false;
    const QString failed = u"Update check failed | Check"_s;
    // Every fault ends in the same failed state with its retry button, whether the server is
    // stopped, answers 500, sends HTML or sends JSON without a version.
    QTest::newRow("stand-in down") << 7LL << https << u"down"_s << UpdateCard::Status::failed << failed << false;
    QTest::newRow("answers 500") << 7LL << https << u"500"_s << UpdateCard::Status::failed << failed << false;
    QTest::newRow("answers garbage") << 7LL << https << u"garbage"_s << UpdateCard::Status::failed << failed << false;
    QTest::newRow("answers without a version")
        << 7LL << https << u"no version"_s << UpdateCard::Status::failed << failed << false;
}

void TestSettingsView::updateCard()
{
    QFETCH(qint64, latestBuild);
    QFETCH(QString, link);
    QFETCH(QString, fault);
    QFETCH(UpdateCard::Status, status);
    QFETCH(QString, shown);
    QFETCH(bool, downloadable);
    StandinServer server({.latestVersion = u"1.2.0"_s, .latestBuild = latestBuild, .downloadURL = link});
    // The port is kept before any stop, so the client's address stays valid when the server is
    // started again on the same port.
    const int port = server.port();
    const QString path = u"/api/versions/latest"_s;
    // An empty fault leaves the server with its configured answer.
    if (fault == u"down")
        server.stop();
    else if (fault == u"500")
        server.script("GET", path, {.status = 500, .body = R"({"error":"maintenance"})"});
    else if (fault == u"garbage")
        server.script("GET", path, {.status = 200, .body = "<html>update</html>"});
    else if (fault == u"no version")
        server.script("GET", path, {.status = 200, .body = R"({"build_number":9})"});
    // Built from the port rather than from the server, so the same address serves both the first
    // check and the retry.
    APIService api(u"http://127.0.0.1:%1/api"_s.arg(port), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    QCoreApplication::setApplicationVersion(u"1.0.0-test"_s);

    SettingsView sheet(*viewModel, api);
    UpdateCard &card = *sheet.updateCard();
    // Building the sheet alone starts no check.
    QCOMPARE(card.status(), UpdateCard::Status::idle);
    // The check starts when the sheet shows.
    sheet.show();
    // Compared before any event loop runs, so the switch to checking happens inside show itself.
    QCOMPARE(card.status(), UpdateCard::Status::checking);
    // Polls the event loop until the reply has been handled.
    QTRY_COMPARE(card.status(), status);
    QCOMPARE(visibleStatus(card), shown);
    QCOMPARE(card.findChild<PlainLabel *>(u"installedVersion"_s)->text(), u"1.0.0-test"_s);
    // The link exists exactly when the row says the download is offered.
    QCOMPARE(card.downloadLink() != nullptr, downloadable);

    if (downloadable) {
        // The link opens in the browser; the sheet and its offer stay.
        UrlCatcher browser;
        QTest::mouseClick(card.downloadLink(), Qt::LeftButton);
        // Exactly one URL, the row's link unchanged.
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(link)});
        QVERIFY(sheet.isVisible());
        QCOMPARE(card.status(), UpdateCard::Status::offer);
    }

    if (status == UpdateCard::Status::failed) {
        // Check tries again; this time the backend answers.
        if (fault == u"down")
            QVERIFY(server.start(u"127.0.0.1"_s, port));
        // With the scripts gone the server falls back to its configured version, build 7 and https
        // link, so the retry must end in an offer.
        server.clearScripts();
        QTest::mouseClick(card.findChild<TextButton *>(u"checkUpdate"_s), Qt::LeftButton);
        // A retry goes straight back to checking, synchronously, as the first check did.
        QCOMPARE(card.status(), UpdateCard::Status::checking);
        QTRY_COMPARE(card.status(), UpdateCard::Status::offer);
        QCOMPARE(visibleStatus(card), u"Update available: 1.2.0"_s);
        QVERIFY(card.downloadLink());
    }
}

void TestSettingsView::downloadThatOpensNoBrowserOffersItsAddress_data()
{
    // Each row pairs an interface language and look with the note expected in that language.
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<QString>("told");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light
                                    << u"No web browser could be opened. Copy the address:"_s;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark
                                  << u"Es ließ sich kein Webbrowser öffnen. Kopiere die Adresse:"_s;
}

// A desktop that starts no browser for the download link: the sheet says so, in the interface
// language, and offers the address as plain text to select and copy. A press that reaches a
// browser takes the note away again.
void TestSettingsView::downloadThatOpensNoBrowserOffersItsAddress()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    QFETCH(QString, told);
    // Held until the test ends, so the language and look stay set for the whole test.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    // A long link with a query string, which the address field must carry unchanged.
    const QString link = u"https://downloads.vantrell.app/releases/2.0.0/Vantrell-2.0.0-amd64.deb?channel=stable"_s;
    StandinServer server({.latestVersion = u"2.0.0"_s, .latestBuild = 5, .downloadURL = link});
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    SettingsView sheet(*viewModel, api);
    sheet.show();
    sheet.activateWindow();
    // Keyboard focus and key presses need the sheet to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    UpdateCard &card = *sheet.updateCard();
    QTRY_COMPARE(card.status(), UpdateCard::Status::offer);
    // No address is offered before a press has failed to open anything.
    QVERIFY(!card.unopenedAddress());

    // No handler for web addresses: the offscreen platform, as a desktop without a browser,
    // opens nothing.
    QAbstractButton *download = card.downloadLink();
    QVERIFY(download);
    download->setFocus(Qt::TabFocusReason);
    // Space presses the focused link; no URL handler is registered yet, so opening fails and the
    // card adds its note and address.
    QTest::keyClick(download, Qt::Key_Space);
    auto *address = qobject_cast<QLineEdit *>(card.unopenedAddress());
    QVERIFY(address);
    QVERIFY(address->isVisible());
    const auto *note = card.findChild<QWidget *>(u"downloadNotOpened"_s)->findChild<PlainLabel *>();
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), told);
    QCOMPARE(address->text(), link);
    // Read-only, so the address can be selected and copied but not edited.
    QVERIFY(address->isReadOnly());
    // They come below the link, beyond the sheet's edge: once the sheet has made room for them,
    // at their full height, it has scrolled to them.
    QTRY_VERIFY(address->height() >= address->sizeHint().height()
                && address->visibleRegion() == QRegion(address->rect()));
    QCOMPARE(note->visibleRegion(), QRegion(note->rect()));
    // The sheet, its offer and the keyboard stay where they were.
    QVERIFY(sheet.isVisible());
    QCOMPARE(card.status(), UpdateCard::Status::offer);
    // The failed press moves no focus away from the link.
    QCOMPARE(QApplication::focusWidget(), download);

    // The address is the stop after the link; it rings on the card, and copies as it stands.
    QTest::keyClick(download, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), address);
    // Reaching the field by Tab selects its whole text, so a copy takes the full address.
    QCOMPARE(address->selectedText(), link);
    address->copy();
    QCOMPARE(QApplication::clipboard()->text(), link);
    // An empty result means the focus ring on the address passed the check.
    const QString weak = TabChain::ringFault(&sheet, address, {.controlUnchanged = false});
    QVERIFY2(weak.isEmpty(), qPrintable(weak));

    // From here a handler exists, so the next press reaches it and the note must go.
    UrlCatcher browser;
    QTest::mouseClick(card.downloadLink(), Qt::LeftButton);
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(link)});
    QVERIFY(!card.unopenedAddress());
}

void TestSettingsView::controlsWriteThroughAndShowTheStore_data()
{
    // One row per control on the sheet; the test body branches on this name.
    QTest::addColumn<QString>("control");
    QTest::newRow("language") << u"language"_s;
    QTest::newRow("audio source") << u"audio source"_s;
    QTest::newRow("transcription language") << u"transcription language"_s;
    QTest::newRow("auto-transcribe") << u"auto-transcribe"_s;
    QTest::newRow("auto-summarize") << u"auto-summarize"_s;
}

void TestSettingsView::controlsWriteThroughAndShowTheStore()
{
    QFETCH(QString, control);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    AppSettings &settings = AppSettings::shared();
    // Set before the sheet is built, so the transcription picker's first index shows what was
    // already stored.
    settings.setTranscriptionLanguage(TranscriptionLanguage::german);
    SettingsView sheet(*viewModel, api);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Started after the sheet is built, so writes made while building are not counted.
    QSignalSpy notices(&settings, &AppSettings::changed);

    // Each row: what the user does, what is stored then, and a value stored elsewhere that the
    // control must show.
    if (control == u"language") {
        // English starts at index 1, so button 0 chooses German.
        QCOMPARE(sheet.languageSwitcher()->currentIndex(), 1);
        QTest::mouseClick(sheet.languageSwitcher()->button(0), Qt::LeftButton);
        QCOMPARE(settings.appLanguage(), AppLanguage::german);
        // Written from outside the sheet; the switcher must follow the store back to English.
        settings.setAppLanguage(AppLanguage::english);
        QCOMPARE(sheet.languageSwitcher()->currentIndex(), 1);
    } else if (control == u"audio source") {
        SegmentedControl *picker = sheet.audioSourcePicker();
        QCOMPARE(picker->texts(), (QStringList{u"System Audio"_s, u"Microphone"_s, u"Both"_s}));
        // Index 0 is the first text, System Audio, the value the store starts with.
        QCOMPARE(picker->currentIndex(), 0);
        // The third segment maps to both sources.
        QTest::mouseClick(picker->button(2), Qt::LeftButton);
        QCOMPARE(settings.audioSource(), AudioSource::both);
        settings.setAudioSource(AudioSource::microphone);
        // Microphone is the second text, so the picker moves to index 1.
        QCOMPARE(picker->currentIndex(), 1);
    } else if (control == u"transcription language") {
        SegmentedControl *picker = sheet.transcriptionLanguagePicker();
        QCOMPARE(picker->texts(), (QStringList{u"Deutsch"_s, u"English"_s}));
        // Deutsch sits at index 0 because German was stored before the sheet existed.
        QCOMPARE(picker->currentIndex(), 0);
        QTest::mouseClick(picker->button(1), Qt::LeftButton);
        QCOMPARE(settings.transcriptionLanguage(), TranscriptionLanguage::english);
        settings.setTranscriptionLanguage(TranscriptionLanguage::german);
        QCOMPARE(picker->currentIndex(), 0);
    } else {
        const bool transcribe = control == u"auto-transcribe";
        QCheckBox *toggle = transcribe ? sheet.autoTranscribeToggle() : sheet.autoSummarizeToggle();
        const auto stored = [&] { return transcribe ? settings.autoTranscribe() : settings.autoSummarize(); };
        // Both toggles start on after the environment reset.
        QVERIFY(toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!stored());
        QVERIFY(!toggle->isChecked());
        // Written directly to the store, bypassing the toggle.
        transcribe ? settings.setAutoTranscribe(true) : settings.setAutoSummarize(true);
        QVERIFY(toggle->isChecked());
    }
    // The user's write and the one from elsewhere, each with its notice; nothing else wrote.
    QCOMPARE(notices.size(), 2);
    // The update check the sheet started ends before the test's client goes.
    QTRY_VERIFY(sheet.updateCard()->status() != UpdateCard::Status::checking);
}

void TestSettingsView::languageSwitchRedrawsTheWholeSheet()
{
    StandinServer server(
        {.latestVersion = u"2.0.0"_s, .latestBuild = 5, .downloadURL = u"https://downloads.vantrell.app/v2"_s});
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    SettingsView sheet(*viewModel, api);
    sheet.show();
    // Waits for the offer so the card's texts are part of what gets compared.
    QTRY_COMPARE(sheet.updateCard()->status(), UpdateCard::Status::offer);
    // Collects every visible, non-empty text of labels and buttons, sorted, so the two languages
    // can be compared as sets.
    const auto texts = [&] {
        QStringList all;
        for (const PlainLabel *label : sheet.findChildren<PlainLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                all << label->text();
        for (const SymbolLabel *label : sheet.findChildren<SymbolLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                all << label->text();
        for (const QAbstractButton *button : sheet.findChildren<QAbstractButton *>())
            if (button->isVisible() && !button->text().isEmpty())
                all << button->text();
        all.sort();
        return all;
    };
    const QStringList english = texts();
    // Guards against an empty English list making the later checks pass trivially.
    QVERIFY(english.contains(u"Current Version"_s));

    // Button 0 is German, as in the write-through test.
    QTest::mouseClick(sheet.languageSwitcher()->button(0), Qt::LeftButton);
    const QStringList german = texts();
    const QStringList expected{u"Aktuelle Version"_s,
                               u"App-Sprache"_s,
                               u"Audio & Transkription"_s,
                               u"Audio-Quelle"_s,
                               u"Automatisch transkribieren nach Aufnahme"_s,
                               u"Automatisch zusammenfassen nach Transkription"_s,
                               u"Automation"_s,
                               u"Beides"_s,
                               u"Einstellungen"_s,
                               u"Herunterladen"_s,
                               u"Mikrofon"_s,
                               u"Speicherort"_s,
                               u"Speicherverbrauch:"_s,
                               u"Sprache"_s,
                               u"System-Audio"_s,
                               u"Update verfuegbar: 2.0.0"_s,
                               u"Updates"_s,
                               u"Ändern..."_s};
    // Each German text must appear somewhere; a failure names the missing text.
    for (const QString &text : expected)
        QVERIFY2(german.contains(text), qPrintable(text));
    // No English text stays behind, except those that read the same in both languages.
    const QStringList same{u"Automation"_s, u"DE"_s, u"EN"_s, u"Deutsch"_s, u"English"_s, u"Updates"_s};
    // Any English text still visible must be one that reads the same in both languages, a path, a
    // version, or the storage figure, which holds no words.
    for (const QString &text : english)
        QVERIFY2(!german.contains(text) || same.contains(text) || text.startsWith(u'/') || text == u"1.0.0"_s
                     || text == sheet.storageUsage(),
                 qPrintable(text));
    // The window title is translated too, not only the widgets inside.
    QCOMPARE(sheet.windowTitle(), u"Einstellungen"_s);
}

void TestSettingsView::storageUsageIsMeasuredOffTheMainThread()
{
    // Many small files: the walk takes a while, and the sheet must not wait for it.
    const QString folder = AppSettings::shared().storageURL();
    // Two levels, so the measurement has to walk into subfolders.
    QDir(folder).mkpath(u"Recordings/deep"_s);
    constexpr int files = 20000;
    // Odd numbers go to the deeper folder, even ones to Recordings, 10000 files each.
    for (int i = 0; i < files; ++i) {
        QFile file(folder + (i % 2 ? u"/Recordings/deep/f"_s : u"/Recordings/f"_s) + QString::number(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ten bytes each, so the total is 20000 × 10 = 200000 bytes.
        file.write("0123456789");
    }
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();

    SettingsView sheet(*viewModel, api);
    sheet.show();
    // Shown without a figure: the count arrives through the event loop.
    QCOMPARE(sheet.storageUsage(), QString());
    QTRY_VERIFY(!sheet.storageUsage().isEmpty());
    QCOMPARE(sheet.storageUsage(), StorageService::folderSizeFormatted(folder));
    // The figure is the SI-formatted byte count with one decimal, so 200000 bytes in the system
    // locale, subfolders included.
    QCOMPARE(sheet.storageUsage(),
             QLocale::system().formattedDataSize(qint64(files) * 10, 1, QLocale::DataSizeSIFormat));

    // Settings that leave the folder alone measure nothing again.
    AppSettings::shared().setAutoSummarize(false);
    // Changing an unrelated setting leaves the figure in place rather than blanking it.
    QVERIFY(!sheet.storageUsage().isEmpty());

    // Another folder: its own figure.
    const QString other = TestEnvironment::home() + u"/Other"_s;
    QDir().mkpath(other);
    QFile small(other + u"/a"_s);
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("abc");
    small.close();
    // Replaces the folder dialog with a chooser that answers at once with the other folder.
    sheet.setFolderChooser([&](QWidget *, std::function<void(const QString &)> chosen) { chosen(other); });
    QTest::mouseClick(sheet.storageRow()->changeButton(), Qt::LeftButton);
    // The new folder holds one three-byte file, so the figure must change from the old one.
    QTRY_COMPARE(sheet.storageUsage(), StorageService::folderSizeFormatted(other));
}

void TestSettingsView::changingTheFolderGoesThroughTheViewModel()
{
    const QString a = TestEnvironment::home() + u"/A"_s;
    const QString b = TestEnvironment::home() + u"/B"_s;
    // B is saved first and A last, so A is the folder in force when the sheet opens, each holding
    // one recording.
    for (const auto &[folder, titles] : {std::pair{b, QStringList{u"b1"_s}}, std::pair{a, QStringList{u"a1"_s}}}) {
        QDir().mkpath(folder);
        AppSettings::shared().setStorageDirectory(folder);
        StorageService::shared().saveRecordings(titled(titles));
    }
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    SettingsView sheet(*viewModel, api);
    sheet.show();
    StorageFolderRow &row = *sheet.storageRow();
    QCOMPARE(row.shownPath(), a);
    QString answer;
    int asked = 0;
    // Counts every request, checks the dialog is parented on the sheet, and answers only when
    // answer is set; an empty answer acts as a cancelled dialog.
    sheet.setFolderChooser([&](QWidget *parent, std::function<void(const QString &)> chosen) {
        ++asked;
        QCOMPARE(parent, &sheet);
        if (!answer.isEmpty())
            chosen(answer);
    });

    // Cancelled: nothing changes.
    QTest::mouseClick(row.changeButton(), Qt::LeftButton);
    // The chooser was asked but, with no answer, nothing was written.
    QCOMPARE(asked, 1);
    QCOMPARE(AppSettings::shared().storageDirectory(), a);
    QCOMPARE(titlesOf(*viewModel), QStringList{u"a1"_s});

    answer = b;
    QTest::mouseClick(row.changeButton(), Qt::LeftButton);
    // The store and the row switch at once.
    QCOMPARE(AppSettings::shared().storageDirectory(), b);
    QCOMPARE(row.shownPath(), b);
    // Polled because the recordings of the new folder reach the view model only later.
    QTRY_COMPARE(titlesOf(*viewModel), QStringList{u"b1"_s});

    // While a step runs the button is off, and comes back when it ends.
    const Recording r = viewModel->recordings().first();
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    // The step runs until it is awaited, keeping the view model busy.
    auto step = viewModel->transcribeRecording(r);
    QVERIFY(!row.changeButton()->isEnabled());
    // A click on the disabled button reaches no chooser, so the count stays at two.
    QTest::mouseClick(row.changeButton(), Qt::LeftButton);
    QCOMPARE(asked, 2);
    vantrell::test::await(std::move(step));
    // Awaiting the step ends it, and the button comes back.
    QVERIFY(row.changeButton()->isEnabled());
}

void TestSettingsView::folderDialogAsksForADirectory()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    const QString before = AppSettings::shared().storageURL();
    AppSettings::shared().audioDirectory();
    const QString chosen = TestEnvironment::home() + u"/Chosen"_s;
    QDir().mkpath(chosen);
    // German, so the dialog title checked below is the German one.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    SettingsView sheet(*viewModel, api);
    sheet.show();

    // Opened where the recordings are, not in the process's working folder.
    const auto open = [&](const QString &folder) {
        // The click returns while the dialog is still open, so the sheet opens it without a
        // blocking exec call.
        QTest::mouseClick(sheet.storageRow()->changeButton(), Qt::LeftButton);
        // The dialog is found as a child of the sheet, so it is a widget dialog rather than a
        // native one.
        QPointer<QFileDialog> dialog = sheet.findChild<QFileDialog *>();
        if (!dialog || !dialog->isVisible())
            return QPointer<QFileDialog>();
        const QStringList wanted{u"Wähle den Speicherort für Aufnahmen"_s, folder};
        const QStringList got{dialog->windowTitle(), dialog->directory().absolutePath()};
        if (got != wanted || dialog->fileMode() != QFileDialog::Directory
            || !dialog->testOption(QFileDialog::ShowDirsOnly)) {
            qWarning() << got;
            return QPointer<QFileDialog>();
        }
        return dialog;
    };

    // Cancelled: nothing changes. Every column is as wide as what it shows (the Recordings
    // folder and its date), none cut.
    QPointer<QFileDialog> dialog = open(before);
    QVERIFY(dialog);
    QTreeView *tree = dialog->findChild<QTreeView *>(u"treeView"_s);
    QVERIFY(tree);
    const QHeaderView *header = tree->header();
    // What each column needs is public on the item view.
    const QAbstractItemView *list = tree;
    // The file model fills in later, so column widths are only checked once rows exist.
    QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
    // Each visible column must be at least as wide as its content needs; a failure names the
    // column number.
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            QVERIFY2(header->sectionSize(column) >= list->sizeHintForColumn(column),
                     qPrintable(QString::number(column)));
    }
    // All columns together fit the viewport, so no horizontal scrolling is needed.
    QVERIFY(header->length() <= list->viewport()->width());
    dialog->reject();
    // The QPointer turns null once the dialog is deleted, so the sheet removes it after closing.
    QTRY_VERIFY(!dialog);
    QCOMPARE(AppSettings::shared().storageDirectory(), before);

    // Confirmed: the chosen folder.
    dialog = open(before);
    QVERIFY(dialog);
    // Navigates to the folder and selects it, so the accept returns it as the choice.
    dialog->setDirectory(chosen);
    dialog->selectFile(chosen);
    static_cast<QDialog *>(dialog.data())->accept();
    QTRY_VERIFY(!dialog);
    QCOMPARE(AppSettings::shared().storageDirectory(), chosen);

    // The chosen folder gone (an unplugged disk): the home folder.
    QVERIFY(QDir(chosen).removeRecursively());
    // With the stored folder missing, the dialog is expected to open at the home folder instead.
    dialog = open(QDir::homePath());
    QVERIFY(dialog);
    dialog->reject();
    QTRY_VERIFY(!dialog);
    // Cancelling leaves the stored, now missing folder in place.
    QCOMPARE(AppSettings::shared().storageDirectory(), chosen);
}

void TestSettingsView::keyboardGoesDownTheSheet_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark;
}

void TestSettingsView::keyboardGoesDownTheSheet()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    // Held until the test ends, so the language and look last through every check.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    StandinServer server(
        {.latestVersion = u"2.0.0"_s, .latestBuild = 5, .downloadURL = u"https://downloads.vantrell.app/v2"_s});
    APIService api(server.baseURL(), m_tokens);
    const auto viewModel = RecorderViewModel::create();
    SettingsView sheet(*viewModel, api);
    sheet.show();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    // Waits for the offer so the download link exists and belongs in the chain.
    QTRY_COMPARE(sheet.updateCard()->status(), UpdateCard::Status::offer);

    // Down the sheet as it reads: the close button, then card by card.
    const QList<QWidget *> expected = QList<QWidget *>{sheet.findChild<QWidget *>(u"close"_s)}
        + sheet.languageSwitcher()->segments() + QList<QWidget *>{sheet.storageRow()->changeButton()}
        + sheet.audioSourcePicker()->segments() + sheet.transcriptionLanguagePicker()->segments()
        + QList<QWidget *>{sheet.autoTranscribeToggle(), sheet.autoSummarizeToggle(),
                           sheet.updateCard()->downloadLink()};
    // A fixed count, so a stop that appears or vanishes fails here even if TabChain::verify found
    // no fault in the order.
    QCOMPARE(expected.size(), 12);
    // Returns one message per fault in the chain; empty means every stop came in order.
    const QStringList faults = TabChain::verify(&sheet, expected);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // Return on a focused control does what Space does, and submits no sheet.
    const bool summarize = AppSettings::shared().autoSummarize();
    sheet.autoSummarizeToggle()->setFocus(Qt::TabFocusReason);
    // Return on the focused checkbox must flip the stored value, like Space.
    QTest::keyClick(sheet.autoSummarizeToggle(), Qt::Key_Return);
    QCOMPARE(AppSettings::shared().autoSummarize(), !summarize);
    sheet.audioSourcePicker()->button(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet.audioSourcePicker()->button(1), Qt::Key_Return);
    // Index 1 of the picker maps to the second audio source.
    QCOMPARE(AppSettings::shared().audioSource(), allAudioSources[1]);
    // Return reached the control, not a default button that would close the sheet.
    QVERIFY(sheet.isVisible());

    // The rings stand out from the control and from the card around it: a gap outside the
    // gradient controls (the download link and the chosen language), inside every picker's
    // segments, chosen or not.
    SegmentedControl *languages = sheet.languageSwitcher();
    // Only the chosen language button is checked, since the rule here applies to the gradient
    // controls, while every segment of both pickers is checked, chosen or not.
    QList<QWidget *> ringed{sheet.updateCard()->downloadLink(), languages->button(languages->currentIndex())};
    ringed << sheet.audioSourcePicker()->segments() << sheet.transcriptionLanguagePicker()->segments();
    QStringList weak;
    for (QWidget *control : std::as_const(ringed))
        weak << TabChain::ringFault(&sheet, control);
    // Passing controls give empty strings; dropping them leaves only the faults.
    weak.removeAll(QString());
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(u'\n')));
}

// Runs the test class under a QApplication, which the widgets need; the moc include that follows
// is needed because UrlCatcher and the test class declare Q_OBJECT in this source file.
VANTRELL_TEST_MAIN_IMPL(QApplication, TestSettingsView)
#include "tst_settingsview.moc"
