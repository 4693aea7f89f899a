#include "app/ContentView.h"

#include "app/RecordingRow.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "app/record/MainRecordView.h"
#include "audio/PermissionService.h"
#include "backend/AuthService.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "ui/account/AccountView.h"
#include "ui/account/LoginView.h"
#include "ui/admin/AdminView.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/FirstFrame.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SetupView.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int kToolIcon = 18;
// About the measure of a desktop alert's message.
constexpr int kAlertLineCharacters = 60;

// Qt's message box takes its width from the short title and wraps the message at its longest
// word: a sentence falls into lines of a word or three. The message gets the width it needs,
// up to about a desktop alert's line, as the box gives its main text.
void setAlertMessage(QMessageBox &alert, const QString &message)
{
    alert.setInformativeText(message);
    auto *label = alert.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int natural = 0;
    for (const QString &line : message.split(u'\n'))
        natural = qMax(natural, metrics.horizontalAdvance(line));
    label->setMinimumWidth(qMin(natural, kAlertLineCharacters * metrics.averageCharWidth()));
    // Sized anew while it shows; one that is still to open is sized as it opens.
    alert.setInformativeText(message);
}

// A window-modal alert on `parent`, like a desktop alert: the application's icon, the title in
// bold above a plain-text message.
QMessageBox *newAlert(QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
        alert->setIconPixmap(icon.pixmap(QSize(48, 48), parent->devicePixelRatio()));
    else
        alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    return alert;
}

QColor hairline(const QPalette &palette)
{
    return Theme::withOpacity(palette.color(QPalette::WindowText), 0.12);
}

class SplitHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), hairline(palette()));
    }
};

// Sidebar and detail pane. Showing the sidebar narrows the detail pane; neither collapses.
class SplitView : public QSplitter
{
public:
    explicit SplitView(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
    {
        setHandleWidth(1);
        setChildrenCollapsible(false);
    }

protected:
    QSplitterHandle *createHandle() override { return new SplitHandle(orientation(), this); }
};

// A flat bar in the window colour with a hairline below, like a title bar's toolbar.
class WindowToolBar : public QToolBar
{
public:
    explicit WindowToolBar(QWidget *parent) : QToolBar(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.fillRect(QRect(0, height() - 1, width(), 1), hairline(palette()));
    }
};
}

ContentView::ContentView(QWidget *parent) : ContentView(AuthService::shared(), parent) {}

ContentView::ContentView(AuthService &auth, QWidget *parent)
    : QMainWindow(parent),
      m_auth(auth),
      // The window shows at once; a long list of recordings fills in when it is read. A list whose
      // read keeps several cores busy would take them from the first frame: it is read after it.
      m_listHeld(StorageService::listReadTakesSeveralCores(AppSettings::shared().storageURL())),
      m_viewModel(RecorderViewModel::create(m_listHeld ? RecorderViewModel::InitialLoad::held
                                                       : RecorderViewModel::InitialLoad::inBackground,
                                            // The rows a window as tall as the screen shows.
                                            screen()->availableGeometry().height() / RecordingRow::height + 1))
{
    if (m_listHeld) {
        afterFirstFrame(this, [this] { readHeldList(); });
        // A window that is not shown soon has no first frame to wait for; one that is shown waits
        // longer for it, as a busy machine may take its time to show it.
        QTimer::singleShot(heldListLimit, this, [this] {
            if (isVisible())
                QTimer::singleShot(shownHeldListLimit, this, &ContentView::readHeldList);
            else
                readHeldList();
        });
    }
    resize(ScreenRoom::fitted(defaultSize, screen()->availableGeometry(), ScreenRoom::frameAllowance));
    // No menu of the window's own: the toolbar cannot be hidden.
    setContextMenuPolicy(Qt::NoContextMenu);
    m_viewModel->setSaveLocationChooser(
        [window = QPointer<ContentView>(this)](const QString &proposedName,
                                               std::function<void(std::optional<QString>)> done) {
            if (!window) {
                done(std::nullopt);
                return;
            }
            window->chooseSaveLocation(proposedName, std::move(done));
        });

    connect(&m_auth, &AuthService::isLoggedInChanged, this, &ContentView::updateGate);
    connect(&m_auth, &AuthService::isAdminChanged, this, &ContentView::updateAdminButton);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &ContentView::updateSetupSheet);
    connect(m_viewModel.get(), &RecorderViewModel::selectedRecordingChanged, this, &ContentView::updateDetail);
    connect(m_viewModel.get(), &RecorderViewModel::recordingsChanged, this, &ContentView::updateDetail);
    connect(m_viewModel.get(), &RecorderViewModel::showErrorChanged, this, &ContentView::updateErrorAlert);
    connect(m_viewModel.get(), &RecorderViewModel::isRecordingChanged, this, [this](bool recording) {
        if (recording)
            m_focusOnStopForStart = false;
    });
    // Quitting while a capture runs finishes the recording like a stop, so its entry is complete.
    // A quit nobody can be asked about (a termination signal) writes an unsaved list once more,
    // and where that fails keeps what it could not write for the next start.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_quitWithoutSaving)
            m_viewModel->finishRecordingForQuit();
        else if (m_viewModel->saveForQuit())
            m_viewModel->keepUnsavedForNextStart();
    });
    // The desktop's quit shortcut closes the one window, which quits the application. Named
    // outright: some platform themes (Qt's fallback among them) bind nothing to QKeySequence::Quit.
    m_quitAction = new QAction(this);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quitAction, &QAction::triggered, this, &QWidget::close);
    addAction(m_quitAction);
    // A modal sheet blocks the window, and with it the window's shortcuts: each sheet and alert
    // of the window carries the same action from the moment it shows.
    qApp->installEventFilter(this);
    Theme::onPaletteChange(this, [this] { refreshToolBarIcons(); });

    updateGate();
    Retranslate::bind(this);
}

ContentView::~ContentView()
{
    m_viewModel->finishRecordingForQuit();
    m_viewModel->setSaveLocationChooser({});
    // The view model may outlive the window and whatever guards its folder.
    m_viewModel->setStorageFolderClaim({});
    // The views hold the view model by reference: they go before it does, also those already
    // waiting for deletion.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void ContentView::readHeldList()
{
    if (std::exchange(m_listHeld, false))
        m_viewModel->loadRecordingsInBackground();
}

QWidget *ContentView::detailContent() const
{
    if (m_detailView)
        return m_detailView;
    return m_recordView;
}

void ContentView::retranslate()
{
    setWindowTitle(L10n::appName());
    if (m_adminAction) {
        m_adminAction->setToolTip(L10n::adminPanel());
        m_accountAction->setToolTip(L10n::myAccount());
        // Names for assistive technology; the settings button has no tooltip.
        m_toolBar->widgetForAction(m_adminAction)->setAccessibleName(L10n::adminPanel());
        m_toolBar->widgetForAction(m_accountAction)->setAccessibleName(L10n::myAccount());
        m_toolBar->widgetForAction(m_settingsAction)->setAccessibleName(L10n::settings());
    }
    if (m_errorAlert)
        updateErrorAlert();
    updateUnsavedAlert();
}

QSize ContentView::roomOnScreen() const
{
    QMargins frame = ScreenRoom::frameAllowance;
    // A window the manager has framed knows its frame.
    if (const QWindow *window = windowHandle(); window && !window->frameMargins().isNull())
        frame = window->frameMargins();
    return ScreenRoom::fitted(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), screen()->availableGeometry(), frame);
}

void ContentView::fitMinimumsToScreen()
{
    QWidget *content = centralWidget();
    if (!content)
        return;
    QSize room = roomOnScreen();
    if (m_toolBar)
        room.rheight() -= m_toolBar->sizeHint().height();
    // Where the screen is too small for the content's minimum, the window still fits on it, and
    // the toolbar's buttons at its right stay within reach.
    const QSize wanted =
        content == m_mainView ? mainMinimumSize : QSize(LoginView::minimumWidth, LoginView::minimumHeight);
    content->setMinimumSize(wanted.boundedTo(room.expandedTo(QSize(1, 1))));
}

bool ContentView::isOnScreen() const
{
    return isVisible() && windowHandle() && windowHandle()->isExposed();
}

void ContentView::offerQuitTo(QWidget *window)
{
    // Dialogs only (sheets, the wizard, alerts): a menu lists every action it holds as an entry.
    const Qt::WindowType type = window->windowType();
    if (window == this || (type != Qt::Dialog && type != Qt::Sheet))
        return;
    // One of this window's own (a sheet, a sheet's sheet, an alert), not another application
    // window's.
    for (QWidget *up = window->parentWidget(); up; up = up->parentWidget()) {
        if (up == this) {
            // Added once; it goes with the sheet.
            window->addAction(m_quitAction);
            return;
        }
    }
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    fitMinimumsToScreen();
    // The platform window exists once the widget shows; sheets wait for it to be on screen.
    if (QWindow *window = windowHandle(); window && window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    updateSetupSheet();
    updateErrorAlert();
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        offerQuitTo(static_cast<QWidget *>(watched));
    if (watched == m_watchedWindow && event->type() == QEvent::Expose && m_watchedWindow->isExposed()) {
        // After the exposure has been handled, so the window counts as exposed.
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateSetupSheet();
                updateErrorAlert();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void ContentView::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A click on the window makes the window manager activate it, also while a sheet of its own
    // blocks it: the sheet would stay in front without the keys. Once Qt has taken the change.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QMetaObject::invokeMethod(this, &ContentView::returnActivationToSheet, Qt::QueuedConnection);
}

void ContentView::returnActivationToSheet()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!isActiveWindow() || !modal || !modal->isVisible())
        return;
    // The topmost of the window's own sheets and alerts, a sheet's sheet among them.
    for (QWidget *up = modal->parentWidget(); up; up = up->parentWidget()) {
        if (up == this) {
            modal->activateWindow();
            return;
        }
    }
}

void ContentView::closeEvent(QCloseEvent *event)
{
    // Closing the one window quits the application. A list that is not on disk is written once
    // more; while that fails, the user decides before the window goes.
    if (m_unsavedAlert) {
        event->ignore();
        return;
    }
    if (!m_quitWithoutSaving) {
        if (std::optional<SaveError> failure = m_viewModel->saveForQuit()) {
            event->ignore();
            holdCloseForUnsavedList(*failure);
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The window's sheets and alerts go with it, so nothing of the window stays on screen to keep
    // the application running (a quit from a sheet); hidden, not closed, as nobody dismissed them.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible())
            continue;
        for (QWidget *up = window->parentWidget(); up; up = up->parentWidget()) {
            if (up == this) {
                window->hide();
                break;
            }
        }
    }
}

void ContentView::holdCloseForUnsavedList(const SaveError &failure)
{
    m_unsavedFailure = failure;
    QMessageBox *alert = newAlert(this);
    QPushButton *retry = alert->addButton(L10n::tryAgain(), QMessageBox::AcceptRole);
    QPushButton *quit = alert->addButton(L10n::quitAnyway(), QMessageBox::DestructiveRole);
    retry->setObjectName(QStringLiteral("tryAgain"));
    quit->setObjectName(QStringLiteral("quitAnyway"));
    // Neither choice is taken by Escape: losing the changes takes the button that says so.
    alert->setDefaultButton(retry);
    connect(alert, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton *button) {
        m_unsavedAlert = nullptr;
        m_quitWithoutSaving = button == quit;
        // Once the box has gone: trying again is closing again.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    m_unsavedAlert = alert;
    updateUnsavedAlert();
    alert->open();
}

void ContentView::updateUnsavedAlert()
{
    if (!m_unsavedAlert || !m_unsavedFailure)
        return;
    m_unsavedAlert->setWindowTitle(L10n::recordingsNotSavedAtQuit());
    m_unsavedAlert->setText(L10n::recordingsNotSavedAtQuit());
    setAlertMessage(*m_unsavedAlert, L10n::unsavedChangesLostAtQuit(m_unsavedFailure->reason()));
    for (QAbstractButton *button : m_unsavedAlert->buttons())
        button->setText(button->objectName() == QStringLiteral("tryAgain") ? L10n::tryAgain() : L10n::quitAnyway());
    // The reason may be the system's own words: never read as markup.
    for (QLabel *label : m_unsavedAlert->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (auto *title = m_unsavedAlert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(Fonts::font(TextStyle::headline));
}

// ---- The gate

void ContentView::updateGate()
{
    if (m_auth.isLoggedIn()) {
        if (!m_mainView)
            showMainView();
    } else if (m_mainView || !centralWidget()) {
        showSignIn();
    }
}

void ContentView::showSignIn()
{
    dismissMainView();
    // A new sign-in screen each time, so nothing typed survives for the next person.
    auto *login = new LoginView(m_auth, this);
    setCentralWidget(login);
    fitMinimumsToScreen();
    // Whoever comes next starts typing their address at once, also after a sign-out by keyboard.
    focusNewScreen(login, TabOrder::first(login));
}

void ContentView::focusNewScreen(QWidget *screen, QWidget *control)
{
    // Shown first, not when the layout gets round to it: the window may become active in between
    // (the sheet that changed the screen has just gone), and an active window that finds its
    // focus widget not shown gives the focus to nobody. The control would get the keys all the
    // same, without being told: no caret, no ring.
    screen->show();
    if (control)
        control->setFocus(Qt::OtherFocusReason);
}

void ContentView::dismissMainView()
{
    // Sheets and the alert belong to the signed-in view: they go with it, without counting as
    // closed by the user. Deleted later, as one of them may be what signed the user out.
    for (QPointer<QDialog> *sheet : {&m_settingsSheet, &m_accountSheet, &m_adminSheet, &m_setupSheet}) {
        if (*sheet) {
            disconnect(*sheet, nullptr, this, nullptr);
            (*sheet)->hide();
            (*sheet)->deleteLater();
        }
        *sheet = nullptr;
    }
    if (m_errorAlert) {
        disconnect(m_errorAlert, nullptr, this, nullptr);
        m_errorAlert->hide();
        m_errorAlert->deleteLater();
        m_errorAlert = nullptr;
    }
    if (m_toolBar) {
        removeToolBar(m_toolBar);
        m_toolBar->deleteLater();
    }
    m_toolBar = nullptr;
    m_mainView = nullptr;
    m_splitView = nullptr;
    m_sidebar = nullptr;
    m_detailPane = nullptr;
    m_recordView = nullptr;
    m_detailView = nullptr;
}

void ContentView::showMainView()
{
    // The toolbar first. Tab reads the window from the top, toolbar, sidebar, detail pane, and
    // follows the order in which the controls were made: one made later, as the detail pane's
    // views are whenever they come, joins the end of the window's chain.
    buildToolBar();
    auto *view = new QWidget(this);
    auto *split = new SplitView(view);
    auto *sidebar = new SidebarView(*m_viewModel, split);
    auto *pane = new QWidget(split);
    pane->setBackgroundRole(QPalette::Base);
    pane->setAutoFillBackground(true);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    split->addWidget(sidebar);
    split->addWidget(pane);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    m_mainView = view;
    m_splitView = split;
    m_sidebar = sidebar;
    m_detailPane = pane;
    setCentralWidget(view);
    fitMinimumsToScreen();
    updateDetail();
    // The work starts in the pane, on the record button: not on the first toolbar button, where
    // Space would open a sheet unseen, and not nowhere, as after the sign-in screen went away.
    focusNewScreen(view, TabOrder::first(m_detailPane));
    retranslate();
    updateSetupSheet();
    updateErrorAlert();
}

// ---- Toolbar

void ContentView::buildToolBar()
{
    auto *bar = new WindowToolBar(this);
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(kToolIcon, kToolIcon));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->toggleViewAction()->setVisible(false);
    // The toolbar layout reads its margins across its orientation: keep them even.
    bar->layout()->setContentsMargins(8, 8, 8, 8);
    bar->layout()->setSpacing(6);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    m_adminAction = bar->addAction(QString(), this, &ContentView::presentAdmin);
    m_adminAction->setObjectName(QStringLiteral("adminAction"));
    m_accountAction = bar->addAction(QString(), this, &ContentView::presentAccount);
    m_accountAction->setObjectName(QStringLiteral("accountAction"));
    m_settingsAction = bar->addAction(QString(), this, &ContentView::presentSettings);
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    // A toolbar's buttons take no focus of their own: the keyboard reaches these, and Return
    // presses them as Space does.
    for (QAction *action : {m_adminAction, m_accountAction, m_settingsAction}) {
        QWidget *button = bar->widgetForAction(action);
        button->setFocusPolicy(Qt::TabFocus);
        new KeyboardFocus(button);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    m_toolBar = bar;
    refreshToolBarIcons();
    updateAdminButton();
}

void ContentView::refreshToolBarIcons()
{
    if (!m_toolBar)
        return;
    const QPalette &pal = palette();
    m_adminAction->setIcon(Symbols::icon(QStringLiteral("shield.fill"), Theme::system(SystemColor::orange, pal)));
    m_accountAction->setIcon(Symbols::icon(QStringLiteral("person.circle"), Theme::foreground(pal)));
    m_settingsAction->setIcon(Symbols::icon(QStringLiteral("gearshape"), Theme::foreground(pal, Hierarchy::secondary)));
}

void ContentView::updateAdminButton()
{
    if (m_adminAction)
        m_adminAction->setVisible(m_auth.isAdmin());
}

// ---- Sheets

void ContentView::present(QPointer<QDialog> &slot, const std::function<QDialog *(QWidget *parent)> &make)
{
    if (!m_mainView || slot)
        return;
    // A new sheet each time, in its initial state, on the signed-in view.
    QDialog *sheet = make(m_mainView);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    slot = sheet;
    // Closed now, although the sheet itself goes a moment later.
    connect(sheet, &QDialog::finished, this, [&slot, sheet] {
        if (slot == sheet)
            slot = nullptr;
    });
    sheet->open();
}

void ContentView::presentSettings()
{
    present(m_settingsSheet, [this](QWidget *parent) { return new SettingsView(*m_viewModel, m_auth.api(), parent); });
}

void ContentView::presentAccount()
{
    present(m_accountSheet, [this](QWidget *parent) { return new AccountView(m_auth, m_auth.api(), parent); });
}

void ContentView::presentAdmin()
{
    if (m_auth.isAdmin())
        present(m_adminSheet, [this](QWidget *parent) { return new AdminView(m_auth.api(), parent); });
}

// The setup wizard shows while a user is signed in and setup is not complete. Closing it in any
// way completes setup for good.
void ContentView::updateSetupSheet()
{
    if (!m_mainView || !isOnScreen())
        return;
    const bool wanted = m_auth.isLoggedIn() && !AppSettings::shared().hasCompletedSetup();
    if (wanted && !m_setupSheet) {
        present(m_setupSheet,
                [this](QWidget *parent) { return new SetupView(*m_viewModel, PermissionService::shared(), parent); });
        connect(m_setupSheet, &QDialog::finished, this, &ContentView::setupSheetClosed);
    } else if (!wanted && m_setupSheet) {
        m_setupSheet->close();
    }
}

void ContentView::setupSheetClosed()
{
    m_setupSheet = nullptr;
    if (!AppSettings::shared().hasCompletedSetup())
        AppSettings::shared().setHasCompletedSetup(true);
}

// ---- Error alert

void ContentView::updateErrorAlert()
{
    if (!m_mainView || !isOnScreen())
        return;
    if (!m_viewModel->showError()) {
        if (m_errorAlert)
            m_errorAlert->close();
        return;
    }
    const bool opening = !m_errorAlert;
    if (opening) {
        // One alert for each message, one at a time: a later error waits in the view model until
        // this one is dismissed, and then comes as an alert of its own.
        QMessageBox *alert = newAlert(m_mainView);
        QPushButton *ok = alert->addButton(L10n::ok(), QMessageBox::AcceptRole);
        alert->setDefaultButton(ok);
        alert->setEscapeButton(ok);
        connect(alert, &QDialog::finished, this, &ContentView::errorAlertClosed);
        m_errorAlert = alert;
        m_errorAlertMessage = m_viewModel->errorMessage().value_or(QString());
    }
    // Later calls change only the language: the message the user is reading stays as it is.
    m_errorAlert->setWindowTitle(L10n::error());
    m_errorAlert->setText(L10n::error());
    setAlertMessage(*m_errorAlert, m_errorAlertMessage.isEmpty() ? L10n::unknownError() : m_errorAlertMessage);
    // Messages come from the backend and the system: never read as markup.
    for (QLabel *label : m_errorAlert->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    if (auto *title = m_errorAlert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(Fonts::font(TextStyle::headline));
    if (opening)
        m_errorAlert->open();
}

void ContentView::errorAlertClosed()
{
    m_errorAlert = nullptr;
    if (m_viewModel->showError())
        m_viewModel->setShowError(false);
}

// ---- Export

void ContentView::chooseSaveLocation(const QString &proposedName, std::function<void(std::optional<QString>)> done)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(this, L10n::export_(), QDir(folder).filePath(proposedName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({L10n::markdownFiles(), L10n::textFiles()});
    dialog->setDefaultSuffix(QStringLiteral("md"));
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

// ---- Detail pane

std::optional<Recording> ContentView::shownRecording() const
{
    const std::optional<Recording> &selected = m_viewModel->selectedRecording();
    if (!selected)
        return std::nullopt;
    // The list's entry shows a step's progress ("Transcribing...") that the selection does not.
    for (const Recording &recording : m_viewModel->recordings()) {
        if (recording.id == selected->id)
            return recording;
    }
    // Gone from the list (a start that failed, a deletion): nothing is left to show.
    return std::nullopt;
}

void ContentView::updateDetail()
{
    if (!m_detailPane)
        return;
    // The keyboard's focus stays where the work goes on when the pane's view changes: the record
    // button that started a recording goes with its screen.
    enum class Focus { stays, toFirst, toStop };
    QWidget *const focus = focusWidget();
    const auto heldIn = [focus](const QWidget *view) { return view && focus && view->isAncestorOf(focus); };
    const auto replace = [this](QWidget *old, QWidget *now, Focus move) {
        m_detailPane->layout()->addWidget(now);
        if (move != Focus::stays) {
            now->show();
            QWidget *next = move == Focus::toStop ? m_sidebar->recordButton() : TabOrder::first(now);
            if (next)
                next->setFocus(Qt::OtherFocusReason);
        }
        if (old) {
            // Later: the old view may be the one whose button caused this change.
            old->hide();
            m_detailPane->layout()->removeWidget(old);
            old->deleteLater();
        }
    };
    const std::optional<Recording> shown = shownRecording();
    if (!shown) {
        if (!m_recordView) {
            // Back on the record screen, on its first control: from the view that goes, or from
            // the stop button where a start that never began had put the keyboard.
            const bool follows = heldIn(m_detailView) || (m_focusOnStopForStart && focus == m_sidebar->recordButton());
            m_focusOnStopForStart = false;
            auto *view = new MainRecordView(*m_viewModel, m_detailPane);
            replace(m_detailView, view, follows ? Focus::toFirst : Focus::stays);
            m_detailView = nullptr;
            m_recordView = view;
        }
        return;
    }
    if (m_detailView) {
        // The same view follows the selection; it reacts to a new id itself.
        m_detailView->setRecording(*shown);
        return;
    }
    // A recording started from the record screen: the keyboard goes to what stops it, so the key
    // that started it stops it. Otherwise to the first control of the recording's view.
    Focus move = Focus::stays;
    if (heldIn(m_recordView)) {
        m_focusOnStopForStart = shown->status == RecordingStatus::recording;
        move = m_focusOnStopForStart ? Focus::toStop : Focus::toFirst;
    }
    auto *view = new RecordingDetailView(*shown, *m_viewModel, m_detailPane);
    replace(m_recordView, view, move);
    m_recordView = nullptr;
    m_detailView = view;
}
