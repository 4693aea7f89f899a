#include "backend/APIService.h"

#include "backend/APIError.h"
#include "backend/KeyringError.h"
#include "backend/TokenStore.h"
#include "backend/TransportError.h"
#include "backend/WireJson.h"
#include "model/L10n.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr std::chrono::milliseconds kRequestTimeout{30000};
// The most of an answer the transport holds unread: past it, it stops reading from the server
// until this client has taken what arrived, so the memory an answer takes is bounded however fast
// the server sends.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The longest server error text passed on, in characters: room for a refusal that explains what
// to do, also in a wordy language, while an answer of any size cannot flood an alert.
constexpr int kErrorTextLength = 1000;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The text cut after that many user-perceived characters, marked with an ellipsis.
QString cutText(const QString &text, int characters)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < characters && end >= 0; ++i)
        end = graphemes.toNextBoundary();
    if (end < 0 || end == text.size())
        return text;
    return text.left(end) + u'…';
}

// One transfer: the reply, its body as it arrives, why the client ended it if it did, and the
// request waiting for its end.
struct Transfer
{
    enum class Refusal { none, timedOut, tooLarge };

    QPointer<QNetworkReply> reply;
    QByteArray body;
    Refusal refusal = Refusal::none;
    bool ended = false;
    std::coroutine_handle<> waiter;

    // The waiting request goes on from the event loop: never inside a signal of the reply, nor
    // inside the destructor of the client that deleted it.
    void end()
    {
        if (ended)
            return;
        ended = true;
        if (const std::coroutine_handle<> request = std::exchange(waiter, {}))
            QTimer::singleShot(0, [request] { request.resume(); });
    }

    // Takes what has arrived, up to one byte over the cap; false once the answer is over it.
    bool take()
    {
        const qint64 room = APIService::maxAnswerBytes + 1 - body.size();
        if (room > 0 && reply && reply->isOpen())
            body += reply->read(room);
        return body.size() <= APIService::maxAnswerBytes;
    }
};

// Awaits the end of a transfer: its answer, its refusal, or the deletion of its reply.
struct TransferEnd
{
    std::shared_ptr<Transfer> transfer;

    bool await_ready() const noexcept { return transfer->ended; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { transfer->waiter = waiter; }
    void await_resume() const noexcept {}
};

// Reads the reply as it arrives and aborts it once the deadline passes or the answer outgrows the
// cap: a server that trickles bytes or sends without end cannot hold the request or fill memory.
std::shared_ptr<Transfer> receive(QNetworkReply *reply, const QDeadlineTimer &deadline)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->reply = reply;
    reply->setReadBufferSize(kReadBufferBytes);
    // Qt 6.4 starts a request with a body from the event loop, and hands the size on to the
    // transfer only when it is set after the start: set it again then.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    const auto refuse = [reply, transfer = transfer.get()](Transfer::Refusal why) {
        if (transfer->refusal != Transfer::Refusal::none || reply->isFinished())
            return;
        transfer->refusal = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > APIService::maxAnswerBytes)
            refuse(Transfer::Refusal::tooLarge);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [transfer = transfer.get(), refuse] {
        if (!transfer->take())
            refuse(Transfer::Refusal::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer = transfer.get()] { transfer->end(); });
    // Deleted before it finished: its client is being destroyed. The connection holds the
    // transfer until then.
    QObject::connect(reply, &QObject::destroyed, [transfer] { transfer->end(); });
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % late.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, reply, [refuse] { refuse(Transfer::Refusal::timedOut); });
    timer->start(std::max<qint64>(deadline.remainingTime(), 0));
    if (reply->isFinished())
        transfer->end();
    return transfer;
}

// The transfer broke off after the status arrived (the connection closed, the framing was broken):
// the codes of the network layer and the protocol's failure, unlike those that stand for an HTTP
// status (a 400 reads as ProtocolInvalidOperationError).
bool brokeOff(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        || error == QNetworkReply::ProtocolFailure;
}

// A status the transport follows to the address the answer names.
bool isRedirect(const QVariant &status)
{
    switch (status.toInt()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return true;
    default:
        return false;
    }
}

// The body's length as the answer announced it. Qt 6.4 frames the body by the first Content-Length
// field and takes a negative or unreadable one for none, so an answer that announces two lengths,
// or no length it could have, would pass for whole: such a head cannot be trusted.
struct AnnouncedLength
{
    bool trusted = true;
    std::optional<qint64> length;
};

AnnouncedLength announcedLength(const QNetworkReply &reply)
{
    AnnouncedLength announced;
    for (const QNetworkReply::RawHeaderPair &header : reply.rawHeaderPairs()) {
        if (header.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // Qt joins repeated fields with commas.
        for (const QByteArray &field : header.second.split(',')) {
            const QByteArray digits = field.trimmed();
            bool ok = !digits.isEmpty()
                && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 length = ok ? digits.toLongLong(&ok) : 0;
            if (!ok || (announced.length && *announced.length != length))
                return {.trusted = false, .length = std::nullopt};
            announced.length = length;
        }
    }
    return announced;
}

void configure(QNetworkAccessManager &network)
{
    // The bearer token must never follow a redirect to another host.
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

// After every wait: a request whose client was destroyed meanwhile ends here, before it touches it.
void ensureAlive(const QPointer<APIService> &client)
{
    if (!client)
        throw TransportError::cancelled();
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
      m_requestTimeout(kRequestTimeout),
      // A child, so the client's running transfers show in its object tree.
      m_network(this)
{
    configure(m_network);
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
            return cutText(error.toString(), kErrorTextLength);
    }
    return &L10n::unknownError;
}

QCoro::Task<QByteArray> APIService::request(QByteArray method, QString path, std::optional<QJsonObject> body,
                                            bool authenticated)
{
    const QPointer<APIService> self(this);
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
        ensureAlive(self);
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();

    Answer answer = co_await exchange(m_network, request, method, payload, deadline);
    ensureAlive(self);
    // 408: the server did not get the request, so it did nothing with it, whatever the method.
    // It may have written that on a connection the client held idle, before anything was sent
    // there: the request goes once more, on a connection of its own, as other connections kept
    // to that server may be given up as well.
    if (answer.status == 408) {
        auto *fresh = new QNetworkAccessManager(this);
        const auto dispose = qScopeGuard([fresh = QPointer(fresh)] {
            if (fresh)
                fresh->deleteLater();
        });
        configure(*fresh);
        answer = co_await exchange(*fresh, request, method, payload, deadline);
        ensureAlive(self);
    }

    switch (answer.status) {
    case 200:
    case 201:
        co_return answer.body;
    case 401:
        try {
            co_await m_tokens.remove();
        } catch (const KeyringError &) {
            // The store has said so; the server refuses that token anyway.
        }
        // Not unauthorized: a caller would answer that through the client, which is gone.
        ensureAlive(self);
        throw APIError::unauthorized();
    case 403:
        throw APIError::forbidden(extractError(answer.body));
    case 400:
    case 409:
        throw APIError::badRequest(extractError(answer.body));
    default:
        throw APIError::serverError(extractError(answer.body));
    }
}

QCoro::Task<APIService::Answer> APIService::exchange(QNetworkAccessManager &network, QNetworkRequest request,
                                                     QByteArray method, QByteArray payload, QDeadlineTimer deadline)
{
    const QPointer<APIService> self(this);
    if (deadline.hasExpired())
        throw TransportError::timedOut();

    QNetworkReply *sent = nullptr;
    if (method == "GET")
        sent = network.get(request);
    else if (method == "DELETE")
        sent = network.deleteResource(request);
    else
        sent = network.sendCustomRequest(request, method, payload);
    const std::shared_ptr<Transfer> transfer = receive(sent, deadline);
    const auto dispose = qScopeGuard([transfer] {
        if (transfer->reply)
            transfer->reply->deleteLater();
    });
    // Named: GCC 12 mishandles a temporary awaited in place.
    TransferEnd ending{transfer};
    co_await ending;
    // The client's network managers delete their replies when it dies.
    ensureAlive(self);
    if (!transfer->reply)
        throw TransportError::cancelled();
    QNetworkReply &reply = *transfer->reply;

    switch (transfer->refusal) {
    case Transfer::Refusal::timedOut:
        throw TransportError::timedOut();
    case Transfer::Refusal::tooLarge:
        throw TransportError::answerTooLarge();
    case Transfer::Refusal::none:
        break;
    }
    if (!transfer->take())
        throw TransportError::answerTooLarge();

    // A reply with a status is an answer, whatever error() says about it; only a reply without
    // one is a transport failure.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray &bytes = transfer->body;
    if (!status.isValid()) {
        if (reply.error() == QNetworkReply::NoError)
            throw APIError::network(&L10n::noResponse);
        // After a failed handshake the manager keeps failing for that host until its cache is
        // cleared.
        if (reply.error() == QNetworkReply::SslHandshakeFailedError)
            network.clearConnectionCache();
        throw TransportError(reply.error(), reply.errorString());
    }
    // The answer is a redirect the manager did not follow: to another origin, or one after another.
    // Qt 6.4 ends a request whose body it sends again on each redirect (307, 308) after a dozen
    // of them with an unknown error rather than with too many redirects.
    if (reply.error() == QNetworkReply::InsecureRedirectError)
        throw TransportError::redirectRefused(reply.error());
    if (reply.error() == QNetworkReply::TooManyRedirectsError
        || (reply.error() == QNetworkReply::UnknownNetworkError && isRedirect(status)))
        throw TransportError::redirectLoop(reply.error());
    // Part of an answer is no answer: neither a record nor a refusal can be read from it. Qt
    // reports a refusal cut short as the refusal, so the length is checked here.
    if (brokeOff(reply.error()))
        throw TransportError::answerIncomplete(reply.error());
    const AnnouncedLength announced = announcedLength(reply);
    if (!announced.trusted || (announced.length && bytes.size() < *announced.length))
        throw TransportError::answerIncomplete();
    co_return Answer{.status = status.toInt(), .body = bytes};
}

QCoro::Task<QByteArray> APIService::get(QString path, bool authenticated)
{
    return request(QByteArrayLiteral("GET"), std::move(path), std::nullopt, authenticated);
}

QCoro::Task<QByteArray> APIService::post(QString path, QJsonObject body, bool authenticated)
{
    return request(QByteArrayLiteral("POST"), std::move(path), std::move(body), authenticated);
}

QCoro::Task<QByteArray> APIService::put(QString path, QJsonObject body, bool authenticated)
{
    return request(QByteArrayLiteral("PUT"), std::move(path), std::move(body), authenticated);
}

QCoro::Task<QByteArray> APIService::delete_(QString path, bool authenticated)
{
    return request(QByteArrayLiteral("DELETE"), std::move(path), std::nullopt, authenticated);
}

template<typename Record>
QCoro::Task<Record> APIService::read(QCoro::Task<QByteArray> answer)
{
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await answer;
    ensureAlive(self);
    co_return Record::fromJson(wirejson::parseObject(bytes));
}

QCoro::Task<> APIService::drop(QCoro::Task<QByteArray> answer)
{
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await answer;
    ensureAlive(self);
    // The content is dropped, but it must still be an object.
    wirejson::parseObject(bytes);
}

QCoro::Task<QString> APIService::summaryText(QCoro::Task<QByteArray> answer)
{
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await answer;
    ensureAlive(self);
    co_return wirejson::string(wirejson::parseObject(bytes), "summary");
}

QCoro::Task<AuthResponse> APIService::signIn(QString path, QJsonObject body)
{
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await post(std::move(path), std::move(body), false);
    ensureAlive(self);
    AuthResponse answer = AuthResponse::fromJson(wirejson::parseObject(bytes));
    co_await m_tokens.write(answer.token);
    ensureAlive(self);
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
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await get(u"/admin/users"_s);
    ensureAlive(self);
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
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await put(u"/admin/users/"_s + QString::number(id), body);
    ensureAlive(self);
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
    const QPointer<APIService> self(this);
    const QByteArray bytes = co_await get(u"/versions/latest"_s, false);
    ensureAlive(self);
    AppVersion latest = AppVersion::fromJson(wirejson::parseObject(bytes));
    if (latest.build_number > m_localBuildNumber)
        co_return latest;
    co_return std::nullopt;
}

QCoro::Task<> APIService::logout()
{
    // Named: GCC 12 mishandles a temporary awaited in place.
    auto removal = m_tokens.remove();
    co_await removal;
}

QCoro::Task<bool> APIService::isLoggedIn()
{
    co_return (co_await m_tokens.read()).has_value();
}
