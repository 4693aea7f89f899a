/*
 * Gives the test process a throwaway home. The constructor points HOME and the four XDG folders
 * into a temporary folder it owns, and records that folder's path in a file-level string that
 * home() and reset() read. reset() empties the native settings store, deletes everything in that
 * home, recreates the XDG folders and reloads the shared settings, so it only makes sense after
 * construction. Once the object is destroyed, home() returns an empty string.
 */
#include "TestEnvironment.h"

#include "model/AppSettings.h"

#include <QDir>
#include <QSettings>

namespace vantrell::test {

namespace {
QString g_home;

void setEnv(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}
}

TestEnvironment::TestEnvironment()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary home");
    g_home = m_dir.path();
    setEnv("HOME", g_home);
    setEnv("XDG_CONFIG_HOME", g_home + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", g_home + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", g_home + QStringLiteral("/.cache"));
    setEnv("XDG_STATE_HOME", g_home + QStringLiteral("/.local/state"));
    reset();
}

TestEnvironment::~TestEnvironment()
{
    g_home.clear();
}

QString TestEnvironment::home()
{
    return g_home;
}

void TestEnvironment::reset()
{
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrell"),
                        QStringLiteral("Vantrell"));
        store.clear();
        store.sync();
    }
    QDir home(g_home);
    const auto entries = home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A symbolic link is removed as a file, even one pointing at a folder, so the folder it
        // points to outside the home is never emptied.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    for (const char *sub : {".config", ".local/share", ".cache", ".local/state"})
        home.mkpath(QLatin1String(sub));
    // The settings kept in memory were those of the store just emptied.
    AppSettings::shared().reload();
}

}
