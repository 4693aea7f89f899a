// One keystroke in the sidebar's search field with 1,000 recordings: the key, the filter, the
// list and its repaint, until the event loop is idle again. Beside it, in the same run, a
// QListView over a QSortFilterProxyModel of the same titles, filtered the same way.
//   build/bench/bench_sidebar_search
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/SearchField.h"
#include "app/SidebarView.h"
#include "model/StorageService.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
const QStringList kKinds = {u"Weekly sync"_s,  u"Budget review"_s, u"Design critique"_s,    u"Customer call"_s,
                            u"1:1 with Ann"_s, u"Hiring panel"_s,  u"Quarterly planning"_s, u"Standup"_s};
// What a user types, one key at a time, and takes back again.
const QStringList kQueries = {u"budget"_s, u"sync 4"_s, u"customer call 12"_s, u"design"_s, u"plan"_s};

QList<Recording> library()
{
    QList<Recording> list;
    QDateTime date = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        list.append(Recording{.title = u"%1 %2"_s.arg(kKinds[i % kKinds.size()]).arg(i / kKinds.size()),
                              .date = date,
                              .duration = 1800.0 + i,
                              .audioFileName = u"meeting_%1.m4a"_s.arg(i),
                              .status = RecordingStatus::completed});
        date = date.addSecs(-3600);
    }
    return list;
}

struct Timings
{
    std::vector<double> ms;
    int listPaints = 0;
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-34s median %6.3f ms, 90th %6.3f ms, worst %6.3f ms over %zu keystrokes (%d list paints)\n", what,
                    ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), ms.size(), listPaints);
    }
};

// Counts the paints of the list.
struct Paints : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Types every query into the field and deletes it again, timing each key until all is painted.
Timings type(QLineEdit *field, QListView *list)
{
    Paints paints;
    list->viewport()->installEventFilter(&paints);
    Timings timings;
    QElapsedTimer timer;
    const auto key = [&](auto press) {
        timer.start();
        press();
        QCoreApplication::processEvents();
        timings.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    for (int round = 0; round < 3; ++round) {
        for (const QString &query : kQueries) {
            for (const QChar c : query)
                key([&] { QTest::keyClick(field, c.toLatin1()); });
            for (qsizetype i = 0; i < query.size(); ++i)
                key([&] { QTest::keyClick(field, Qt::Key_Backspace); });
        }
    }
    timings.listPaints = paints.count;
    return timings;
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(Appearance::light);
    // As the application does.
    AppDelegate::limitPaintingThreads();

    const QList<Recording> recordings = library();
    StorageService::shared().saveRecordings(recordings);
    const auto viewModel = RecorderViewModel::create();
    SidebarView sidebar(*viewModel);
    sidebar.resize(SidebarView::idealColumnWidth, 800);
    sidebar.show();
    QCoreApplication::processEvents();
    type(sidebar.searchField()->lineEdit(), sidebar.listView()).print("SidebarView, 1,000 recordings:");

    // The reference: Qt's own filter over the same titles, in a window of the same size.
    QStringList titles;
    for (const Recording &r : recordings)
        titles << r.title;
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *list = new QListView(&window);
    QStringListModel source(titles);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    list->setModel(&proxy);
    list->setUniformItemSizes(true);
    QObject::connect(field, &QLineEdit::textChanged, &proxy, &QSortFilterProxyModel::setFilterFixedString);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(list);
    window.resize(SidebarView::idealColumnWidth, 800);
    window.show();
    QCoreApplication::processEvents();
    type(field, list).print("QSortFilterProxyModel, same titles:");
    std::printf("target: <= 2 ms per keystroke\n");
    return 0;
}
