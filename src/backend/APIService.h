#pragma once

#include "backend/APIError.h"
#include "backend/AdminStats.h"
#include "backend/AdminUser.h"
#include "backend/AppVersion.h"
#include "backend/AuthResponse.h"
#include "backend/UserProfile.h"

#include "Version.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class TokenStore;

// The one client of the backend REST service. Every operation is a task on the caller's (main)
// thread; the transfer runs on the network manager's own thread. Failures are thrown: APIError
// for the backend's answers and for an address that may not be used, TransportError when the
// transfer itself failed. An answer of 401 to any request deletes the stored token.
//
// Credentials never travel in the clear: the base address must be https, or http to a loopback
// host (the local stand-in); any other base fails every request with the network error
// L10n::invalidURL() before anything is sent. Redirects are followed to the same origin only.
//
// A hostile or broken server cannot hold a request or exhaust memory: every request ends within
// its time-out in all, however slowly the answer trickles in, and an answer body beyond
// maxAnswerBytes is refused as it arrives, never held whole; the transport holds only a little
// unread, however fast the server sends. An answer cut off before its end is a failure, not an
// answer, and so is one whose announced length cannot be trusted. A server's error text is passed
// on cut to a length a person reads. An answer of 408 says the server never took the request: it
// is sent once more, on a new connection, before the caller hears of it.
//
// Destroying the client ends its running requests: each throws TransportError::cancelled() to its
// caller once the event loop runs, and none touches the client again.
class APIService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *defaultBaseURL = "https://api.vantrell.app/api";
    // Far beyond any real answer.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

    // The process's client, made on first use with baseURLFromEnvironment() and
    // TokenStore::shared().
    static APIService &shared();
    // VANTRELL_API_URL when it is set, also when it is empty; else defaultBaseURL.
    static QString baseURLFromEnvironment();

    // localBuildNumber is what checkForUpdate() compares with; the build's own by default.
    APIService(QString baseURL, TokenStore &tokens, qint64 localBuildNumber = vantrell::buildNumber,
               QObject *parent = nullptr);
    ~APIService() override;

    QString baseURL() const { return m_baseURL; }
    // How long one request may take in all, from the call to its last answer byte; 30 s unless
    // a test shortens it.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

    // Sign-up and sign-in send no token; on success they store the answer's token, then return.
    QCoro::Task<AuthResponse> register_(QString email, QString password, QString name);
    QCoro::Task<AuthResponse> login(QString email, QString password);
    QCoro::Task<UserProfile> fetchProfile();
    QCoro::Task<UserProfile> updateProfile(QString name);
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<QList<AdminUser>> fetchAdminUsers();
    QCoro::Task<AdminStats> fetchAdminStats();
    // Sends {"role": role} when a role is given, else {}. The answer must be an object of
    // AdminUser members holding "user".
    QCoro::Task<AdminUser> updateUser(qint64 id, std::optional<QString> role);
    QCoro::Task<> deleteUser(qint64 id);
    // The summary text exactly as the backend wrote it.
    QCoro::Task<QString> summarize(QString transcript, QString language);
    // The latest version when its build number is above this build's, else none.
    QCoro::Task<std::optional<AppVersion>> checkForUpdate();

    // Deletes the stored token; nothing goes to the backend. Throws KeyringError when the keyring
    // keeps it.
    QCoro::Task<> logout();
    // Whether a token is stored (asks the keyring).
    QCoro::Task<bool> isLoggedIn();

private:
    // A whole answer: its status and its body.
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<QByteArray> request(QByteArray method, QString path, std::optional<QJsonObject> body,
                                    bool authenticated);
    // Sends the request once through that manager and takes the whole answer; a transfer that
    // failed, or an answer that is not whole, is thrown.
    QCoro::Task<Answer> exchange(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method,
                                 QByteArray payload, QDeadlineTimer deadline);
    QCoro::Task<QByteArray> get(QString path, bool authenticated = true);
    QCoro::Task<QByteArray> post(QString path, QJsonObject body, bool authenticated = true);
    QCoro::Task<QByteArray> put(QString path, QJsonObject body, bool authenticated = true);
    QCoro::Task<QByteArray> delete_(QString path, bool authenticated = true);
    QCoro::Task<AuthResponse> signIn(QString path, QJsonObject body);
    template<typename Record>
    QCoro::Task<Record> read(QCoro::Task<QByteArray> answer);
    QCoro::Task<> drop(QCoro::Task<QByteArray> answer);
    QCoro::Task<QString> summaryText(QCoro::Task<QByteArray> answer);

    std::optional<QUrl> requestURL(const QString &path) const;
    static APIError::Text extractError(const QByteArray &bytes);

    const QString m_baseURL;
    TokenStore &m_tokens;
    const qint64 m_localBuildNumber;
    std::chrono::milliseconds m_requestTimeout;
    QNetworkAccessManager m_network;
};
