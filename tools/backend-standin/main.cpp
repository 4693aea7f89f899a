// The local stand-in of the backend, for trying the application without the real service.
// It prints "listening on http://HOST:PORT/api" once it accepts requests.
#include "BackendStandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {
// 16 letters and digits, new at every start, for the seeded accounts when no password is given.
QString newPassword()
{
    // The alphabet has 62 characters, but sizeof also counts the closing null, so sizeof - 1 = 62
    // and bounded(62) gives indexes 0 to 61, never the null.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 16; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

// Returns 2 so that main can return its result directly as the exit status of a usage error.
int usageError(const QString &message)
{
    std::fprintf(stderr, "vantrell-backend-standin: %s\n", qPrintable(message));
    return 2;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vantrell-backend-standin"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local stand-in of the Vantrell backend (development and tests only)."_s);
    parser.addHelpOption();
    const QCommandLineOption host(u"host"_s, u"Loopback address to listen on."_s, u"address"_s, u"127.0.0.1"_s);
    const QCommandLineOption port(u"port"_s, u"Port to listen on; 0 picks a free one."_s, u"port"_s, u"0"_s);
    const QCommandLineOption portFile(u"port-file"_s, u"Write the chosen port to this file."_s, u"file"_s);
    const QCommandLineOption usersFile(u"users-file"_s, u"Keep users and sessions in this JSON file."_s, u"file"_s);
    const QCommandLineOption seed(
        u"seed"_s,
        u"Add the account %1 and the administrator %2 unless they exist."_s.arg(
            QLatin1String(standin::BackendStandin::demoEmail), QLatin1String(standin::BackendStandin::adminEmail)));
    const QCommandLineOption seedPassword(u"seed-password"_s,
                                          u"Password of both seeded accounts; VANTRELL_STANDIN_SEED_PASSWORD gives "
                                          u"it too. Without either, --seed makes a new one at each start and prints "
                                          u"it."_s,
                                          u"password"_s);
    const QCommandLineOption latestVersion(u"latest-version"_s, u"Version the update check offers."_s, u"version"_s,
                                           u"1.0.0"_s);
    const QCommandLineOption latestBuild(u"latest-build"_s, u"Build number the update check offers."_s, u"number"_s,
                                         u"1"_s);
    const QCommandLineOption downloadURL(u"download-url"_s, u"Download link the update check offers."_s, u"url"_s);
    parser.addOptions({host, port, portFile, usersFile, seed, seedPassword, latestVersion, latestBuild, downloadURL});
    // A command line it cannot follow ends with status 2, as the application's does.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText() + u"\n\n"_s + parser.helpText());
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
        return usageError(u"Unexpected argument '%1'.\n\n%2"_s.arg(extra.constFirst(), parser.helpText()));
    // Errors were already reported by parse above with status 2; process is left to handle only
    // --help, which prints the help and exits.
    parser.process(app); // --help

    const QString portText = parser.value(port).trimmed();
    bool portOk = false;
    const qint64 portNumber = portText.toLongLong(&portOk);
    // toLongLong fails both for text that is not a number and for a number too large for qint64;
    // this pattern tells the two apart. For example, "abc" is answered "takes a number", while
    // "99999999999999999999" matches the pattern and is answered "out of range".
    static const QRegularExpression digits(u"^[+-]?[0-9]+$"_s);
    if (!portOk && !digits.match(portText).hasMatch())
        return usageError(u"--port takes a number, not '%1'"_s.arg(portText));
    // A parsed value outside 0 to 65535 is refused as well: "70000" and "-1" both parse, and both
    // are reported out of range.
    if (!portOk || portNumber < 0 || portNumber > 65535)
        return usageError(u"--port %1 is out of range (0 to 65535)"_s.arg(portText));
    const QString buildText = parser.value(latestBuild).trimmed();
    bool buildOk = false;
    const qint64 build = buildText.toLongLong(&buildOk);
    if (!buildOk && !digits.match(buildText).hasMatch())
        return usageError(u"--latest-build takes a number, not '%1'"_s.arg(buildText));
    // Any value that parsed fits in qint64, so only a negative one or an overflow lands here, and
    // the message gives qint64's maximum as the upper bound.
    if (!buildOk || build < 0)
        return usageError(
            u"--latest-build %1 is out of range (0 to %2)"_s.arg(buildText).arg(std::numeric_limits<qint64>::max()));

    // Stop cleanly on SIGINT and SIGTERM: block them here, wait for one below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    standin::BackendStandin standin({
        .usersFile = parser.value(usersFile),
        .latestVersion = parser.value(latestVersion),
        .latestBuild = build,
        .downloadURL = parser.value(downloadURL),
    });
    // Status 1 for a failure to run, apart from the 2 of a command-line error.
    if (!standin.start(parser.value(host), int(portNumber))) {
        std::fprintf(stderr, "vantrell-backend-standin: %s\n", qPrintable(standin.errorString()));
        return 1;
    }
    if (parser.isSet(seed)) {
        // From the environment when it is there, so the password does not show in the process list.
        QString password = parser.isSet(seedPassword) ? parser.value(seedPassword)
                                                      : qEnvironmentVariable("VANTRELL_STANDIN_SEED_PASSWORD");
        // An empty value, whether nothing was given or the variable is set but empty, counts as no
        // password, so one is made.
        const bool made = password.isEmpty();
        if (made)
            password = newPassword();
        standin.seedDemo(password, password);
        std::printf("seeded %s and %s (administrator)\n", standin::BackendStandin::demoEmail,
                    standin::BackendStandin::adminEmail);
        // A password given is the user's to know; one made here is shown, as there is no other way to learn it.
        if (made)
            std::printf("password of both: %s\n", qPrintable(password));
    }
    if (parser.isSet(portFile)) {
        // Written only after start, so with --port 0 the file holds the port actually chosen.
        // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees
        // half a number.
        QSaveFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(standin.port()) + '\n') < 0
            || !file.commit()) {
            std::fprintf(stderr, "vantrell-backend-standin: cannot write %s\n", qPrintable(parser.value(portFile)));
            return 1;
        }
    }
    // Printed last, after seeding and the port file, so whoever waits for this line can rely on
    // both. The flush is needed because stdout piped to another process is fully buffered.
    std::printf("listening on %s\n", qPrintable(standin.baseURL()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    standin.stop();
    return 0;
}
