// Every text the window and its sheets show follows the interface language. The window is
// walked screen by screen, sheet by sheet, once in English and once in German; for each widget,
// the words it shows in both walks (painted, or given as tool tip, placeholder, title or
// accessible name) must be words that read the same in both languages or the user's own data.
// An English word of ours left in the German walk is a text built outside L10n.
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "app/SidebarView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/account/AccountView.h"
#include "ui/account/ChangePasswordView.h"
#include "ui/account/LegalView.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"
#include "ui/admin/AdminView.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/UserRow.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/SymbolButton.h"
#include "ui/settings/SetupView.h"
#include "ui/settings/StepArea.h"
#include "ui/settings/UpdateCard.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEngine>
#include <QRegularExpression>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
// How long a step may take on a busy machine: the walk waits for each state, never a set time.
constexpr int kPatience = 30000;

// The user's own data, chosen so that no word of it is a word of our texts.
Recording fullRecording()
{
    return Recording{
        .title = u"Zephyr Quarterly"_s,
        .duration = 95,
        .audioFileName = u"zephyr.m4a"_s,
        .status = RecordingStatus::completed,
        .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Hallo Zephyr crew"_s, .speaker = u"Ann"_s},
                               TranscriptSegment{.timestamp = 65, .text = u"Rollout Friday"_s}},
        .summary = u"# Zephyr\n- Rollout Friday\n\nAgreed."_s,
        .participants = {Participant{.name = u"Ann"_s, .isDetectedByAI = true}, Participant{.name = u"Bo"_s}},
    };
}

Recording bareRecording()
{
    return Recording{.title = u"Kickoff Quokka"_s,
                     .date = QDateTime::currentDateTime().addDays(-1),
                     .duration = 30,
                     .audioFileName = u"quokka.m4a"_s,
                     .status = RecordingStatus::failed};
}

// A paint device that keeps the text of every text item drawn on it and draws nothing else.
class TextRecorder : public QPaintDevice
{
public:
    QStringList texts() const { return m_engine.texts; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    mutable Engine m_engine;
};

// What one widget shows by itself, without its children.
QStringList textsOf(QWidget *widget)
{
    TextRecorder recorder;
    widget->render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
    QStringList texts = recorder.texts();
    texts << widget->toolTip() << widget->accessibleDescription();
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget))
        texts << iface->text(QAccessible::Name);
    if (widget->isWindow())
        texts << widget->windowTitle();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        texts << edit->placeholderText();
    texts.removeAll(QString());
    return texts;
}

QSet<QString> wordsOf(const QStringList &texts)
{
    static const QRegularExpression word(u"\\p{L}{2,}"_s);
    QSet<QString> words;
    for (const QString &text : texts) {
        for (const QRegularExpressionMatch &match : word.globalMatch(text))
            words.insert(match.captured().toLower());
    }
    return words;
}

// Where a widget sits below its window: class, name and place among its like siblings, so the
// same widget of the other walk is found again.
QString pathOf(QWidget *widget, QWidget *root)
{
    QStringList steps;
    for (QWidget *at = widget; at; at = at == root ? nullptr : at->parentWidget()) {
        QString step = QString::fromLatin1(at->metaObject()->className());
        if (!at->objectName().isEmpty())
            step += u'#' + at->objectName();
        if (QWidget *parent = at->parentWidget(); parent && at != root) {
            int index = 0;
            for (QObject *sibling : parent->children()) {
                if (sibling == at)
                    break;
                if (sibling->metaObject() == at->metaObject() && sibling->objectName() == at->objectName())
                    ++index;
            }
            step += u'[' + QString::number(index) + u']';
        }
        steps.prepend(step);
    }
    return steps.join(u" > "_s);
}

// The texts of every widget a screen shows: a window and its visible widgets, but not the
// windows over it (the sheets, shot on their own).
using Shot = QMap<QString, QStringList>;

Shot shoot(QWidget *root)
{
    Shot shot;
    QList<QWidget *> widgets{root};
    for (QWidget *w : root->findChildren<QWidget *>()) {
        bool ownWindow = true;
        for (QWidget *at = w; at != root; at = at->parentWidget()) {
            if (at->isWindow()) {
                ownWindow = false;
                break;
            }
        }
        if (ownWindow && w->isVisible())
            widgets << w;
    }
    for (QWidget *w : widgets) {
        // The legal documents are files of their own per language, not texts of the code.
        if (qobject_cast<LegalView *>(w->window())
            && QStringList{u"heading"_s, u"subheading"_s, u"paragraph"_s}.contains(w->objectName()))
            continue;
        const QStringList texts = textsOf(w);
        if (!texts.isEmpty())
            shot.insert(pathOf(w, root), texts);
    }
    return shot;
}

struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;
};

RecordingDetailView *detailOf(ContentView &window)
{
    return qobject_cast<RecordingDetailView *>(window.detailContent());
}

bool showsOnlyTab(RecordingDetailView *detail, int tab)
{
    QWidget *content = detail->tabContent();
    if (detail->selectedTab() != tab || !content || !content->isVisible())
        return false;
    const QList<QWidget *> tabs = content->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::count_if(tabs.begin(), tabs.end(), [](QWidget *w) { return w->isVisible(); }) == 1;
}
}

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyScreenSpeaksTheInterfaceLanguage();

private:
    // Each screen and sheet of the window in one language, by name.
    void walk(AppLanguage language, QMap<QString, Shot> &shots);
    // Words that read the same in both languages, and the user's own data.
    QSet<QString> sharedWords() const;

    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
    QStringList m_outsideText;
};

void TestInterfaceLanguage::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    // A newer build on offer, so the settings show the update's texts too.
    m_server = std::make_unique<StandinServer>(StandinServer::Options{
        .latestVersion = u"9.4.0"_s, .latestBuild = 9400, .downloadURL = u"https://example.org/v9"_s});
    QVERIFY(m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s) > 0);
    QVERIFY(m_server->addUser(u"zoe@quokka.test"_s, kPassword, u"Zoe Quokka"_s, u"user"_s) > 0);
    m_outsideText << kAdmin << u"Root"_s << u"zoe@quokka.test"_s << u"Zoe Quokka"_s << u"9.4.0"_s;
}

void TestInterfaceLanguage::cleanupTestCase()
{
    await(m_tokens.remove());
}

QSet<QString> TestInterfaceLanguage::sharedWords() const
{
    QStringList same{// The texts that read the same in both languages.
                     L10n::appName(), L10n::audio(), L10n::ok(), L10n::markdownFiles(), L10n::textFiles(),
                     L10n::titlePlaceholder(), L10n::nameLabel(), L10n::emailLabel(), L10n::exampleEmail(),
                     L10n::exampleName(), L10n::automation(), L10n::germanLanguageName(), L10n::englishLanguageName(),
                     L10n::updates(), L10n::roleLabel(), L10n::adminRole(), L10n::userRole(), L10n::exportFeature(),
                     flag(AppLanguage::german), flag(AppLanguage::english),
                     // Words German shares with English inside texts that differ ("Update
                     // verfuegbar", "System-Audio", "Admin-Panel", "App-Sprache", "Aktuelle
                     // Version", "Zeichne Meetings auf", "dein Computer"), and the sound servers
                     // the setup's hint names.
                     u"Update System Panel App Version Meetings Computer PulseAudio PipeWire"_s};
    same << m_outsideText;
    return wordsOf(same);
}

void TestInterfaceLanguage::walk(AppLanguage language, QMap<QString, Shot> &shots)
{
    TestEnvironment::reset();
    await(m_tokens.remove());
    AppSettings::shared().setAppLanguage(language);
    AppSettings::shared().setHasCompletedSetup(false);
    const Recording full = fullRecording();
    const Recording bare = bareRecording();
    StorageService::shared().saveRecordings({full, bare});
    // The user's data as the screens show it: dates in the system's locale, the folder's path.
    for (const Recording &recording : {full, bare}) {
        m_outsideText << recording.title << recording.formattedDate() << recording.fullTranscript()
                      << recording.summary.value_or(QString());
        for (const Participant &participant : recording.participants)
            m_outsideText << participant.name;
    }
    m_outsideText << AppSettings::shared().storageURL()
                  << StorageService::folderSizeFormatted(AppSettings::shared().storageURL())
                  << UpdateCard::installedVersion();

    Session session(m_server->baseURL(), m_tokens);
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Signed out: the sign-in screen, and the sign-up sheet over it.
    shots[u"sign-in"_s] = shoot(&window);
    auto *login = window.findChild<LoginView *>();
    login->findChild<QAbstractButton *>(u"signUp"_s)->click();
    RegisterView *signUp = login->registerSheet();
    QVERIFY(signUp);
    QVERIFY(QTest::qWaitForWindowExposed(signUp));
    shots[u"sign-up"_s] = shoot(signUp);
    signUp->reject();

    // Signed in for the first time: the setup wizard, step by step.
    await(session.auth.login(kAdmin, kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(window.setupSheet() && window.setupSheet()->isVisible(), kPatience);
    auto *setup = qobject_cast<SetupView *>(window.setupSheet());
    for (int step = 0; step < SetupView::stepCount; ++step) {
        QTRY_VERIFY_WITH_TIMEOUT(setup->currentStep() == step && !setup->stepArea()->isAnimating(), kPatience);
        shots[u"setup, step %1"_s.arg(step + 1)] = shoot(setup);
        if (step < SetupView::stepCount - 1)
            setup->primaryButton()->click();
    }
    setup->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.setupSheet(), kPatience);

    // The window: the record screen beside the list, then a search that finds nothing.
    RecorderViewModel &viewModel = window.viewModel();
    QTRY_VERIFY_WITH_TIMEOUT(window.adminAction()->isVisible() && !viewModel.isLoading(), kPatience);
    shots[u"record screen"_s] = shoot(&window);
    const QString search = u"xylophone"_s;
    m_outsideText << search;
    window.sidebar()->setSearchText(search);
    shots[u"no search results"_s] = shoot(&window);
    window.sidebar()->setSearchText(QString());

    // Each tab of a full recording's detail view, and of one with nothing in it yet.
    for (const Recording &recording : {full, bare}) {
        viewModel.setSelectedRecording(recording);
        RecordingDetailView *detail = detailOf(window);
        QVERIFY(detail);
        for (int tab : {RecordingDetailView::transcriptTab, RecordingDetailView::summaryTab,
                        RecordingDetailView::participantsTab}) {
            detail->selectTab(tab);
            QTRY_VERIFY_WITH_TIMEOUT(showsOnlyTab(detail, tab), kPatience);
            shots[u"%1, tab %2"_s.arg(recording.title).arg(tab)] = shoot(&window);
        }
    }

    // The settings, once the update on offer is known.
    window.settingsAction()->trigger();
    QDialog *settings = window.settingsSheet();
    QVERIFY(settings);
    QTRY_VERIFY_WITH_TIMEOUT(settings->findChild<UpdateCard *>()->status() == UpdateCard::Status::offer, kPatience);
    shots[u"settings"_s] = shoot(settings);
    settings->reject();

    // The account sheet and each sheet and alert it opens; a new password too short to take.
    window.accountAction()->trigger();
    auto *account = qobject_cast<AccountView *>(window.accountSheet());
    QVERIFY(account);
    QVERIFY(QTest::qWaitForWindowExposed(account));
    shots[u"account"_s] = shoot(account);
    account->findChild<QAbstractButton *>(u"editProfile"_s)->click();
    QVERIFY(account->profileSheet());
    QVERIFY(QTest::qWaitForWindowExposed(account->profileSheet()));
    shots[u"profile"_s] = shoot(account->profileSheet());
    account->profileSheet()->reject();
    account->findChild<QAbstractButton *>(u"changePassword"_s)->click();
    ChangePasswordView *password = account->passwordSheet();
    QVERIFY(password);
    QVERIFY(QTest::qWaitForWindowExposed(password));
    for (const QString &field : {u"currentPassword"_s, u"newPassword"_s, u"confirmPassword"_s})
        password->findChild<QLineEdit *>(field)->setText(u"abc"_s);
    password->findChild<QAbstractButton *>(u"change"_s)->click();
    shots[u"password"_s] = shoot(password);
    password->reject();
    account->findChild<QAbstractButton *>(u"legal"_s)->click();
    LegalView *legal = account->legalSheet();
    QVERIFY(legal);
    QVERIFY(QTest::qWaitForWindowExposed(legal));
    for (LegalView::LegalSection section : LegalView::allSections()) {
        legal->findChild<QAbstractButton *>(LegalView::rawValue(section))->click();
        shots[u"legal, "_s + LegalView::rawValue(section)] = shoot(legal);
    }
    legal->reject();
    account->findChild<QAbstractButton *>(u"switchAccount"_s)->click();
    QVERIFY(account->switchAlert());
    QVERIFY(QTest::qWaitForWindowExposed(account->switchAlert()));
    shots[u"switch account"_s] = shoot(account->switchAlert());
    account->switchAlert()->reject();
    account->reject();

    // The admin panel with its users, and the sheet that edits one.
    window.adminAction()->trigger();
    auto *admin = qobject_cast<AdminView *>(window.adminSheet());
    QVERIFY(admin);
    QTRY_VERIFY_WITH_TIMEOUT(!admin->isLoading(), kPatience);
    shots[u"admin"_s] = shoot(admin);
    admin->findChild<UserRow *>()->editButton()->click();
    QVERIFY(admin->editSheet());
    QVERIFY(QTest::qWaitForWindowExposed(admin->editSheet()));
    shots[u"edit user"_s] = shoot(admin->editSheet());
    admin->editSheet()->reject();
    admin->reject();

    // The window's alert with a system error: an export into a folder that is not there.
    viewModel.setSaveLocationChooser([](const QString &, std::function<void(std::optional<QString>)> done) {
        done(TestEnvironment::home() + u"/gone/export.md"_s);
    });
    viewModel.exportRecording(full);
    QTRY_VERIFY_WITH_TIMEOUT(window.errorAlert() && window.errorAlert()->isVisible(), kPatience);
    shots[u"export failed"_s] = shoot(window.errorAlert());
    window.errorAlert()->accept();
}

void TestInterfaceLanguage::everyScreenSpeaksTheInterfaceLanguage()
{
    QMap<QString, Shot> english;
    walk(AppLanguage::english, english);
    if (QTest::currentTestFailed())
        return;
    QMap<QString, Shot> german;
    walk(AppLanguage::german, german);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(german.keys(), english.keys());

    const QSet<QString> allowed = sharedWords();
    QStringList leftovers;
    for (auto screen = german.cbegin(); screen != german.cend(); ++screen) {
        const Shot &before = english[screen.key()];
        QVERIFY2(!screen->isEmpty(), qPrintable(screen.key()));
        for (auto widget = screen->cbegin(); widget != screen->cend(); ++widget) {
            if (!before.contains(widget.key()))
                continue;
            QSet<QString> kept = wordsOf(*widget) & wordsOf(before[widget.key()]);
            kept -= allowed;
            if (!kept.isEmpty()) {
                QStringList words = kept.values();
                words.sort();
                leftovers << u"%1: %2\n    shows \"%3\", English: %4"_s.arg(
                    screen.key(), widget.key(), widget->join(u" | "_s), words.join(u", "_s));
            }
        }
    }
    for (const QString &leftover : std::as_const(leftovers))
        qWarning().noquote() << leftover;
    QVERIFY2(leftovers.isEmpty(), "texts that did not follow the language: see above");
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
