// The sidebar's list model checked by QAbstractItemModelTester through everything the sidebar
// does with it: the list loaded, a recording added at the top, recordings changed and deleted,
// the search narrowing and widening the list, and the selection and the pointer moving over it.
#include "StoredList.h"
#include "TestEnvironment.h"

#include "app/RecordingListModel.h"
#include "app/SidebarView.h"
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;

namespace {
// Stored newest first, a minute apart.
QList<Recording> recordingsTitled(const QStringList &titles, const QDateTime &newest)
{
    QList<Recording> list;
    QDateTime date = newest;
    for (const QString &title : titles) {
        list.append(Recording{.title = title,
                              .date = date,
                              .duration = 60,
                              .audioFileName = title + u".m4a"_s,
                              .status = RecordingStatus::completed});
        date = date.addSecs(-60);
    }
    return list;
}

QStringList shownTitles(const RecordingListModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles << model.recordingAt(row).title;
    return titles;
}

const Recording &titled(const RecorderViewModel &viewModel, const QString &title)
{
    for (const Recording &r : viewModel.recordings()) {
        if (r.title == title)
            return r;
    }
    qFatal("no recording titled %s", qPrintable(title));
}
}

class TestRecordingListModel : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::reset(); }
    void staysConsistentThroughTheSidebar();
};

void TestRecordingListModel::staysConsistentThroughTheSidebar()
{
    const QDateTime now = QDateTime::currentDateTime();
    StorageService::shared().saveRecordings(recordingsTitled({u"Standup"_s, u"Budget review"_s, u"Retro"_s}, now));
    const auto viewModel = RecorderViewModel::create();
    SidebarView sidebar(*viewModel);
    RecordingListModel &model = *sidebar.listModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(shownTitles(model), (QStringList{u"Standup"_s, u"Budget review"_s, u"Retro"_s}));

    // A new recording at the top.
    QList<Recording> stored = vantrell::test::storedRecordings();
    stored.prepend(recordingsTitled({u"Kickoff"_s}, now.addSecs(60)).first());
    StorageService::shared().saveRecordings(stored);
    viewModel->loadRecordings();
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Kickoff"_s, u"Standup"_s, u"Budget review"_s, u"Retro"_s}));

    // Selected and under the pointer, then changed in place.
    viewModel->setSelectedRecording(titled(*viewModel, u"Standup"_s));
    model.setHoveredId(titled(*viewModel, u"Retro"_s).id);
    QVERIFY(model.isSelected(1) && model.isHovered(3));
    viewModel->renameRecording(titled(*viewModel, u"Standup"_s), u"Daily standup"_s);
    viewModel->addParticipant(titled(*viewModel, u"Retro"_s), u"Ann"_s);
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Kickoff"_s, u"Daily standup"_s, u"Budget review"_s, u"Retro"_s}));
    QCOMPARE(model.recordingAt(3).participants.size(), 1);

    // The search narrows the list, to nothing, and widens it again.
    sidebar.setSearchText(u"R"_s);
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Budget review"_s, u"Retro"_s}));
    sidebar.setSearchText(u"nothing like it"_s);
    QTRY_COMPARE(shownTitles(model), QStringList());
    sidebar.setSearchText(u"up"_s);
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Daily standup"_s}));
    QVERIFY(model.isSelected(0));

    // Deleted while the search is on, and after.
    viewModel->deleteRecording(titled(*viewModel, u"Daily standup"_s));
    QTRY_COMPARE(shownTitles(model), QStringList());
    sidebar.setSearchText(QString());
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Kickoff"_s, u"Budget review"_s, u"Retro"_s}));
    viewModel->deleteRecording(titled(*viewModel, u"Retro"_s)); // the one under the pointer
    QTRY_COMPARE(shownTitles(model), (QStringList{u"Kickoff"_s, u"Budget review"_s}));
    viewModel->deleteRecording(titled(*viewModel, u"Kickoff"_s));
    viewModel->deleteRecording(titled(*viewModel, u"Budget review"_s));
    QTRY_COMPARE(model.rowCount(), 0);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestRecordingListModel)
#include "tst_recordinglistmodel.moc"
