#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/L10n.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;

namespace {

void storeRaw(const QString &key, const QVariant &value)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    s.setValue(key, value);
    s.sync();
}

QStringList storedKeys()
{
    const QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    return s.allKeys();
}

QString documents()
{
    return TestEnvironment::home() + u"/Documents"_s;
}
}

using Setter = std::function<void(AppSettings &)>;
Q_DECLARE_METATYPE(Setter)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::reset(); }

    void defaultsAreReadWithoutWriting();
    void unknownStoredTextsFallBackAndStay_data();
    void unknownStoredTextsFallBackAndStay();
    void firstStorageReadCreatesAndStoresDefaultFolder();
    void chosenMissingFolderIsReturnedAndCreatedByAudioDirectory();
    void everySetterStoresThenNotifies_data();
    void everySetterStoresThenNotifies();
    void readsFromOtherThreads();
    void outsideChangesReachTheKeptValues_data();
    void outsideChangesReachTheKeptValues();
    void textsFollowLanguageAtReadTime();
    void composedTexts();
    void enumerationTexts();
};

void TestSettings::defaultsAreReadWithoutWriting()
{
    AppSettings &s = AppSettings::shared();
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    QCOMPARE(s.audioSource(), AudioSource::systemAudio);
    // No speech layer has said that a German model is installed.
    QCOMPARE(s.transcriptionLanguage(), TranscriptionLanguage::english);
    QVERIFY(s.autoTranscribe());
    QVERIFY(s.autoSummarize());
    QVERIFY(!s.hasCompletedSetup());
    QCOMPARE(s.storageDirectory(), QString());
    QVERIFY(!L10n::isGerman());
    QCOMPARE(storedKeys(), QStringList());
}

void TestSettings::unknownStoredTextsFallBackAndStay_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("appLanguage other") << u"appLanguage"_s << u"fr"_s;
    QTest::newRow("appLanguage upper case") << u"appLanguage"_s << u"DE"_s;
    QTest::newRow("transcription de") << u"transcriptionLanguage"_s << u"de"_s;
    QTest::newRow("transcription en") << u"transcriptionLanguage"_s << u"en"_s;
    QTest::newRow("audioSource empty") << u"audioSource"_s << QString();
    QTest::newRow("audioSource case") << u"audioSource"_s << u"Microphone"_s;
}

void TestSettings::unknownStoredTextsFallBackAndStay()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    storeRaw(key, stored);
    AppSettings &s = AppSettings::shared();
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    // A stored text falls back to German; a language never stored reads as English here.
    QCOMPARE(s.transcriptionLanguage(),
             key == u"transcriptionLanguage"_s ? TranscriptionLanguage::german : TranscriptionLanguage::english);
    QCOMPARE(s.audioSource(), AudioSource::systemAudio);
    const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    QCOMPARE(raw.value(key).toString(), stored);
}

void TestSettings::firstStorageReadCreatesAndStoresDefaultFolder()
{
    AppSettings &s = AppSettings::shared();
    QSignalSpy spy(&s, &AppSettings::changed);
    const QString folder = s.storageURL();
    QCOMPARE(folder, documents() + u"/Vantrell"_s);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(s.storageDirectory(), folder);
    QCOMPARE(spy.count(), 1);

    QCOMPARE(s.storageURL(), folder);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(s.audioDirectory(), folder + u"/Recordings"_s);
    QVERIFY(QFileInfo(folder + u"/Recordings"_s).isDir());
}

void TestSettings::chosenMissingFolderIsReturnedAndCreatedByAudioDirectory()
{
    AppSettings &s = AppSettings::shared();
    const QString chosen = TestEnvironment::home() + u"/elsewhere/store"_s;
    s.setStorageDirectory(chosen);
    QCOMPARE(s.storageURL(), chosen);
    QVERIFY(!QFileInfo::exists(chosen));
    QCOMPARE(s.audioDirectory(), chosen + u"/Recordings"_s);
    QVERIFY(QFileInfo(chosen + u"/Recordings"_s).isDir());

    // A folder that cannot be made is still returned, silently.
    QFile blocker(TestEnvironment::home() + u"/file"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.setStorageDirectory(blocker.fileName());
    QCOMPARE(s.audioDirectory(), blocker.fileName() + u"/Recordings"_s);
}

void TestSettings::everySetterStoresThenNotifies_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("storageDirectory") << Setter([](AppSettings &s) { s.setStorageDirectory(u"/x"_s); })
                                      << u"storageDirectory"_s << QVariant(u"/x"_s);
    QTest::newRow("autoTranscribe unchanged")
        << Setter([](AppSettings &s) { s.setAutoTranscribe(true); }) << u"autoTranscribe"_s << QVariant(true);
    QTest::newRow("autoSummarize") << Setter([](AppSettings &s) { s.setAutoSummarize(false); }) << u"autoSummarize"_s
                                   << QVariant(false);
    QTest::newRow("hasCompletedSetup") << Setter([](AppSettings &s) { s.setHasCompletedSetup(true); })
                                       << u"hasCompletedSetup"_s << QVariant(true);
    QTest::newRow("appLanguage") << Setter([](AppSettings &s) { s.setAppLanguage(AppLanguage::german); })
                                 << u"appLanguage"_s << QVariant(u"de"_s);
    QTest::newRow("audioSource") << Setter([](AppSettings &s) { s.setAudioSource(AudioSource::both); })
                                 << u"audioSource"_s << QVariant(u"both"_s);
    QTest::newRow("transcriptionLanguage")
        << Setter([](AppSettings &s) { s.setTranscriptionLanguage(TranscriptionLanguage::english); })
        << u"transcriptionLanguage"_s << QVariant(u"en-US"_s);
}

void TestSettings::everySetterStoresThenNotifies()
{
    QFETCH(Setter, set);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    AppSettings &s = AppSettings::shared();
    QVariant seen;
    auto c = connect(&s, &AppSettings::changed, this, [&] {
        const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
        seen = raw.value(key);
    });
    QSignalSpy spy(&s, &AppSettings::changed);
    set(s);
    disconnect(c);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(seen.toString(), value.toString());
}

void TestSettings::readsFromOtherThreads()
{
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    auto future = QtConcurrent::run([] {
        QStringList seen;
        for (int i = 0; i < 200; ++i)
            seen << L10n::error();
        return seen;
    });
    for (int i = 0; i < 200; ++i)
        AppSettings::shared().setAutoSummarize(i % 2);
    const QStringList seen = future.result();
    QCOMPARE(seen.count(u"Fehler"_s), 200);
}

void TestSettings::outsideChangesReachTheKeptValues_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced, as another process saves") << false;
    QTest::newRow("edited in place") << true;
}

void TestSettings::outsideChangesReachTheKeptValues()
{
    QFETCH(bool, inPlace);
    AppSettings &s = AppSettings::shared();
    s.setAutoSummarize(false);
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    QVERIFY(!s.autoSummarize());
    QSignalSpy spy(&s, &AppSettings::changed);

    const QString path =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s).fileName();
    const QByteArray content = "[General]\nappLanguage=de\nautoSummarize=true\n";
    if (inPlace) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    } else {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.commit());
    }

    QTRY_VERIFY(L10n::isGerman());
    QVERIFY(s.autoSummarize());
    QVERIFY(spy.count() >= 1);
    // Other threads read the new values too.
    QVERIFY(QtConcurrent::run([] { return L10n::isGerman(); }).result());

    // A setter afterwards stores its value over the outside one.
    s.setAppLanguage(AppLanguage::english);
    QVERIFY(!L10n::isGerman());
    QVERIFY(s.autoSummarize());
}

void TestSettings::textsFollowLanguageAtReadTime()
{
    QCOMPARE(L10n::newRecording(), u"New Recording"_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QVERIFY(L10n::isGerman());
    QCOMPARE(L10n::newRecording(), u"Neue Aufnahme"_s);
    QCOMPARE(L10n::delete_(), u"Löschen"_s);
    QCOMPARE(L10n::letsGo(), u"Los geht's"_s);
    QCOMPARE(L10n::searchRecordings(), u"Aufnahmen durchsuchen..."_s);
    for (auto lang : allAppLanguages) {
        AppSettings::shared().setAppLanguage(lang);
        QCOMPARE(L10n::appName(), u"Vantrell"_s);
        QCOMPARE(L10n::audio(), u"Audio"_s);
        QCOMPARE(L10n::meetingTitle(u""_s), u"Meeting "_s);
        QCOMPARE(L10n::meetingTitle(u"5 Mar"_s), u"Meeting 5 Mar"_s);
    }
}

void TestSettings::composedTexts()
{
    QCOMPARE(L10n::noTranscriptHint(), u"Click \"Transcribe\" to transcribe the recording."_s);
    QCOMPARE(L10n::noSummaryHint(), u"Click \"Summarize\" to create an AI summary."_s);
    QCOMPARE(L10n::welcomeSubtitle(), u"Record meetings, transcribe\nand summarize them \u2013 with one click."_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(L10n::noTranscriptHint(), u"Klicke auf \"Transkribieren\" um die Aufnahme zu transkribieren."_s);
    QCOMPARE(L10n::noSummaryHint(), u"Klicke auf \"Zusammenfassen\" um eine KI-Zusammenfassung zu erstellen."_s);
    const QString subtitle = L10n::welcomeSubtitle();
    QCOMPARE(subtitle.count(u'\n'), 1);
    QVERIFY(subtitle.startsWith(u"Zeichne Meetings auf, transkribiere\n"_s));
    QVERIFY(subtitle.contains(u'\u2013'));
}

void TestSettings::enumerationTexts()
{
    QCOMPARE(flag(AppLanguage::german), u"DE"_s);
    QCOMPARE(rawValue(AppLanguage::english), u"en"_s);
    QCOMPARE(displayName(AudioSource::both), u"Both"_s);
    QCOMPARE(displayName(TranscriptionLanguage::german), u"Deutsch"_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(displayName(AudioSource::systemAudio), u"System-Audio"_s);
    QCOMPARE(displayName(TranscriptionLanguage::english), u"English"_s);
    QCOMPARE(id(AudioSource::microphone), u"microphone"_s);
}

VANTRELL_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
