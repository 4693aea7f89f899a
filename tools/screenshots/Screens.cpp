/*
 * Assembles the full list of screenshots. Each Screen pairs a name and a window size with a
 * factory that builds the widget and, for some, an after-step that acts on the built window. Most
 * factories call the record, main-window, detail and kit builders directly. The focus shots reuse
 * the settings and account screens by name and then give one control Tab focus through focusOn, so
 * its ring is visible. The account, settings and admin lists are appended whole after the shots
 * made here.
 */
#include "Screens.h"

#include "AccountScreens.h"
#include "AdminScreens.h"
#include "DetailShot.h"
#include "KitGallery.h"
#include "MainWindowScreens.h"
#include "RecordScreens.h"
#include "SettingsScreens.h"

#include "app/SearchField.h"
#include "app/record/RecordButton.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/LoginView.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Gives a control the focus as Tab does, once its window is active, so its ring shows.
std::function<void(QWidget *)> focusOn(std::function<QWidget *(QWidget *)> find)
{
    // The finder is moved into the returned step and runs only after the wait, against the window
    // as it stands then.
    return [find = std::move(find)](QWidget *window) {
        window->activateWindow();
        // Focus given to an inactive window shows no ring. Events are processed in 50 ms slices
        // for up to three seconds, and after that the focus is given anyway.
        const QDeadlineTimer deadline(3000);
        while (!window->isActiveWindow() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Given anew: a control that has the focus already would not hear how it came.
        if (QWidget *control = find(window)) {
            control->clearFocus();
            control->setFocus(Qt::TabFocusReason);
        }
    };
}

std::function<void(QWidget *)> focusOnNamed(const QString &name)
{
    // Looks the control up by object name anywhere under the window. A name with no match leaves
    // the focus as it was.
    return focusOn([name](QWidget *window) { return window->findChild<QWidget *>(name); });
}

}

std::vector<Screen> screens()
{
    // One size shared by every detail shot, the plain ones and the focus ones alike.
    const QSize detailSize(860, 640);
    std::vector<Screen> all{
        {QStringLiteral("kit-gallery"), QSize(1200, 860), [] { return new KitGallery; }},
        {QStringLiteral("record-idle"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::idle); }},
        {QStringLiteral("record-recording"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::recording); }},
        {QStringLiteral("record-processing"), QSize(820, 680), [] { return makeRecordScreen(RecordShot::processing); }},
        {QStringLiteral("main-window"), QSize(1100, 720), [] { return makeMainWindow(MainWindowShot::idle); }},
        {QStringLiteral("main-window-processing"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::processing); }},
        {QStringLiteral("main-window-selected"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::selected); }},
        {QStringLiteral("main-window-long-title-960"), QSize(960, 640),
         [] { return makeMainWindow(MainWindowShot::longTitle); }},
        {QStringLiteral("main-window-long-title-1100"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::longTitle); }},
        {QStringLiteral("main-window-rate-menu"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::selected); }, openRateMenu},
        {QStringLiteral("main-window-empty"), QSize(1100, 720), [] { return makeMainWindow(MainWindowShot::empty); }},
        {QStringLiteral("main-window-alert"), QSize(1100, 720),
         [] { return makeMainWindow(MainWindowShot::unreadableList); }, showAlert},
        {QStringLiteral("detail-transcript"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 0); }},
        {QStringLiteral("detail-summary"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 1); }},
        {QStringLiteral("detail-participants"), detailSize, [] { return new DetailShot(DetailShot::Sample::full, 2); }},
        {QStringLiteral("detail-empty-transcript"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 0); }},
        {QStringLiteral("detail-empty-summary"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 1); }},
        {QStringLiteral("detail-empty-participants"), detailSize,
         [] { return new DetailShot(DetailShot::Sample::fresh, 2); }},
    };
    // Focus rings, each on a control that had none that could be seen.
    const auto settingsOffer = [] {
        // Builds the whole settings list on each call but makes only the offer screen's widget.
        // With no screen of that name, the factory returns null.
        for (Screen &screen : settingsScreens())
            if (screen.name == QStringLiteral("settings-offer"))
                return screen.make();
        return static_cast<QWidget *>(nullptr);
    };
    // Three focus shots share the same settings factory, so each one builds its own fresh offer
    // screen.
    all.push_back({QStringLiteral("focus-settings-download"), SettingsView::fixedSize, settingsOffer,
                   focusOnNamed(QStringLiteral("download"))});
    all.push_back({QStringLiteral("focus-settings-language"), SettingsView::fixedSize, settingsOffer,
                   focusOn([](QWidget *window) -> QWidget * {
                       auto *languages = window->findChild<LanguageSwitcher *>();
                       // The button of the current language, so the ring sits on the selected one.
                       // Without a switcher, nothing gets focus.
                       return languages ? languages->button(languages->currentIndex()) : nullptr;
                   })});
    all.push_back({QStringLiteral("focus-settings-close"), SettingsView::fixedSize, settingsOffer,
                   focusOnNamed(QStringLiteral("close"))});
    all.push_back({QStringLiteral("focus-detail-transcribe"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::fresh, 0); },
                   focusOnNamed(QStringLiteral("transcribe"))});
    all.push_back({QStringLiteral("focus-detail-export"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 0); }, focusOnNamed(QStringLiteral("export"))});
    all.push_back({QStringLiteral("focus-detail-transcript-line"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 0); },
                   focusOn([](QWidget *window) -> QWidget * {
                       // The ring goes on the bubble's parent, which holds the whole transcript
                       // line, not on the bubble itself.
                       QWidget *bubble = window->findChild<QWidget *>(QStringLiteral("bubble"));
                       return bubble ? bubble->parentWidget() : nullptr;
                   })});
    all.push_back({QStringLiteral("focus-detail-edit-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); }, focusOnNamed(QStringLiteral("edit"))});
    all.push_back({QStringLiteral("focus-detail-remove-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); }, focusOnNamed(QStringLiteral("remove"))});
    // The focus goes to the first RecordButton found in the window.
    all.push_back({QStringLiteral("focus-main-window-record"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::idle); },
                   focusOn([](QWidget *window) -> QWidget * { return window->findChild<RecordButton *>(); })});
    all.push_back({QStringLiteral("focus-main-window-clear-search"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::selected); }, focusOn([](QWidget *window) -> QWidget * {
                       // Text is typed into the line edit beside the control first, so the search
                       // has something to clear while the control holds the focus.
                       auto *field = window->findChild<QWidget *>(QStringLiteral("clearSearch"));
                       if (field)
                           if (auto *edit = field->parentWidget()->findChild<QLineEdit *>())
                               edit->setText(QStringLiteral("Sync"));
                       return field;
                   })});
    // Rings that stood out too little, and the text fields' rings.
    all.push_back({QStringLiteral("focus-detail-rate"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 0); }, focusOnNamed(QStringLiteral("rate"))});
    // Two pickers share one after-step through pointers to SettingsView member functions. The
    // capture copies the pointer into each lambda.
    for (const auto &[name, picker] :
         {std::pair{QStringLiteral("focus-settings-audio-source"), &SettingsView::audioSourcePicker},
          std::pair{QStringLiteral("focus-settings-transcription-language"),
                    &SettingsView::transcriptionLanguagePicker}})
        all.push_back(
            {name, SettingsView::fixedSize, settingsOffer, focusOn([picker = picker](QWidget *window) -> QWidget * {
                 // The settings screen's widget must itself be a SettingsView; any other widget
                 // gets no focus.
                 auto *settings = qobject_cast<SettingsView *>(window);
                 if (!settings)
                     return nullptr;
                 // A segment that is not the chosen one.
                 SegmentedControl *control = (settings->*picker)();
                 // Picks segment 0 when 1 is current, and 1 otherwise. For example, current 0
                 // gives 1 and current 2 gives 1.
                 return control->button(control->currentIndex() == 1 ? 0 : 1);
             })});
    all.push_back({QStringLiteral("focus-main-window-alert"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::unreadableList); },
                   [](QWidget *window) {
                       // The alert is looked for among the window's children. With no alert, the
                       // step does nothing.
                       auto *alert = window->findChild<QMessageBox *>();
                       if (!alert)
                           return;
                       // focusOn runs on the alert itself, so it is the alert's activation that is
                       // awaited, and its first push button takes the focus.
                       focusOn([](QWidget *box) -> QWidget * { return box->findChild<QPushButton *>(); })(alert);
                   }});
    all.push_back({QStringLiteral("focus-main-window-search"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::idle); }, focusOn([](QWidget *window) -> QWidget * {
                       auto *search = window->findChild<SearchField *>();
                       // The ring belongs to the inner line edit, not to the SearchField that
                       // wraps it.
                       return search ? search->lineEdit() : nullptr;
                   })});
    all.push_back({QStringLiteral("focus-detail-title-field"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 0); },
                   [](QWidget *window) {
                       // The title takes focus first. The F2 below then reaches it synchronously
                       // through sendEvent, so the field opens with the focus.
                       focusOnNamed(QStringLiteral("title"))(window);
                       // F2 renames, as Return does: the field takes the title's place and the focus.
                       if (QWidget *title = window->findChild<QWidget *>(QStringLiteral("title"))) {
                           QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
                           QApplication::sendEvent(title, &f2);
                       }
                   }});
    all.push_back({QStringLiteral("focus-detail-rename-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); },
                   [](QWidget *window) {
                       // The edit button gets its ring first, and the click then opens the rename
                       // field for the participant.
                       focusOnNamed(QStringLiteral("edit"))(window);
                       if (auto *edit = window->findChild<QAbstractButton *>(QStringLiteral("edit")))
                           edit->click();
                   }});
    all.push_back({QStringLiteral("focus-detail-add-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); },
                   focusOnNamed(QStringLiteral("addField"))});
    // Returns a factory that looks the account screen up by name and makes it only when called. It
    // returns null if no screen has that name.
    const auto accountScreen = [](const QString &name) {
        return [name]() -> QWidget * {
            for (Screen &screen : accountScreens())
                if (screen.name == name)
                    return screen.make();
            return nullptr;
        };
    };
    // Focuses the first FieldEdit found in the window. One step serves both the login and the
    // profile shots.
    const auto firstField = focusOn([](QWidget *window) -> QWidget * { return window->findChild<FieldEdit *>(); });
    all.push_back({QStringLiteral("focus-login-email"), QSize(LoginView::minimumWidth, LoginView::minimumHeight),
                   accountScreen(QStringLiteral("login")), firstField});
    all.push_back({QStringLiteral("focus-profile-name"), EditProfileView::sheetSize,
                   accountScreen(QStringLiteral("profile")), firstField});
    // Each call returns a fresh list, so its screens are moved out of that temporary list into
    // this one.
    for (Screen &screen : accountScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : settingsScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : adminScreens())
        all.push_back(std::move(screen));
    return all;
}
