#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace standin {

// One request as the stand-in received it. Header names are kept in lower case.
struct ReceivedRequest
{
    QByteArray method;
    QString path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonObject jsonBody() const;
};

// What a scripted route answers. A status of 0 keeps the route's own answer and only adds the
// delay.
struct ScriptedAnswer
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Not empty: the answer waits until release() names it, so a test orders answers by events
    // instead of by delays that a busy machine outruns.
    QByteArray hold;
};

// A small local stand-in of the backend REST service: every endpoint under "/api" with the
// answer shapes and status codes the client expects, bearer tokens, administrators checked on
// every admin route, passwords kept only as salted PBKDF2-SHA256 hashes, sessions only as SHA-256
// hashes of their tokens. Requests are served on the server's own threads; every member is safe
// to call from any thread.
//
// A request body over maxBodyBytes is refused at once, before it is read, as is one whose length
// is not announced or announced in ways that disagree. A header begun and not in within 10 s of
// connecting, or a body not in within 10 s of its header, is answered 408, so a client that sends
// slowly holds no worker for long; a connection that sent nothing in that time is closed without
// an answer. Each connection serves one request. A password change ends the
// account's other sessions. Passwords are hashed outside the lock, so sign-ins run side by side,
// and an unknown address costs the same hashing as a wrong password, so the time of an answer
// does not tell which accounts exist.
class BackendStandin
{
public:
    // Far beyond any transcript; a larger body is answered 413 unread.
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;
    // requests() keeps this many of the latest.
    static constexpr qsizetype keptRequests = 100;
    // The longest e-mail address mail can carry, and a name that fits any list: a sign-up or
    // profile with a longer one is refused (400), so the user list stays small.
    static constexpr qsizetype maxEmailLength = 254;
    static constexpr qsizetype maxNameLength = 100;

    struct Options
    {
        // Where users and sessions are kept between runs; empty keeps them in memory only.
        QString usersFile;
        // What "/versions/latest" offers.
        QString latestVersion = QStringLiteral("1.0.0");
        qint64 latestBuild = 1;
        QString downloadURL;
        QString releaseNotes;
    };

    struct Answer
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    BackendStandin();
    explicit BackendStandin(Options options);
    ~BackendStandin();
    BackendStandin(const BackendStandin &) = delete;
    BackendStandin &operator=(const BackendStandin &) = delete;

    // Listens on a loopback host; port 0 picks a free one. False when it cannot (an error line
    // goes to errorString()).
    bool start(const QString &host = QStringLiteral("127.0.0.1"), int port = 0);
    void stop();
    int port() const { return m_port; }
    // "http://HOST:PORT/api", the base the client is given.
    QString baseURL() const;
    QString errorString() const { return m_error; }

    // Accounts. addUser returns the new id, or -1 when the address is taken.
    qint64 addUser(const QString &email, const QString &password, const QString &name,
                   const QString &role = QStringLiteral("user"));
    // A new session token for that user, as a sign-in would give.
    QString issueToken(qint64 userId);
    // Whether the password is the user's (for tests of the password change).
    bool checkPassword(qint64 userId, const QString &password) const;
    QString role(qint64 userId) const;
    bool hasUser(qint64 userId) const;
    // What the admin routes report of a user: the recordings counted and when the account was made.
    void setActivity(qint64 userId, qint64 recordings, const QDateTime &createdAt);
    // The refusal (409) to demote or delete the only administrator, so one always remains.
    static constexpr const char *lastAdminError = "The last administrator cannot be removed";
    // Adds the demo account and the administrator unless their addresses exist.
    void seedDemo(const QString &userPassword, const QString &adminPassword);
    static constexpr const char *demoEmail = "demo@vantrell.local";
    static constexpr const char *adminEmail = "admin@vantrell.local";

    // Test controls. A script holds for that method and path (as received, "/api/..." included)
    // until it is cleared. requests() holds the latest keptRequests, oldest first.
    void script(const QByteArray &method, const QString &path, ScriptedAnswer answer);
    void clearScripts();
    // Lets the answers of every script with this hold go, now and from now on.
    void release(const QByteArray &hold);
    QList<ReceivedRequest> requests() const;
    void clearRequests();

private:
    // A salted PBKDF2-SHA256 hash of a password. Making or checking one is slow by design: never
    // while the lock is held.
    struct Credential
    {
        QByteArray salt;
        QByteArray hash;
        int iterations = 0;

        static Credential of(const QString &password);
        bool matches(const QString &password) const;
    };
    // What an unknown address is checked against.
    static const Credential &nobody();
    struct User
    {
        qint64 id = 0;
        QString email;
        QString name;
        QString role;
        Credential credential;
        QDateTime createdAt;
        qint64 recordings = 0;
    };
    void serve(const httplib::Request &request, httplib::Response &response);
    // Takes the lock itself, around everything but password hashing.
    Answer route(const ReceivedRequest &request);
    Answer signUp(const QJsonObject &body);
    Answer signIn(const QJsonObject &body);
    Answer changePassword(const ReceivedRequest &request, const QJsonObject &body);
    Answer adminRoute(const ReceivedRequest &request, const User &caller, const QString &path);
    Answer summarize(User &caller, const QJsonObject &body);
    bool isLastAdminLocked(qint64 userId) const;
    std::optional<qint64> authenticate(const ReceivedRequest &request) const;
    qint64 addUserLocked(const QString &email, Credential credential, const QString &name, const QString &role);
    QString issueTokenLocked(qint64 userId);
    void load();
    void save() const;
    bool sleepUnlessStopped(int ms);

    static QJsonObject profileJson(const User &user);
    static QJsonObject adminUserJson(const User &user);

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    QString m_host;
    int m_port = 0;
    QString m_error;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    QSet<QByteArray> m_released; // holds; waiters wait on m_stopped too
    QMap<qint64, User> m_users;
    qint64 m_nextId = 1;
    // SHA-256 of the token (hex) to the user's id.
    QHash<QByteArray, qint64> m_sessions;
    QHash<QByteArray, ScriptedAnswer> m_scripts;
    QList<ReceivedRequest> m_requests;
};

}
