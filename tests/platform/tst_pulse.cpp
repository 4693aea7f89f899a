/*
 * Exercises the PulseAudio wrapper against live sound servers: it connects, reads server, sink and
 * source information, and records through PulseRecordStream. The record tests drain the stream on
 * a reader thread. Meanwhile the test thread polls a shared atomic counter, then calls stop() and
 * joins the reader. The reader's loop ends once read() returns false, and only after the join does
 * the test touch the collected samples. The failure tests run a private server that can be killed
 * or lose its source, then compare failure() with the expected text, which is empty for a plain
 * stop.
 */
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::findTone;
using vantrell::test::PrivateSoundServer;
using vantrell::test::SampleSpan;
using vantrell::test::steadyAmplitude;
using vantrell::test::TonePlayer;

// Runs against the sound server of scripts/dev-services: a null sink "ci_speaker" (default sink)
// and the virtual microphone "ci_mic" (default source) fed through "ci_mic_feed".
class TestPulse : public QObject
{
    Q_OBJECT

private slots:
    void noServerFailsWithTheServersText();
    void findsTheDevices();
    void serverWithoutDevices();
    void recordStreamDeliversTheSource_data();
    void recordStreamDeliversTheSource();
    void recordStreamOnUnknownSourceFails();
    void recordStreamTellsAFailureFromAStop_data();
    void recordStreamTellsAFailureFromAStop();
};

void TestPulse::noServerFailsWithTheServersText()
{
    // Nothing listens on this socket path, so the connection is refused, and the error carries the
    // server library's own text unchanged.
    PulseContext context("unix:/nonexistent-vantrell-socket/native");
    for (int attempt = 0; attempt < 2; ++attempt) { // and again: a failed connection is retried
        try {
            context.serverInfo();
            QFAIL("no error");
        } catch (const PulseError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), u"Connection refused"_s);
        }
    }
}

void TestPulse::findsTheDevices()
{
    // The shared context talks to the default server, so these checks depend on its fixed setup: a
    // 48 kHz stereo speaker and a 48 kHz mono microphone.
    PulseContext &context = *PulseContext::shared();
    const PulseServerInfo server = context.serverInfo();
    QCOMPARE(server.defaultSinkName, std::string("ci_speaker"));
    QCOMPARE(server.defaultSourceName, std::string("ci_mic"));

    const auto sink = context.sinkInfo("ci_speaker");
    QVERIFY(sink);
    // The monitor source takes the sink's name with ".monitor" appended, and it is listed among
    // the sources with isMonitor set.
    QCOMPARE(sink->monitorSourceName, std::string("ci_speaker.monitor"));
    QCOMPARE(sink->sampleRate, 48000u);
    QCOMPARE(sink->channels, uint8_t(2));

    const auto mic = context.sourceInfo("ci_mic");
    QVERIFY(mic);
    QVERIFY(!mic->isMonitor);
    QCOMPARE(mic->sampleRate, 48000u);
    QCOMPARE(mic->channels, uint8_t(1));
    const auto monitor = context.sourceInfo("ci_speaker.monitor");
    QVERIFY(monitor);
    QVERIFY(monitor->isMonitor);

    // An unknown name gives an empty result rather than an exception, unlike a failed connection.
    QVERIFY(!context.sinkInfo("no_such_sink"));
    QVERIFY(!context.sourceInfo("no_such_source"));
}

void TestPulse::serverWithoutDevices()
{
    // Started with no module lines, the private server has no sink or source, so the default names
    // come back empty instead of failing.
    PrivateSoundServer server({});
    QVERIFY(server.isRunning());
    PulseContext context(server.server().toStdString());
    const PulseServerInfo info = context.serverInfo();
    QVERIFY(info.defaultSinkName.empty());
    QVERIFY(info.defaultSourceName.empty());
}

void TestPulse::recordStreamDeliversTheSource_data()
{
    // Either the source's own 48000 Hz, or 16000 Hz, which the server has to resample to.
    QTest::addColumn<uint32_t>("rate");
    QTest::newRow("the source's rate") << 48000u;
    QTest::newRow("converted by the server") << 16000u;
}

void TestPulse::recordStreamDeliversTheSource()
{
    QFETCH(uint32_t, rate);
    // The 660 Hz tone at amplitude 0.3 goes into the feed that reaches ci_mic, and it is already
    // playing when the stream opens.
    TonePlayer tone(u"ci_mic_feed"_s, 660, 0.3);
    PulseRecordStream stream(PulseContext::shared(), "ci_mic", rate, "test");
    std::vector<float> samples;
    std::atomic<size_t> received = 0;
    std::atomic<bool> ended = false;
    // read() blocks until a chunk comes and returns false once the stream ends. Growth stops after
    // two seconds' worth (2 * rate, 96000 at 48000 Hz), although the last chunk may overshoot.
    // received lets the test thread watch progress without touching the vector.
    std::thread reader([&] {
        std::vector<float> chunk;
        while (stream.read(chunk)) {
            if (samples.size() < 2 * rate)
                samples.insert(samples.end(), chunk.begin(), chunk.end());
            received = samples.size();
            chunk.clear();
        }
        ended = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(received >= 2 * rate, 20000);
    // stop() makes read() return false, so the reader leaves its loop; joining it before using
    // samples keeps the two threads off the vector at the same time.
    stream.stop();
    reader.join();
    QVERIFY(ended);

    // The tone played before the stream began: from where it is first heard to the end it is
    // there without a gap, at the level it was played.
    const SampleSpan heard = findTone(samples, int(rate), 660, 0.15);
    // The tone must be heard for at least a second and must reach within rate / 20 samples of the
    // end (2400 at 48000 Hz, 800 at 16000 Hz), that is, within 50 ms.
    QVERIFY2(heard.count >= rate && heard.end() + rate / 20 > samples.size(),
             qPrintable(u"heard from %1 to %2 of %3"_s.arg(heard.from).arg(heard.end()).arg(samples.size())));
    const double amplitude = steadyAmplitude(samples, int(rate), 660, heard);
    // The level must survive the server's conversion to within 0.05 of the played 0.3.
    QVERIFY2(std::abs(amplitude - 0.3) < 0.05, qPrintable(QString::number(amplitude)));
}

void TestPulse::recordStreamOnUnknownSourceFails()
{
    try {
        // The constructor throws for a source name the server does not know.
        PulseRecordStream stream(PulseContext::shared(), "no_such_source", 48000, "test");
        QFAIL("no error");
    } catch (const PulseError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), u"No such entity"_s);
    }
}

void TestPulse::recordStreamTellsAFailureFromAStop_data()
{
    // end picks how the recording is ended; failure is the expected text of failure(), where empty
    // means a clean end.
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("failure");
    QTest::newRow("stopped") << u"stop"_s << QString();
    // A stop waits for what the source captured until then, but not for a source that stalled.
    QTest::newRow("stopped while the source is suspended") << u"suspend"_s << QString();
    QTest::newRow("server killed") << u"kill"_s << u"Connection terminated"_s;
    QTest::newRow("source removed") << u"unload"_s << u"Entity killed"_s;
}

void TestPulse::recordStreamTellsAFailureFromAStop()
{
    QFETCH(QString, end);
    QFETCH(QString, failure);
    // A private server with a sine source, so it can be suspended, unloaded or killed without
    // disturbing the shared server.
    PrivateSoundServer server({u"load-module module-sine-source source_name=sine"_s});
    QVERIFY(server.isRunning());
    // The stream gets its own context, so killing this server leaves PulseContext::shared()
    // untouched.
    PulseRecordStream stream(std::make_shared<PulseContext>(server.server().toStdString()), "sine", 48000, "test");
    std::atomic<size_t> received = 0;
    std::atomic<bool> ended = false;
    std::thread reader([&] {
        std::vector<float> chunk;
        while (stream.read(chunk)) {
            received += chunk.size();
            chunk.clear();
        }
        ended = true;
    });
    // More than 4800 samples: the stream is under way before it is ended.
    QTRY_VERIFY_WITH_TIMEOUT(received > 4800, 10000);
    // Set to whether the pactl command succeeded; stop and kill leave it true.
    bool ending = true;
    if (end == u"stop"_s) {
        stream.stop();
    } else if (end == u"suspend"_s) {
        // Once suspended, the source sends nothing more, yet the following stop must still return,
        // and failure() stays empty.
        ending = server.pactl({u"suspend-source"_s, u"sine"_s, u"1"_s});
        stream.stop();
    } else if (end == u"kill"_s) {
        server.kill();
    } else {
        // Unloading the module removes the source mid-stream; the stream must end on its own and
        // report "Entity killed".
        ending = server.pactl({u"unload-module"_s, u"module-sine-source"_s});
    }
    if (!ending)
        stream.stop(); // so that the reader ends and the failure is reported
    // For kill and unload nothing calls stop(), so the reader has to end by itself within the ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    reader.join();
    // Checked only after the join, so that a failed pactl still lets the reader finish first.
    QVERIFY(ending);
    QCOMPARE(QString::fromStdString(stream.failure()), failure);
}

VANTRELL_TEST_MAIN(TestPulse)
#include "tst_pulse.moc"
