#include "BackendStandin.h"

#include "WorkerPool.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace standin {

namespace {
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr std::size_t kWorkers = 256;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    // One hash per core at a time: a burst of sign-ins takes no longer in all, and a request
    // that needs no hashing still finds a core instead of queueing behind every hash.
    static std::counting_semaphore<1024> cores(
        std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 1024));
    cores.acquire();
    struct Release
    {
        ~Release() { cores.release(); }
    } release;
    const QByteArray secret = password.toUtf8();
    QByteArray hash(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char *>(hash.data()))
        != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC failed");
    return hash;
}

QByteArray sessionKey(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString text(const QJsonObject &body, const char *key)
{
    const QJsonValue v = body.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The body length the request announces: every Content-Length value, each possibly a list, the
// same decimal number. None when a value is no number or two disagree.
std::optional<std::uint64_t> announcedLength(const httplib::Request &request)
{
    std::optional<std::uint64_t> length;
    for (std::size_t i = 0; i < request.get_header_value_count("Content-Length"); ++i) {
        const QByteArray values = QByteArray::fromStdString(request.get_header_value("Content-Length", i));
        for (const QByteArray &value : values.split(',')) {
            const QByteArray digits = value.trimmed();
            bool ok = !digits.isEmpty() && digits.size() <= 18
                && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            const std::uint64_t number = ok ? digits.toULongLong(&ok) : 0;
            if (!ok || (length && *length != number))
                return std::nullopt;
            length = number;
        }
    }
    return length;
}

// Not cpp-httplib's default, which on Linux asks for SO_REUSEPORT only: with it a second stand-in
// on the same port starts beside the first, and the kernel splits the connections between the
// two. SO_REUSEADDR alone still binds while the connections of a run just stopped linger, and
// refuses a port that anything listens on.
void listenerOptions(socket_t socket)
{
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A short Markdown summary made only from the transcript, so tests can predict it: a heading,
// up to three sentences as bullets, and the participants line naming whoever introduced
// themselves ("my name is Anna", "I'm Ben", "ich bin Carla").
QString summaryOf(const QString &transcript, bool german)
{
    QStringList lines{german ? u"## Zusammenfassung"_s : u"## Summary"_s, QString()};
    static const QRegularExpression sentenceEnd(u"(?<=[.!?])\\s+"_s);
    int bullets = 0;
    for (QString sentence : transcript.split(sentenceEnd, Qt::SkipEmptyParts)) {
        sentence = sentence.simplified();
        if (sentence.isEmpty())
            continue;
        if (sentence.size() > 120)
            sentence = sentence.left(117) + u"..."_s;
        lines << u"- "_s + sentence;
        if (++bullets == 3)
            break;
    }
    if (bullets == 0)
        lines << (german ? u"- Kein Inhalt."_s : u"- No content."_s);

    static const QRegularExpression intro(
        u"\\b(?:my name is|i am|i'm|this is|ich bin|mein name ist|hier ist|hier spricht)\\s+"
        u"(\\p{L}[\\p{L}'-]*)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QSet<QString> notNames{
        u"a"_s,     u"an"_s,    u"the"_s,  u"not"_s,  u"going"_s, u"here"_s, u"sure"_s,  u"glad"_s,   u"happy"_s,
        u"so"_s,    u"very"_s,  u"just"_s, u"also"_s, u"in"_s,    u"on"_s,   u"at"_s,    u"from"_s,   u"with"_s,
        u"sorry"_s, u"ready"_s, u"back"_s, u"done"_s, u"fine"_s,  u"good"_s, u"nicht"_s, u"ein"_s,    u"eine"_s,
        u"der"_s,   u"die"_s,   u"das"_s,  u"hier"_s, u"froh"_s,  u"da"_s,   u"auch"_s,  u"gleich"_s,
    };
    QStringList names;
    QSet<QString> seen;
    for (auto it = intro.globalMatch(transcript); it.hasNext();) {
        const QString word = it.next().captured(1);
        const QString key = word.toLower();
        if (notNames.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        names << word.left(1).toUpper() + word.mid(1);
    }
    lines << QString() << u"PARTICIPANTS: "_s + names.join(u", "_s);
    return lines.join(u'\n');
}

// A socket read and written the way cpp-httplib's own stream does it: each read and write waits
// at most the server's time-out for the socket. Reading from the socket also ends at `readBy`:
// past it a read takes only what has come already, so a request whose bytes trickle in cannot
// keep its worker. A read that waited in vain ends the request: nothing is written after it, and
// the caller answers it (timedOut()).
class SocketStream : public httplib::Stream
{
public:
    // `received` is what was read from the socket already: it is read first.
    SocketStream(socket_t socket, std::chrono::milliseconds timeout, std::string received = {},
                 QDeadlineTimer readBy = QDeadlineTimer(QDeadlineTimer::Forever))
        : m_socket(socket), m_timeout(timeout), m_readBy(readBy), m_buffer(received.begin(), received.end())
    {}

    bool timedOut() const { return m_timedOut; }

    bool is_readable() const override { return m_offset < m_buffer.size() || wait(POLLIN, readTimeout()); }
    bool is_writable() const override { return !m_timedOut && wait(POLLOUT, m_timeout); }

    ssize_t read(char *data, size_t size) override
    {
        if (m_offset == m_buffer.size()) {
            if (m_timedOut || !wait(POLLIN, readTimeout())) {
                m_timedOut = true;
                return -1;
            }
            m_buffer.resize(4096);
            const ssize_t n = ::recv(m_socket, m_buffer.data(), m_buffer.size(), 0);
            m_buffer.resize(std::max<ssize_t>(n, 0));
            m_offset = 0;
            if (n <= 0)
                return n;
        }
        const size_t n = std::min(size, m_buffer.size() - m_offset);
        std::copy_n(m_buffer.data() + m_offset, n, data);
        m_offset += n;
        return ssize_t(n);
    }

    ssize_t write(const char *data, size_t size) override
    {
        return !m_timedOut && wait(POLLOUT, m_timeout) ? ::send(m_socket, data, size, MSG_NOSIGNAL) : -1;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_socket; }

private:
    std::chrono::milliseconds readTimeout() const
    {
        if (m_readBy.isForever())
            return m_timeout;
        return std::min(m_timeout, std::chrono::milliseconds(m_readBy.remainingTime()));
    }

    bool wait(short events, std::chrono::milliseconds timeout) const
    {
        pollfd p{m_socket, events, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, int(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    void address(int (*get)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (get(m_socket, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (storage.ss_family == AF_INET) {
            const auto &v4 = reinterpret_cast<const sockaddr_in &>(storage);
            ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            port = ntohs(v4.sin_port);
        } else if (storage.ss_family == AF_INET6) {
            const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(storage);
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            port = ntohs(v6.sin6_port);
        }
        ip = text;
    }

    socket_t m_socket;
    std::chrono::milliseconds m_timeout;
    QDeadlineTimer m_readBy;
    std::vector<char> m_buffer;
    size_t m_offset = 0;
    bool m_timedOut = false;
};

// The bytes up to and with the blank line that ends a request's header, or 0 while it has not
// come. cpp-httplib ends the header at the first line that is only CR LF.
std::size_t headerLength(const std::string &bytes)
{
    const std::size_t blank = bytes.find("\n\r\n");
    return blank == std::string::npos ? 0 : blank + 3;
}

// Whether a header field's name, up to its colon, is empty or holds a blank: "Content-Length : 5"
// or a line folded onto the one before. cpp-httplib would take such a field, and a proxy in front
// of the stand-in might read the request differently.
bool hasMalformedField(const std::string &bytes)
{
    const std::string_view header(bytes.data(), headerLength(bytes));
    std::size_t line = header.find('\n') + 1; // past the request line
    for (std::size_t next; (next = header.find('\n', line)) != std::string_view::npos; line = next + 1) {
        std::string_view field = header.substr(line, next - line);
        if (field.ends_with('\r'))
            field.remove_suffix(1);
        if (field.empty())
            break;
        const std::size_t colon = field.find(':');
        const std::string_view name = field.substr(0, colon);
        if (colon == 0 || colon == std::string_view::npos || name.find_first_of(" \t") != std::string_view::npos)
            return true;
    }
    return false;
}

// A whole answer with a JSON error, for a connection cpp-httplib never sees.
std::string errorAnswer(int status, const char *reason, const QString &message)
{
    const std::string body = json(QJsonObject{{u"error"_s, message}}).toStdString();
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers with an error and closes, without waiting for the client.
void refuseAndClose(socket_t socket, int status, const char *reason, const QString &message)
{
    const std::string answer = errorAnswer(status, reason, message);
    [[maybe_unused]] const ssize_t sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket, SHUT_WR);
    // What the client sent and no one read would turn the close into a reset that may throw the
    // answer away before the client reads it.
    char dropped[4096];
    while (::recv(socket, dropped, sizeof dropped, MSG_DONTWAIT) > 0) {}
    ::close(socket);
}

// Reads the header of every new connection on one thread of its own, so a client that sends its
// header slowly, a line every few seconds, holds no worker: a worker is given a connection only
// once its whole header is in, and serves it at once. A header must be in within headerTime of
// the connection's start, or the connection is answered 408 and closed; a connection on which no
// byte of a request came by then is closed without a word, as an idle time-out does, since a
// client may hold a spare connection open and would read an answer on it as the answer to the
// request it sends there next. A header larger than maxHeaderBytes is answered 431. When
// maxWaiting connections wait for their header, the one that has waited longest is closed for
// the next.
class HeaderReader
{
public:
    static constexpr auto headerTime = std::chrono::seconds(10);
    static constexpr std::size_t maxHeaderBytes = 64 * 1024;
    static constexpr std::size_t maxWaiting = 512;

    // Called on the reader's thread with a connection whose header is in, and the bytes read.
    using Ready = std::function<void(socket_t, std::string)>;

    explicit HeaderReader(Ready ready) : m_ready(std::move(ready)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_wake < 0)
            throw std::runtime_error("eventfd failed");
        m_thread = std::thread([this] { run(); });
    }
    ~HeaderReader()
    {
        stop();
        ::close(m_wake);
    }
    HeaderReader(const HeaderReader &) = delete;
    HeaderReader &operator=(const HeaderReader &) = delete;

    void add(socket_t socket)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                m_added.push_back(socket);
                socket = INVALID_SOCKET;
            }
        }
        if (socket != INVALID_SOCKET)
            ::close(socket);
        wake();
    }

    // Closes every connection still waiting for its header; no Ready call comes after it returns.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Waiting
    {
        socket_t socket;
        QDeadlineTimer deadline;
        std::string bytes;
    };

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    // Whether a request has begun on the connection: bytes read, or bytes come and not read yet.
    static bool hasBegun(const Waiting &connection)
    {
        char byte = 0;
        return !connection.bytes.empty() || ::recv(connection.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    // Reads what came; false when the connection is done with, one way or another.
    bool read(Waiting &connection)
    {
        char chunk[4096];
        const ssize_t n = ::recv(connection.socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (n <= 0) {
            ::close(connection.socket);
            return false;
        }
        connection.bytes.append(chunk, std::size_t(n));
        const std::size_t length = headerLength(connection.bytes);
        if (length > maxHeaderBytes || (length == 0 && connection.bytes.size() > maxHeaderBytes)) {
            refuseAndClose(connection.socket, 431, "Request Header Fields Too Large", u"Request header too large"_s);
            return false;
        }
        if (length == 0)
            return true;
        m_ready(connection.socket, std::move(connection.bytes));
        return false;
    }

    void run()
    {
        std::deque<Waiting> waiting; // oldest first
        std::vector<pollfd> polled;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                for (const socket_t socket : m_added)
                    waiting.push_back({socket, QDeadlineTimer(headerTime), {}});
                m_added.clear();
            }
            for (; waiting.size() > maxWaiting; waiting.pop_front())
                ::close(waiting.front().socket);
            std::erase_if(waiting, [](const Waiting &connection) {
                if (!connection.deadline.hasExpired())
                    return false;
                if (hasBegun(connection))
                    refuseAndClose(connection.socket, 408, "Request Timeout", u"Request header not received in time"_s);
                else
                    ::close(connection.socket);
                return true;
            });

            polled.assign(1, pollfd{m_wake, POLLIN, 0});
            qint64 timeout = -1;
            for (const Waiting &connection : waiting) {
                polled.push_back(pollfd{connection.socket, POLLIN, 0});
                const qint64 left = connection.deadline.remainingTime();
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            if (::poll(polled.data(), polled.size(), int(timeout)) < 0 && errno != EINTR)
                throw std::runtime_error("poll failed");
            if (polled[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
            }
            // The sockets polled are the first ones of `waiting`, in its order.
            std::size_t i = 1;
            std::erase_if(waiting, [&](Waiting &connection) {
                const bool wasPolled = i < polled.size();
                const short events = wasPolled ? polled[i++].revents : 0;
                return events != 0 && !read(connection);
            });
        }
        for (const Waiting &connection : waiting)
            ::close(connection.socket);
        std::lock_guard lock(m_mutex);
        for (const socket_t socket : m_added)
            ::close(socket);
        m_added.clear();
    }

    const Ready m_ready;
    const int m_wake;
    std::mutex m_mutex;
    std::vector<socket_t> m_added;
    bool m_stopping = false;
    std::thread m_thread;
};

// Serves one request per connection, then closes it. cpp-httplib 0.11 loses requests pipelined
// behind the first, and after a refused body the rest of the connection cannot be read as
// requests: every answer says "Connection: close", and a client sends its next request on a new
// connection.
//
// A new connection goes to the HeaderReader first, and comes back to a worker once its header is
// in; a header with a malformed field is answered 400 there. The body has a time of its own.
//
// The close lingers: a client still sending the body of a request refused before it was read
// (413 at once) would otherwise get a reset, and the kernel would throw away the answer it has not
// read yet. What it still sends is read and dropped until it closes, goes quiet, or the stand-in
// has waited long enough.
class OneRequestServer : public httplib::Server
{
public:
    // The whole body must be in within this time of its header, however steadily its bytes come,
    // or the request is answered 408: a client that sends slowly holds its worker no longer.
    static constexpr auto bodyTime = std::chrono::seconds(10);

    explicit OneRequestServer(std::size_t workers)
    {
        new_task_queue = [this, workers] {
            auto *pool = new WorkerPool(workers);
            m_pool = pool;
            return pool;
        };
    }

    // Before stop(): the reader hands no connection to the workers once they are told to end.
    void stopReadingHeaders() { m_headers.stop(); }

private:
    bool process_and_close_socket(socket_t socket) override
    {
        m_headers.add(socket);
        return true;
    }

    void serve(socket_t socket, std::string received, QDeadlineTimer bodyDeadline)
    {
        using namespace std::chrono;
        if (hasMalformedField(received)) {
            const std::string answer = errorAnswer(400, "Bad Request", u"Malformed header field"_s);
            SocketStream(socket, 1s).write(answer.data(), answer.size());
        } else {
            const auto timeout =
                duration_cast<milliseconds>(seconds(read_timeout_sec_) + microseconds(read_timeout_usec_));
            SocketStream stream(socket, timeout, std::move(received), bodyDeadline);
            bool closed = false;
            process_request(stream, true, closed, nullptr);
            // The client is too slow: nothing was written, and lingering would only wait on it
            // longer.
            if (stream.timedOut()) {
                refuseAndClose(socket, 408, "Request Timeout", u"Request body not received in time"_s);
                return;
            }
        }
        ::shutdown(socket, SHUT_WR);
        const QDeadlineTimer lingering(5s);
        char dropped[16 * 1024];
        for (pollfd p{socket, POLLIN, 0}; !lingering.hasExpired();) {
            if (::poll(&p, 1, 1000) <= 0 || ::recv(socket, dropped, sizeof dropped, 0) <= 0)
                break;
        }
        ::close(socket);
    }

    std::atomic<WorkerPool *> m_pool = nullptr;
    HeaderReader m_headers{[this](socket_t socket, std::string received) {
        // From the moment the header is in, however long the connection then waits for a worker.
        m_pool.load()->enqueue(
            [this, socket, received = std::move(received), deadline = QDeadlineTimer(bodyTime)]() mutable {
                serve(socket, std::move(received), deadline);
            });
    }};
};
}

const BackendStandin::Credential &BackendStandin::nobody()
{
    // A password no one knows: no sign-in opens it.
    static const Credential credential = Credential::of(QString::fromLatin1(randomBytes(32).toHex()));
    return credential;
}

BackendStandin::Credential BackendStandin::Credential::of(const QString &password)
{
    Credential credential{.salt = randomBytes(kSaltBytes), .iterations = kIterations};
    credential.hash = pbkdf2(password, credential.salt, credential.iterations);
    return credential;
}

bool BackendStandin::Credential::matches(const QString &password) const
{
    const QByteArray computed = pbkdf2(password, salt, iterations);
    return hash.size() == kHashBytes && CRYPTO_memcmp(computed.constData(), hash.constData(), kHashBytes) == 0;
}

QJsonObject ReceivedRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

BackendStandin::BackendStandin() = default;

BackendStandin::BackendStandin(Options options) : m_options(std::move(options)) {}

BackendStandin::~BackendStandin()
{
    stop();
}

bool BackendStandin::start(const QString &host, int port)
{
    if (!isLoopback(host)) {
        m_error = u"the stand-in speaks plain HTTP and listens only on a loopback host"_s;
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        if (!m_options.usersFile.isEmpty() && QFile::exists(m_options.usersFile)) {
            try {
                load();
            } catch (const std::exception &e) {
                m_error = QString::fromUtf8(e.what());
                return false;
            }
        }
    }
    nobody(); // made once, before the first sign-in would pay for it
    m_server = std::make_unique<OneRequestServer>(kWorkers);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        serve(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Options(".*", handler);
    // A body is refused before it is read, and answered at once: over the cap by its announced
    // length, with no length announced (chunked or until the connection closes), which
    // cpp-httplib would read whole without any cap, or with lengths that disagree, which would
    // let the client and the stand-in see different requests in the same bytes.
    m_server->set_payload_max_length(maxBodyBytes);
    m_server->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        const auto refuse = [&response](int status, const QString &message) {
            response.status = status;
            response.set_content(json(QJsonObject{{u"error"_s, message}}).toStdString(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        };
        const bool announced = request.has_header("Content-Length");
        const std::optional<std::uint64_t> length = announcedLength(request);
        if (announced && !length)
            return refuse(400, u"Invalid Content-Length"_s);
        const bool mayHaveBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH"
            || request.has_header("Transfer-Encoding");
        if (mayHaveBody && (!announced || request.has_header("Transfer-Encoding")))
            return refuse(411, u"Length required"_s);
        if (length && *length > maxBodyBytes)
            return refuse(413, u"Request body too large"_s);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    int listener = -1;
    m_server->set_socket_options([&listener](socket_t sock) {
        listenerOptions(sock);
        listener = sock;
    });
    const std::string where = host.toStdString();
    if (port == 0) {
        m_port = m_server->bind_to_any_port(where);
    } else {
        m_port = m_server->bind_to_port(where, port) ? port : -1;
    }
    m_server->set_socket_options(listenerOptions);
    // cpp-httplib 0.11 listens with a queue of 5 connections: a burst of sign-ins would overflow it
    // and lose connections. Listening again only enlarges the queue.
    if (m_port > 0 && listener >= 0)
        ::listen(listener, SOMAXCONN);
    if (m_port <= 0) {
        m_error = u"cannot listen on %1:%2"_s.arg(host).arg(port);
        m_server.reset();
        m_port = 0;
        return false;
    }
    m_host = host;
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // cpp-httplib 0.11 has no wait_until_ready().
    for (int i = 0; i < 400 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void BackendStandin::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    static_cast<OneRequestServer &>(*m_server).stopReadingHeaders();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

QString BackendStandin::baseURL() const
{
    const QString host = m_host.contains(u':') ? u'[' + m_host + u']' : m_host;
    return u"http://%1:%2/api"_s.arg(host).arg(m_port);
}

qint64 BackendStandin::addUser(const QString &email, const QString &password, const QString &name, const QString &role)
{
    Credential credential = Credential::of(password);
    std::lock_guard lock(m_mutex);
    const qint64 id = addUserLocked(email, std::move(credential), name, role);
    if (id > 0)
        save();
    return id;
}

qint64 BackendStandin::addUserLocked(const QString &email, Credential credential, const QString &name,
                                     const QString &role)
{
    for (const User &user : std::as_const(m_users)) {
        if (user.email.compare(email, Qt::CaseInsensitive) == 0)
            return -1;
    }
    User user{
        .id = m_nextId++,
        .email = email,
        .name = name,
        .role = role,
        .credential = std::move(credential),
        .createdAt = QDateTime::currentDateTimeUtc(),
    };
    m_users.insert(user.id, user);
    return user.id;
}

QString BackendStandin::issueToken(qint64 userId)
{
    std::lock_guard lock(m_mutex);
    const QString token = issueTokenLocked(userId);
    save();
    return token;
}

QString BackendStandin::issueTokenLocked(qint64 userId)
{
    const QString token = QString::fromLatin1(randomBytes(32).toHex());
    m_sessions.insert(sessionKey(token), userId);
    return token;
}

bool BackendStandin::checkPassword(qint64 userId, const QString &password) const
{
    Credential credential;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_users.constFind(userId);
        if (it == m_users.constEnd())
            return false;
        credential = it->credential;
    }
    return credential.matches(password);
}

QString BackendStandin::role(qint64 userId) const
{
    std::lock_guard lock(m_mutex);
    return m_users.value(userId).role;
}

bool BackendStandin::hasUser(qint64 userId) const
{
    std::lock_guard lock(m_mutex);
    return m_users.contains(userId);
}

void BackendStandin::setActivity(qint64 userId, qint64 recordings, const QDateTime &createdAt)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_users.find(userId);
    if (it == m_users.end())
        return;
    it->recordings = recordings;
    it->createdAt = createdAt.toUTC();
    save();
}

void BackendStandin::seedDemo(const QString &userPassword, const QString &adminPassword)
{
    Credential user = Credential::of(userPassword);
    Credential admin = Credential::of(adminPassword);
    std::lock_guard lock(m_mutex);
    addUserLocked(QString::fromLatin1(demoEmail), std::move(user), u"Demo User"_s, u"user"_s);
    addUserLocked(QString::fromLatin1(adminEmail), std::move(admin), u"Admin"_s, u"admin"_s);
    save();
}

void BackendStandin::script(const QByteArray &method, const QString &path, ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_scripts.insert(method.toUpper() + ' ' + path.toUtf8(), std::move(answer));
}

void BackendStandin::clearScripts()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
}

void BackendStandin::release(const QByteArray &hold)
{
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(hold);
    }
    m_stopped.notify_all();
}

QList<ReceivedRequest> BackendStandin::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void BackendStandin::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool BackendStandin::sleepUnlessStopped(int ms)
{
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void BackendStandin::serve(const httplib::Request &request, httplib::Response &response)
{
    ReceivedRequest received{
        .method = QByteArray::fromStdString(request.method),
        .path = QString::fromStdString(request.path),
        .body = QByteArray::fromStdString(request.body),
    };
    for (const auto &[name, value] : request.headers)
        received.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));

    std::optional<ScriptedAnswer> scripted;
    {
        std::lock_guard lock(m_mutex);
        if (m_requests.size() == keptRequests)
            m_requests.removeFirst();
        m_requests.append(received);
        const auto it = m_scripts.constFind(received.method + ' ' + received.path.toUtf8());
        if (it != m_scripts.constEnd())
            scripted = *it;
    }
    if (scripted && scripted->delayMs > 0 && !sleepUnlessStopped(scripted->delayMs))
        return;
    if (scripted && !scripted->hold.isEmpty()) {
        std::unique_lock lock(m_mutex);
        m_stopped.wait(lock, [&] { return m_stopping || m_released.contains(scripted->hold); });
        if (m_stopping)
            return;
    }

    Answer answer;
    if (scripted && scripted->status != 0) {
        answer = Answer{.status = scripted->status, .body = scripted->body, .headers = scripted->headers};
    } else {
        answer = route(received);
    }

    response.status = answer.status;
    std::string contentType = "application/json";
    for (const auto &[name, value] : std::as_const(answer.headers)) {
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            contentType = value.toStdString();
        else
            response.set_header(name.toStdString(), value.toStdString());
    }
    if (!answer.body.isEmpty())
        response.set_content(answer.body.toStdString(), contentType);
}

std::optional<qint64> BackendStandin::authenticate(const ReceivedRequest &request) const
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const auto it = m_sessions.constFind(sessionKey(QString::fromUtf8(header.mid(7))));
    if (it == m_sessions.constEnd() || !m_users.contains(*it))
        return std::nullopt;
    return *it;
}

namespace {
using Answer = BackendStandin::Answer;

Answer ok(const QJsonObject &o, int status = 200)
{
    return Answer{.status = status, .body = json(o)};
}

Answer error(int status, const QString &message)
{
    return Answer{.status = status, .body = json(QJsonObject{{u"error"_s, message}})};
}

QString nameTooLong()
{
    return u"Name is too long (at most %1 characters)"_s.arg(BackendStandin::maxNameLength);
}

std::optional<qint64> pathId(const QString &text)
{
    static const QRegularExpression digits(u"^[0-9]{1,18}$"_s);
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}
}

BackendStandin::Answer BackendStandin::route(const ReceivedRequest &request)
{
    if (!request.path.startsWith(u"/api/"_s))
        return error(404, u"Not found"_s);
    const QString path = request.path.mid(4);
    const QByteArray &method = request.method;

    QJsonObject body;
    if (method == "POST" || method == "PUT") {
        QJsonParseError parse;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parse);
        if (parse.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, u"Invalid JSON body"_s);
        body = doc.object();
    }

    static const QSet<QString> known{u"/auth/register"_s, u"/auth/login"_s,    u"/auth/me"_s,
                                     u"/auth/profile"_s,  u"/auth/password"_s, u"/admin/users"_s,
                                     u"/admin/stats"_s,   u"/summarize"_s,     u"/versions/latest"_s};
    const bool userPath = path.startsWith(u"/admin/users/"_s);
    if (!known.contains(path) && !userPath)
        return error(404, u"Not found"_s);

    if (path == u"/versions/latest"_s) {
        if (method != "GET")
            return error(405, u"Method not allowed"_s);
        QJsonObject latest{{u"version"_s, m_options.latestVersion}, {u"build_number"_s, m_options.latestBuild}};
        if (!m_options.downloadURL.isEmpty())
            latest.insert(u"download_url"_s, m_options.downloadURL);
        if (!m_options.releaseNotes.isEmpty())
            latest.insert(u"release_notes"_s, m_options.releaseNotes);
        return ok(latest);
    }
    if (path == u"/auth/register"_s)
        return method == "POST" ? signUp(body) : error(405, u"Method not allowed"_s);
    if (path == u"/auth/login"_s)
        return method == "POST" ? signIn(body) : error(405, u"Method not allowed"_s);
    if (path == u"/auth/password"_s)
        return changePassword(request, body);

    std::lock_guard lock(m_mutex);
    const std::optional<qint64> callerId = authenticate(request);
    if (!callerId)
        return error(401, u"Unauthorized"_s);
    User &caller = m_users[*callerId];

    if (path == u"/auth/me"_s) {
        if (method != "GET")
            return error(405, u"Method not allowed"_s);
        return ok(profileJson(caller));
    }
    if (path == u"/auth/profile"_s) {
        if (method != "PUT")
            return error(405, u"Method not allowed"_s);
        const QString name = text(body, "name");
        if (name.trimmed().isEmpty())
            return error(400, u"Name is required"_s);
        if (name.size() > maxNameLength)
            return error(400, nameTooLong());
        caller.name = name;
        save();
        return ok(profileJson(caller));
    }
    if (path == u"/summarize"_s) {
        if (method != "POST")
            return error(405, u"Method not allowed"_s);
        return summarize(caller, body);
    }
    // Everything left is an admin route: the caller's role is checked on every one.
    if (caller.role != u"admin"_s)
        return error(403, u"Admin access required"_s);
    return adminRoute(request, caller, path);
}

BackendStandin::Answer BackendStandin::signUp(const QJsonObject &body)
{
    const QString email = text(body, "email");
    const QString password = text(body, "password");
    const QString name = text(body, "name");
    if (email.trimmed().isEmpty() || password.isEmpty() || name.trimmed().isEmpty())
        return error(400, u"Email, password and name are required"_s);
    if (!email.contains(u'@'))
        return error(400, u"Invalid email address"_s);
    if (email.size() > maxEmailLength)
        return error(400, u"Email address is too long (at most %1 characters)"_s.arg(maxEmailLength));
    if (name.size() > maxNameLength)
        return error(400, nameTooLong());
    if (password.size() < 6)
        return error(400, u"Password must be at least 6 characters"_s);
    Credential credential = Credential::of(password);
    std::lock_guard lock(m_mutex);
    const qint64 id = addUserLocked(email, std::move(credential), name, u"user"_s);
    if (id < 0)
        return error(409, u"Email already registered"_s);
    const QString token = issueTokenLocked(id);
    save();
    return ok(QJsonObject{{u"token"_s, token}, {u"user"_s, profileJson(m_users[id])}}, 201);
}

BackendStandin::Answer BackendStandin::signIn(const QJsonObject &body)
{
    const QString email = text(body, "email");
    const QString password = text(body, "password");
    if (email.isEmpty() || password.isEmpty())
        return error(400, u"Email and password are required"_s);
    std::optional<User> account;
    {
        std::lock_guard lock(m_mutex);
        for (const User &user : std::as_const(m_users)) {
            if (user.email.compare(email, Qt::CaseInsensitive) == 0) {
                account = user;
                break;
            }
        }
    }
    // An unknown address is hashed too, so it takes as long as a wrong password and gets the same
    // answer.
    const bool matches = (account ? account->credential : nobody()).matches(password);
    const Answer refused = error(400, u"Invalid email or password"_s);
    if (!account || !matches)
        return refused;

    std::lock_guard lock(m_mutex);
    const auto user = m_users.constFind(account->id);
    // Deleted, or its password changed, while this sign-in was hashing.
    if (user == m_users.constEnd() || user->credential.hash != account->credential.hash)
        return refused;
    const QString token = issueTokenLocked(user->id);
    save();
    return ok(QJsonObject{{u"token"_s, token}, {u"user"_s, profileJson(*user)}});
}

BackendStandin::Answer BackendStandin::changePassword(const ReceivedRequest &request, const QJsonObject &body)
{
    qint64 callerId = 0;
    Credential old;
    {
        std::lock_guard lock(m_mutex);
        const std::optional<qint64> caller = authenticate(request);
        if (!caller)
            return error(401, u"Unauthorized"_s);
        callerId = *caller;
        old = m_users.value(callerId).credential;
    }
    if (request.method != "PUT")
        return error(405, u"Method not allowed"_s);
    const QString current = text(body, "current_password");
    const QString next = text(body, "new_password");
    if (current.isEmpty() || next.isEmpty())
        return error(400, u"Current and new password are required"_s);
    if (!old.matches(current))
        return error(400, u"Current password is incorrect"_s);
    if (next.size() < 6)
        return error(400, u"Password must be at least 6 characters"_s);
    Credential renewed = Credential::of(next);

    std::lock_guard lock(m_mutex);
    const auto user = m_users.find(callerId);
    if (user == m_users.end())
        return error(401, u"Unauthorized"_s);
    // Changed by another request while this one was hashing: the current password checked here
    // is no longer the account's.
    if (user->credential.hash != old.hash)
        return error(400, u"Current password is incorrect"_s);
    user->credential = std::move(renewed);
    // Whoever holds another of the account's tokens may know the old password: those sessions end.
    const QByteArray kept = sessionKey(QString::fromUtf8(request.header("authorization").mid(7)));
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = *it == callerId && it.key() != kept ? m_sessions.erase(it) : std::next(it);
    save();
    return ok(QJsonObject{{u"message"_s, u"Password changed"_s}});
}

BackendStandin::Answer BackendStandin::adminRoute(const ReceivedRequest &request, const User &caller,
                                                  const QString &path)
{
    const QByteArray &method = request.method;
    if (path == u"/admin/users"_s) {
        if (method != "GET")
            return error(405, u"Method not allowed"_s);
        QJsonArray users;
        for (const User &user : std::as_const(m_users))
            users.append(adminUserJson(user));
        return ok(QJsonObject{{u"users"_s, users}});
    }
    if (path == u"/admin/stats"_s) {
        if (method != "GET")
            return error(405, u"Method not allowed"_s);
        const QDateTime weekAgo = QDateTime::currentDateTimeUtc().addDays(-7);
        qint64 recordings = 0;
        qint64 recent = 0;
        for (const User &user : std::as_const(m_users)) {
            recordings += user.recordings;
            if (user.createdAt >= weekAgo)
                ++recent;
        }
        return ok(QJsonObject{{u"total_users"_s, qint64(m_users.size())},
                              {u"total_recordings"_s, recordings},
                              {u"new_users_7d"_s, recent}});
    }

    const std::optional<qint64> id = pathId(path.mid(QStringLiteral("/admin/users/").size()));
    if (!id || !m_users.contains(*id))
        return error(404, u"User not found"_s);
    if (method == "PUT") {
        const QJsonObject body = request.jsonBody();
        if (body.contains(u"role"_s)) {
            const QString role = text(body, "role");
            if (role != u"user"_s && role != u"admin"_s)
                return error(400, u"Role must be \"user\" or \"admin\""_s);
            if (role != u"admin"_s && isLastAdminLocked(*id))
                return error(409, QString::fromLatin1(lastAdminError));
            m_users[*id].role = role;
            save();
        }
        return ok(QJsonObject{{u"user"_s, adminUserJson(m_users[*id])}});
    }
    if (method == "DELETE") {
        if (isLastAdminLocked(*id))
            return error(409, QString::fromLatin1(lastAdminError));
        if (*id == caller.id)
            return error(400, u"You cannot delete your own account"_s);
        m_users.remove(*id);
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = *it == *id ? m_sessions.erase(it) : std::next(it);
        save();
        return ok(QJsonObject{{u"message"_s, u"User deleted"_s}});
    }
    return error(405, u"Method not allowed"_s);
}

bool BackendStandin::isLastAdminLocked(qint64 userId) const
{
    if (m_users.value(userId).role != u"admin"_s)
        return false;
    for (const User &user : std::as_const(m_users)) {
        if (user.id != userId && user.role == u"admin"_s)
            return false;
    }
    return true;
}

BackendStandin::Answer BackendStandin::summarize(User &caller, const QJsonObject &body)
{
    const QString transcript = text(body, "transcript");
    if (transcript.isEmpty())
        return error(400, u"Transcript is required"_s);
    ++caller.recordings;
    save();
    return ok(QJsonObject{{u"summary"_s, summaryOf(transcript, text(body, "language") == u"de"_s)}});
}

QJsonObject BackendStandin::profileJson(const User &user)
{
    return QJsonObject{{u"id"_s, user.id}, {u"email"_s, user.email}, {u"name"_s, user.name}, {u"role"_s, user.role}};
}

QJsonObject BackendStandin::adminUserJson(const User &user)
{
    QJsonObject o = profileJson(user);
    o.insert(u"recordings_count"_s, user.recordings);
    o.insert(u"created_at"_s, user.createdAt.toString(Qt::ISODate));
    return o;
}

void BackendStandin::load()
{
    // A file it cannot take whole is refused, never taken for one without users: the first
    // change would write over it.
    const auto refuse = [this](const QString &why) {
        throw std::runtime_error(u"cannot use the users file %1: %2"_s.arg(m_options.usersFile, why).toStdString());
    };
    QFile file(m_options.usersFile);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        refuse(file.errorString());
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parse);
    if (parse.error != QJsonParseError::NoError)
        refuse(u"it is not JSON (%1 at byte %2)"_s.arg(parse.errorString()).arg(parse.offset));
    const QJsonObject root = document.object();
    if (!root.value(u"users"_s).isArray() || !root.value(u"sessions"_s).isObject())
        refuse(u"it holds no users and sessions"_s);
    QMap<qint64, User> loaded;
    qint64 nextId = 1;
    for (const QJsonValue &value : root.value(u"users"_s).toArray()) {
        const QJsonObject o = value.toObject();
        User user{
            .id = o.value(u"id"_s).toInteger(),
            .email = o.value(u"email"_s).toString(),
            .name = o.value(u"name"_s).toString(),
            .role = o.value(u"role"_s).toString(),
            .credential =
                {
                    .salt = QByteArray::fromBase64(o.value(u"salt"_s).toString().toLatin1()),
                    .hash = QByteArray::fromBase64(o.value(u"hash"_s).toString().toLatin1()),
                    .iterations = o.value(u"iterations"_s).toInt(),
                },
            .createdAt = QDateTime::fromString(o.value(u"created_at"_s).toString(), Qt::ISODate),
            .recordings = o.value(u"recordings"_s).toInteger(),
        };
        if (user.id <= 0 || user.email.isEmpty() || user.credential.hash.size() != kHashBytes
            || user.credential.iterations <= 0)
            refuse(u"it holds a broken user"_s);
        loaded.insert(user.id, user);
        nextId = std::max(nextId, user.id + 1);
    }
    m_users = std::move(loaded);
    m_nextId = nextId;
    const QJsonObject sessions = root.value(u"sessions"_s).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        m_sessions.insert(it.key().toLatin1(), it.value().toInteger());
}

void BackendStandin::save() const
{
    if (m_options.usersFile.isEmpty())
        return;
    QJsonArray users;
    for (const User &user : std::as_const(m_users)) {
        users.append(QJsonObject{
            {u"id"_s, user.id},
            {u"email"_s, user.email},
            {u"name"_s, user.name},
            {u"role"_s, user.role},
            {u"salt"_s, QString::fromLatin1(user.credential.salt.toBase64())},
            {u"hash"_s, QString::fromLatin1(user.credential.hash.toBase64())},
            {u"iterations"_s, user.credential.iterations},
            {u"created_at"_s, user.createdAt.toString(Qt::ISODate)},
            {u"recordings"_s, user.recordings},
        });
    }
    QJsonObject sessions;
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        sessions.insert(QString::fromLatin1(it.key()), *it);
    QSaveFile file(m_options.usersFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{u"users"_s, users}, {u"sessions"_s, sessions}}).toJson());
    file.commit();
}

}
