#include "AwaitTask.h"
#include "SoundTools.h"
#include "TestEnvironment.h"
#include "ThreadPoolHold.h"

#include "audio/PermissionService.h"
#include "audio/RunBlocking.h"
#include "platform/pulse/PulseContext.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::PrivateSoundServer;

// Runs against the sound server of scripts/dev-services; the other cases start one of their own.
class TestPermissions : public QObject
{
    Q_OBJECT

private slots:
    void flagsFollowTheSoundServer_data();
    void flagsFollowTheSoundServer();
    void requestsNeverBlockTheMainThread();
    void checkScreenCaptureAlone();
    void sharedInstance();
};

void TestPermissions::flagsFollowTheSoundServer_data()
{
    QTest::addColumn<QString>("server"); // "shared", "none", or the modules of a server of its own
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("screen");
    QTest::newRow("test sound server") << u"shared"_s << true << true;
    QTest::newRow("no sound server") << u"none"_s << false << false;
    QTest::newRow("monitor as default source") << u"load-module module-null-sink sink_name=out"_s << false << true;
    // System audio is the default output's monitor: without an output there is none to record.
    QTest::newRow("no devices at all") << u""_s << false << false;
    QTest::newRow("microphone, no output") << u"load-module module-sine-source source_name=sine"_s << true << false;
}

void TestPermissions::flagsFollowTheSoundServer()
{
    QFETCH(QString, server);
    QFETCH(bool, microphone);
    QFETCH(bool, screen);
    std::unique_ptr<PrivateSoundServer> own;
    std::shared_ptr<PulseContext> context;
    if (server == u"shared"_s) {
        context = PulseContext::shared();
    } else if (server == u"none"_s) {
        context = std::make_shared<PulseContext>("unix:/nonexistent-vantrell-socket/native");
    } else {
        own = std::make_unique<PrivateSoundServer>(QStringList{server});
        QVERIFY(own->isRunning());
        context = std::make_shared<PulseContext>(own->server().toStdString());
    }
    PermissionService service(context);
    QVERIFY(!service.allPermissionsChecked());
    QSignalSpy checked(&service, &PermissionService::allPermissionsCheckedChanged);
    for (int round = 0; round < 2; ++round) { // a second request ends the same
        await(service.requestAllPermissions());
        QCOMPARE(service.microphoneGranted(), microphone);
        QCOMPARE(service.speechGranted(), true);
        QCOMPARE(service.screenCaptureGranted(), screen);
        QVERIFY(service.allPermissionsChecked());
    }
    QCOMPARE(checked.size(), 2);
    QVERIFY(checked.last().at(0).toBool());
}

void TestPermissions::requestsNeverBlockTheMainThread()
{
    PermissionService service(PulseContext::shared());
    QSignalSpy microphone(&service, &PermissionService::microphoneGrantedChanged);
    // The probes wait for the sound server on the pool of blocking work: the request returns
    // suspended. The pool is held, or a probe that ends at once lets the request go on before
    // the test looks.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    auto request = service.requestAllPermissions();
    QVERIFY(!request.isReady());
    QVERIFY(microphone.isEmpty());
    hold.release();
    QTRY_VERIFY(request.isReady());
    QVERIFY(service.allPermissionsChecked());
}

void TestPermissions::checkScreenCaptureAlone()
{
    PermissionService service(PulseContext::shared());
    await(service.checkScreenCapture());
    QVERIFY(service.screenCaptureGranted());
    QVERIFY(!service.microphoneGranted());
    QVERIFY(!service.speechGranted());
    QVERIFY(!service.allPermissionsChecked());
}

void TestPermissions::sharedInstance()
{
    PermissionService &shared = PermissionService::shared();
    QCOMPARE(&shared, &PermissionService::shared());
    await(shared.requestAllPermissions());
    QVERIFY(shared.microphoneGranted());
    QVERIFY(shared.allPermissionsChecked());
}

VANTRELL_TEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
