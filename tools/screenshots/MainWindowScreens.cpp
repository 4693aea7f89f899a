#include "MainWindowScreens.h"

#include "BackendStandin.h"

#include "app/ContentView.h"
#include "app/record/MainRecordView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/detail/PlayerBar.h"
#include "workflow/RecorderViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QToolButton>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One signed-in session for every shot, torn down with the application object.
class Session : public QObject
{
public:
    // Parented to the application object, so the session is deleted when that object is torn down
    // rather than at static destruction.
    Session() : QObject(QCoreApplication::instance())
    {
        // The tool runs without a keyring: the token lives in memory only, quietly.
        QLoggingCategory::setFilterRules(u"com.vantrell.app.TokenStore.warning=false"_s);
        m_standin.start();
        m_standin.addUser(u"ada@vantrell.local"_s, u"screens-only"_s, u"Ada Lindqvist"_s, u"admin"_s);
        // m_tokens is declared before m_api, so the token store is already constructed when the
        // API service receives it.
        m_api = std::make_unique<APIService>(m_standin.baseURL(), m_tokens);
        m_auth = std::make_unique<AuthService>(*m_api);
        // waitFor blocks until the login task completes, so the constructor returns with the
        // session signed in; a failed login does not throw and is only reported below.
        QCoro::waitFor(m_auth->login(u"ada@vantrell.local"_s, u"screens-only"_s));
        // The added user has the admin role, so isAdmin stays false only when the sign-in did not
        // take.
        if (!m_auth->isAdmin())
            std::fprintf(stderr, "screenshots: the stand-in session did not sign in\n");
    }

    ~Session() override
    {
        // The auth service was built on *m_api, so it is released before the API service it refers
        // to.
        m_auth.reset();
        m_api.reset();
    }

    AuthService &auth() { return *m_auth; }
    standin::BackendStandin &standin() { return m_standin; }

private:
    standin::BackendStandin m_standin;
    TokenStore m_tokens{u"app.vantrell.screenshots"_s};
    std::unique_ptr<APIService> m_api;
    std::unique_ptr<AuthService> m_auth;
};

Session &session()
{
    // Built once, on first use, and never deleted here; the application object deletes it as the
    // session's parent.
    static Session *const instance = new Session;
    return *instance;
}

QList<Recording> sampleRecordings()
{
    // Each date matches the time in its audio file name. The third adds five hours to 9:30, giving
    // 14:30.
    const QDateTime base(QDate(2024, 5, 14), QTime(9, 30));
    const QList<TranscriptSegment> transcript{
        TranscriptSegment{.timestamp = 0, .text = u"good morning everyone let us start with the roadmap"_s},
        TranscriptSegment{.timestamp = 6, .text = u"the release moves to the third week of june"_s}};
    // Five recordings with mixed statuses (completed, transcribing, failed). Only the first has a
    // summary, and only the first two carry the transcript.
    return {
        Recording{.title = u"Weekly Team Sync"_s,
                  .date = base,
                  .duration = 1834,
                  .audioFileName = u"meeting_2024-05-14_09-30-00.m4a"_s,
                  .status = RecordingStatus::completed,
                  .transcriptSegments = transcript,
                  .summary = u"## Roadmap\n- Release moves to June"_s},
        Recording{.title = u"Budget Review Q3 with Finance and the Regional Leads"_s,
                  .date = base.addDays(-1),
                  .duration = 3725,
                  .audioFileName = u"meeting_2024-05-13_09-30-00.m4a"_s,
                  .status = RecordingStatus::completed,
                  .transcriptSegments = transcript},
        Recording{.title = u"Client Call <Northwind>"_s,
                  .date = base.addDays(-2).addSecs(5 * 3600),
                  .duration = 912,
                  .audioFileName = u"meeting_2024-05-12_14-30-00.m4a"_s,
                  .status = RecordingStatus::transcribing},
        Recording{.title = u"Design Critique"_s,
                  .date = base.addDays(-4),
                  .duration = 1450,
                  .audioFileName = u"meeting_2024-05-10_09-30-00.m4a"_s,
                  .status = RecordingStatus::completed},
        Recording{.title = u"Interview: Backend Engineer"_s,
                  .date = base.addDays(-6),
                  .duration = 2701,
                  .audioFileName = u"meeting_2024-05-08_09-30-00.m4a"_s,
                  .status = RecordingStatus::failed},
    };
}

Recording longTitleRecording()
{
    QList<TranscriptSegment> transcript;
    // Forty segments nine apart, with timestamps 0, 9, ... 351, so the transcript is long enough
    // to scroll.
    for (int i = 0; i < 40; ++i)
        transcript.append(TranscriptSegment{.timestamp = 9.0 * i,
                                            .text = u"wir gehen die zahlen des quartals durch und legen die "
                                                    "nächsten schritte fest"_s});
    return Recording{.title = u"Quartalsplanung mit der Finanzabteilung, den regionalen Vertriebsleitern und "
                              "dem Marketingteam"_s,
                     .date = QDateTime(QDate(2024, 5, 15), QTime(14, 0)),
                     .duration = 2460,
                     .audioFileName = u"meeting_2024-05-15_14-00-00.m4a"_s,
                     .status = RecordingStatus::completed,
                     .transcriptSegments = transcript};
}

}

AuthService &signedInSession()
{
    return session().auth();
}

standin::BackendStandin &signedInStandin()
{
    return session().standin();
}

QWidget *makeMainWindow(MainWindowShot shot)
{
    AuthService &auth = signedInSession();
    // Setup is marked as done before ContentView is built below.
    AppSettings::shared().setHasCompletedSetup(true);
    QList<Recording> recordings;
    // For longTitle the long recording comes first and the five samples follow, so it sits at
    // index 0. empty and unreadableList save no recordings at all.
    if (shot == MainWindowShot::longTitle)
        recordings = {longTitleRecording()};
    if (shot != MainWindowShot::empty && shot != MainWindowShot::unreadableList)
        recordings += sampleRecordings();
    StorageService::shared().saveRecordings(recordings);
    // An empty list is saved first, then its file is overwritten with text that is not a list, so
    // the window's load fails when it reads it.
    if (shot == MainWindowShot::unreadableList) {
        QFile list(QDir(AppSettings::shared().storageURL()).filePath(u"recordings.json"_s));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write("{ not a list") < 0)
            std::fprintf(stderr, "screenshots: cannot spoil the recordings list\n");
    }
    auto *window = new ContentView(auth);
    RecorderViewModel &viewModel = window->viewModel();
    // The window reads its list in the background.
    while (viewModel.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Index 1 is the second sample. Only shots that saved the samples select, so the list always
    // has enough entries here.
    if (shot == MainWindowShot::selected)
        viewModel.setSelectedRecording(viewModel.recordings().at(1));
    if (shot == MainWindowShot::longTitle)
        viewModel.setSelectedRecording(viewModel.recordings().first());
    if (shot == MainWindowShot::processing) {
        // A transcription's look, shown directly: a real one would be over before the shot.
        auto *screen = qobject_cast<MainRecordView *>(window->detailContent());
        // The processing state is handed straight to the detail view, using the view model's own
        // formatted duration so the rest of the screen stays consistent.
        screen->display({.formattedDuration = viewModel.formattedDuration(),
                         .isProcessing = true,
                         .processingStatus = L10n::processingTranscription()});
    }
    return window;
}

void showAlert(QWidget *) {}

void openRateMenu(QWidget *window)
{
    // findChild takes the first PlayerBar in the window. When there is none, nothing is clicked.
    if (auto *bar = window->findChild<PlayerBar *>())
        bar->rateButton()->click();
}
