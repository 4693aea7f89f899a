#include "Screens.h"

#include "AccountScreens.h"
#include "AdminScreens.h"
#include "DetailShot.h"
#include "KitGallery.h"
#include "MainWindowScreens.h"
#include "RecordScreens.h"
#include "SettingsScreens.h"

#include "app/record/RecordButton.h"
#include "ui/kit/LanguageSwitcher.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>

namespace {

// Gives a control the focus as Tab does, once its window is active, so its ring shows.
std::function<void(QWidget *)> focusOn(std::function<QWidget *(QWidget *)> find)
{
    return [find = std::move(find)](QWidget *window) {
        window->activateWindow();
        const QDeadlineTimer deadline(3000);
        while (!window->isActiveWindow() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (QWidget *control = find(window))
            control->setFocus(Qt::TabFocusReason);
    };
}

std::function<void(QWidget *)> focusOnNamed(const QString &name)
{
    return focusOn([name](QWidget *window) { return window->findChild<QWidget *>(name); });
}

}

std::vector<Screen> screens()
{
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
        for (Screen &screen : settingsScreens())
            if (screen.name == QStringLiteral("settings-offer"))
                return screen.make();
        return static_cast<QWidget *>(nullptr);
    };
    all.push_back({QStringLiteral("focus-settings-download"), SettingsView::fixedSize, settingsOffer,
                   focusOnNamed(QStringLiteral("download"))});
    all.push_back({QStringLiteral("focus-settings-language"), SettingsView::fixedSize, settingsOffer,
                   focusOn([](QWidget *window) -> QWidget * {
                       auto *languages = window->findChild<LanguageSwitcher *>();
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
                       QWidget *bubble = window->findChild<QWidget *>(QStringLiteral("bubble"));
                       return bubble ? bubble->parentWidget() : nullptr;
                   })});
    all.push_back({QStringLiteral("focus-detail-edit-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); }, focusOnNamed(QStringLiteral("edit"))});
    all.push_back({QStringLiteral("focus-detail-remove-participant"), detailSize,
                   [] { return new DetailShot(DetailShot::Sample::full, 2); }, focusOnNamed(QStringLiteral("remove"))});
    all.push_back({QStringLiteral("focus-main-window-record"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::idle); },
                   focusOn([](QWidget *window) -> QWidget * { return window->findChild<RecordButton *>(); })});
    all.push_back({QStringLiteral("focus-main-window-clear-search"), QSize(1100, 720),
                   [] { return makeMainWindow(MainWindowShot::selected); }, focusOn([](QWidget *window) -> QWidget * {
                       auto *field = window->findChild<QWidget *>(QStringLiteral("clearSearch"));
                       if (field)
                           if (auto *edit = field->parentWidget()->findChild<QLineEdit *>())
                               edit->setText(QStringLiteral("Sync"));
                       return field;
                   })});
    for (Screen &screen : accountScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : settingsScreens())
        all.push_back(std::move(screen));
    for (Screen &screen : adminScreens())
        all.push_back(std::move(screen));
    return all;
}
