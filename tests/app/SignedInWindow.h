#pragma once

// What the window tests that walk every screen share: a client of the stand-in, the window it
// signs in to, and the detail view's tabs.

#include "AwaitTask.h"

#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QAction>
#include <QTest>

#include <algorithm>
#include <memory>

namespace vantrell::test {

struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;
};

// Signs in and opens the window; null when it never becomes active and settled. The
// administrator's button comes with the profile; the list is read in the background.
inline std::unique_ptr<ContentView> openSignedInWindow(Session &session, const QString &email, const QString &password)
{
    await(session.auth.login(email, password));
    auto window = std::make_unique<ContentView>(session.auth);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    if (!QTest::qWaitFor([&] { return window->adminAction()->isVisible() && !window->viewModel().isLoading(); }))
        return nullptr;
    return window;
}

inline RecordingDetailView *detailOf(ContentView &window)
{
    return qobject_cast<RecordingDetailView *>(window.detailContent());
}

// The tab shown, once the one before it has faded out.
inline bool showsOnlyTab(RecordingDetailView *detail, int tab)
{
    QWidget *content = detail->tabContent();
    if (detail->selectedTab() != tab || !content || !content->isVisible())
        return false;
    const QList<QWidget *> tabs = content->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::count_if(tabs.begin(), tabs.end(), [](QWidget *w) { return w->isVisible(); }) == 1;
}

}
