#include "backend/APIService.h"

#include "backend/APIError.h"
#include "backend/TokenStore.h"
#include "backend/TransportError.h"
#include "backend/WireJson.h"
#include "model/L10n.h"

#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr std::chrono::milliseconds kRequestTimeout{30000};

struct DeleteLater
{
    void operator()(QObject *o) const { o->deleteLater(); }
};

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The answer body as it arrives, and why the client ended the transfer itself, if it did.
struct Arrival
{
    enum class Refusal { none, timedOut, tooLarge };

    QByteArray body;
    Refusal refusal = Refusal::none;
};

// Reads the reply as it arrives and aborts it once the deadline passes or the answer outgrows the
// cap: a server that trickles bytes or sends without end cannot hold the request or fill memory.
std::shared_ptr<Arrival> receive(QNetworkReply *reply, const QDeadlineTimer &deadline)
{
    auto arrival = std::make_shared<Arrival>();
    const auto refuse = [reply, arrival](Arrival::Refusal why) {
        if (arrival->refusal != Arrival::Refusal::none || reply->isFinished())
            return;
        arrival->refusal = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > APIService::maxAnswerBytes)
            refuse(Arrival::Refusal::tooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, arrival, refuse] {
        arrival->body += reply->read(APIService::maxAnswerBytes + 1 - arrival->body.size());
        if (arrival->body.size() > APIService::maxAnswerBytes)
            refuse(Arrival::Refusal::tooLarge);
    });
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % late.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, reply, [refuse] { refuse(Arrival::Refusal::timedOut); });
    timer->start(std::max<qint64>(deadline.remainingTime(), 0));
    return arrival;
}
}

APIService &APIService::shared()
{
    // Kept for the life of the process: its replies may still be finishing at exit.
    static APIService *const instance = new APIService(baseURLFromEnvironment(), TokenStore::shared());
    return *instance;
}

QString APIService::baseURLFromEnvironment()
{
    if (qEnvironmentVariableIsSet("VANTRELL_API_URL"))
        return qEnvironmentVariable("VANTRELL_API_URL");
    return QString::fromLatin1(defaultBaseURL);
}

APIService::APIService(QString baseURL, TokenStore &tokens, qint64 localBuildNumber, QObject *parent)
    : QObject(parent),
      m_baseURL(std::move(baseURL)),
      m_tokens(tokens),
      m_localBuildNumber(localBuildNumber),
      m_requestTimeout(kRequestTimeout)
{
    // The bearer token must never follow a redirect to another host.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

APIService::~APIService() = default;

std::optional<QUrl> APIService::requestURL(const QString &path) const
{
    const QUrl url(m_baseURL + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

APIError::Text APIService::extractError(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(u"error"_s);
        if (error.isString())
            return error.toString();
    }
    return &L10n::unknownError;
}

QCoro::Task<QByteArray> APIService::request(QByteArray method, QString path, std::optional<QJsonObject> body,
                                            bool authenticated)
{
    // The time-out counts from the call, not from the last byte received.
    const QDeadlineTimer deadline(m_requestTimeout);
    const std::optional<QUrl> url = requestURL(path);
    if (!url)
        throw APIError::network(&L10n::invalidURL);

    QNetworkRequest request(*url);
    request.setRawHeader("Content-Type", "application/json");
    // Answers come as they are: the cap then counts the bytes sent, and Qt 6.4's brotli decoder
    // cuts some answers of just over 4 MiB to exactly 4 MiB.
    request.setRawHeader("Accept-Encoding", "identity");
    if (authenticated) {
        const std::optional<QString> token = co_await m_tokens.read();
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    if (deadline.hasExpired())
        throw TransportError::timedOut();

    QPointer<QNetworkReply> sent;
    if (method == "GET")
        sent = m_network.get(request);
    else if (method == "DELETE")
        sent = m_network.deleteResource(request);
    else
        sent = m_network.sendCustomRequest(request, method, payload);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sent.data());
    const std::shared_ptr<Arrival> arrival = receive(reply.get(), deadline);
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();

    switch (arrival->refusal) {
    case Arrival::Refusal::timedOut:
        throw TransportError::timedOut();
    case Arrival::Refusal::tooLarge:
        throw TransportError::answerTooLarge();
    case Arrival::Refusal::none:
        break;
    }
    arrival->body += reply->read(maxAnswerBytes + 1 - arrival->body.size());
    if (arrival->body.size() > maxAnswerBytes)
        throw TransportError::answerTooLarge();

    // A reply with a status is an answer, whatever error() says about it; only a reply without
    // one is a transport failure.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray &bytes = arrival->body;
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::NoError)
            throw APIError::network(&L10n::noResponse);
        // After a failed handshake the manager keeps failing for that host until its cache is
        // cleared.
        if (reply->error() == QNetworkReply::SslHandshakeFailedError)
            m_network.clearConnectionCache();
        throw TransportError(reply->error(), reply->errorString());
    }
    switch (status.toInt()) {
    case 200:
    case 201:
        co_return bytes;
    case 401:
        co_await m_tokens.remove();
        throw APIError::unauthorized();
    case 403:
        throw APIError::forbidden(extractError(bytes));
    case 400:
    case 409:
        throw APIError::badRequest(extractError(bytes));
    default:
        throw APIError::serverError(extractError(bytes));
    }
}

QCoro::Task<QByteArray> APIService::get(QString path, bool authenticated)
{
    co_return co_await request(QByteArrayLiteral("GET"), std::move(path), std::nullopt, authenticated);
}

QCoro::Task<QByteArray> APIService::post(QString path, QJsonObject body, bool authenticated)
{
    co_return co_await request(QByteArrayLiteral("POST"), std::move(path), std::move(body), authenticated);
}

QCoro::Task<QByteArray> APIService::put(QString path, QJsonObject body, bool authenticated)
{
    co_return co_await request(QByteArrayLiteral("PUT"), std::move(path), std::move(body), authenticated);
}

QCoro::Task<QByteArray> APIService::delete_(QString path, bool authenticated)
{
    co_return co_await request(QByteArrayLiteral("DELETE"), std::move(path), std::nullopt, authenticated);
}

template<typename Record>
QCoro::Task<Record> APIService::read(QCoro::Task<QByteArray> answer)
{
    const QByteArray bytes = co_await answer;
    co_return Record::fromJson(wirejson::parseObject(bytes));
}

QCoro::Task<> APIService::drop(QCoro::Task<QByteArray> answer)
{
    const QByteArray bytes = co_await answer;
    // The content is dropped, but it must still be an object.
    wirejson::parseObject(bytes);
}

QCoro::Task<QString> APIService::summaryText(QCoro::Task<QByteArray> answer)
{
    const QByteArray bytes = co_await answer;
    co_return wirejson::string(wirejson::parseObject(bytes), "summary");
}

QCoro::Task<AuthResponse> APIService::signIn(QString path, QJsonObject body)
{
    const QByteArray bytes = co_await post(std::move(path), std::move(body), false);
    AuthResponse answer = AuthResponse::fromJson(wirejson::parseObject(bytes));
    co_await m_tokens.write(answer.token);
    co_return answer;
}

// Bodies are built outside the coroutines: GCC 12 cannot keep an initializer list in a
// coroutine frame.
QCoro::Task<AuthResponse> APIService::register_(QString email, QString password, QString name)
{
    return signIn(u"/auth/register"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}, {u"name"_s, name}});
}

QCoro::Task<AuthResponse> APIService::login(QString email, QString password)
{
    return signIn(u"/auth/login"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
}

QCoro::Task<UserProfile> APIService::fetchProfile()
{
    return read<UserProfile>(get(u"/auth/me"_s));
}

QCoro::Task<UserProfile> APIService::updateProfile(QString name)
{
    return read<UserProfile>(put(u"/auth/profile"_s, QJsonObject{{u"name"_s, name}}));
}

QCoro::Task<> APIService::changePassword(QString currentPassword, QString newPassword)
{
    return drop(put(u"/auth/password"_s,
                    QJsonObject{{u"current_password"_s, currentPassword}, {u"new_password"_s, newPassword}}));
}

QCoro::Task<QList<AdminUser>> APIService::fetchAdminUsers()
{
    const QByteArray bytes = co_await get(u"/admin/users"_s);
    co_return AdminUser::listFromJson(wirejson::parseObject(bytes));
}

QCoro::Task<AdminStats> APIService::fetchAdminStats()
{
    return read<AdminStats>(get(u"/admin/stats"_s));
}

QCoro::Task<AdminUser> APIService::updateUser(qint64 id, std::optional<QString> role)
{
    QJsonObject body;
    if (role)
        body.insert(u"role"_s, *role);
    const QByteArray bytes = co_await put(u"/admin/users/"_s + QString::number(id), body);
    // Every member must be a user record; the one under "user" is the result.
    const QJsonObject answer = wirejson::parseObject(bytes);
    std::optional<AdminUser> user;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        AdminUser member = AdminUser::fromJson(wirejson::object(it.value()));
        if (it.key() == u"user"_s)
            user = std::move(member);
    }
    if (!user)
        throw APIError::decodingError();
    co_return *user;
}

QCoro::Task<> APIService::deleteUser(qint64 id)
{
    return drop(delete_(u"/admin/users/"_s + QString::number(id)));
}

QCoro::Task<QString> APIService::summarize(QString transcript, QString language)
{
    return summaryText(post(u"/summarize"_s, QJsonObject{{u"transcript"_s, transcript}, {u"language"_s, language}}));
}

QCoro::Task<std::optional<AppVersion>> APIService::checkForUpdate()
{
    const QByteArray bytes = co_await get(u"/versions/latest"_s, false);
    AppVersion latest = AppVersion::fromJson(wirejson::parseObject(bytes));
    if (latest.build_number > m_localBuildNumber)
        co_return latest;
    co_return std::nullopt;
}

void APIService::logout()
{
    // Not awaited: the keyring runs its jobs in order, so a later read sees the deletion.
    [[maybe_unused]] auto removal = m_tokens.remove();
}

QCoro::Task<bool> APIService::isLoggedIn()
{
    co_return (co_await m_tokens.read()).has_value();
}
