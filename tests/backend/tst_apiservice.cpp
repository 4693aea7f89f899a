/*
 * Tests APIService against three kinds of loopback server: StandinServer with scripted answers,
 * HostileServer that misbehaves in one fixed way on its own thread, and TimingOutServer that
 * answers 408 and keeps connections open. Each test builds a server and an APIService on that
 * server's base address, sharing the one TokenStore m_tokens. It awaits a call through await or
 * apiErrorOf, then checks the error's kind, its text in English and German, what the server
 * received and whether the stored token survived. init resets the environment and deletes the
 * token before every test, so no test sees another's token. The memory tests reset the process's
 * peak resident size before a request and read it again afterwards.
 */
#include "BackendTestSupport.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "backend/APIService.h"
#include "backend/TransportError.h"
#include "model/AppSettings.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace backendtest;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;
using Kind = APIError::Kind;

using Operation = std::function<QCoro::Task<>(APIService &)>;
// Registered so QFETCH can carry a std::function that runs one APIService call as a data column.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(APIError::Kind)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
// A profile with every member a UserProfile decode needs. It serves as the good answer for
// /auth/me and as the user member inside sign-in answers.
const QByteArray kProfile = R"({"id":7,"email":"ann@example.com","name":"Ann","role":"user"})";

// Builds one admin user record with recordings_count 3, which adminUsers checks on every decoded
// user. extra is spliced in before the closing brace, so it must begin with a comma: adminUser(2,
// R"(,"created_at":null)") ends in "recordings_count":3,"created_at":null}.
QByteArray adminUser(int id, const QByteArray &extra = {})
{
    return QByteArray(R"({"id":)") + QByteArray::number(id)
        + R"(,"email":"u@example.com","name":"U","role":"user","recordings_count":3)" + extra + "}";
}

// QJsonDocument escapes the text, so the long and non-ASCII texts in statusMapping arrive as valid
// JSON of the form {"error":...} with no line breaks.
QByteArray errorBody(const QString &text)
{
    return QJsonDocument(QJsonObject{{u"error"_s, text}}).toJson(QJsonDocument::Compact);
}

// description() reads the text in the current interface language. This helper leaves the language
// set to English afterwards.
QString english(const AppError &error)
{
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    return error.description();
}

// Switches to German only for this one read and then restores English, so a later description()
// called without these helpers still reads English.
QString german(const AppError &error)
{
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    const QString text = error.description();
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    return text;
}

// A socket listening on a free loopback port, for the servers below.
struct Listener
{
    // The listening socket. The constructor ends the process when it cannot be opened, so a
    // constructed Listener always holds a valid descriptor.
    int fd = -1;
    int port = 0;

    // sin_port stays zero from the value-initialisation, so bind lets the kernel choose a free
    // port, and getsockname reads back the port it chose.
    Listener()
    {
        // The socket is non-blocking, so the servers' accept calls after a poll never block, even
        // when poll returned only because its time ran out.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failed step is fatal, because no test in this file can run without the loopback
        // server.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 8) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("the test server cannot listen");
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Copying is removed, so each descriptor is closed exactly once, by the one destructor that
    // owns it.
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // The base ends in /api, the same prefix the tests put in front of every scripted path.
    QString baseURL() const { return u"http://127.0.0.1:%1/api"_s.arg(port); }
};

// A loopback server that answers every request in one hostile way. It runs on its own thread, so
// the client's event loop does not pace it.
class HostileServer
{
public:
    // Each behaviour is used for every connection the server accepts. serve handles one connection
    // at a time, so a second connection waits in the backlog until the first ends.
    enum class Behaviour {
        silent, // reads the request, never answers
        trickle, // one byte at a time, without end
        endless, // a body without end, in blocks of 1 MiB as fast as the client takes them
        declaredHuge, // announces a 1 GB body, then sends a few bytes and waits
        cutShort, // announces 500 bytes, sends 15 and closes
        cutShortRefusal, // a whole error text, but announced as 500 bytes, then closes
        chunkedCut, // one chunk of a chunked body, then closes
        verbatim, // the bytes it was given, then closes
    };

    // m_block is a 1 MiB buffer filled with x, which the endless behaviour sends again and again.
    // m_answer is used only by verbatim.
    explicit HostileServer(Behaviour behaviour, QByteArray answer = {})
        : m_behaviour(behaviour), m_block(1024 * 1024, 'x'), m_answer(std::move(answer))
    {
        // The thread starts in the constructor's body, after every member, including the bound
        // listener, has been built. run therefore never sees a half-made object.
        m_thread = std::thread([this] { run(); });
    }

    // Every loop in run and serve checks m_stop at least every 50 ms, so join waits for at most
    // about one slice. m_listener is declared before m_thread and so is destroyed after it, which
    // means the socket is closed only after the thread has ended.
    ~HostileServer()
    {
        m_stop = true;
        m_thread.join();
    }

    QString baseURL() const { return m_listener.baseURL(); }

private:
    // Waits until fd is readable, the time passes or the server stops; false once it stops.
    bool waitReadable(int fd, std::chrono::milliseconds time) const
    {
        // The wait is split into slices of 50 ms so that a stop is noticed quickly. The result is
        // true either when fd becomes readable or when the last slice passes, so true does not
        // prove there is data. For example, with 200 ms: left runs 200, 150, 100, 50, and the
        // fourth poll returns true whatever it finds. Only a stop gives false.
        for (auto left = time; !m_stop; left -= 50ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::min(left, 50ms).count())) > 0 || left <= 50ms)
                return true;
        }
        return false;
    }

    bool send(int fd, const QByteArray &bytes) const
    {
        // The socket is non-blocking, so a full send buffer gives a short count or -1. Either way
        // the result is false, and the behaviours that check it stop serving. MSG_NOSIGNAL turns a
        // closed peer into an error instead of SIGPIPE.
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // Runs until the destructor sets m_stop. waitReadable also returns true when its time runs
    // out, so accept4 may find no connection and fail; the loop then simply turns again.
    void run()
    {
        while (!m_stop) {
            if (!waitReadable(m_listener.fd, 50ms))
                break;
            const int fd = ::accept4(m_listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            serve(fd);
            ::close(fd);
        }
    }

    void serve(int fd)
    {
        // The request is read until the blank line that ends its head and is otherwise ignored. A
        // wait that ran out leaves recv failing with EAGAIN, and the loop reads again, so a client
        // that never finishes its head holds the server until it closes the connection or the
        // server stops.
        QByteArray request;
        char chunk[4096];
        // A TLS greeting (a handshake record) comes without a head's end.
        while (!request.contains("\r\n\r\n") && !request.startsWith('\x16')) {
            if (!waitReadable(fd, 1s))
                return;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // Zero bytes means the client closed before its head was complete, so nothing is
            // answered.
            if (n == 0)
                return;
            if (n > 0)
                request.append(chunk, n);
        }
        // The client ends a request by closing the connection: that makes fd readable. Whatever
        // else it sends is dropped.
        const auto clientLeft = [&] {
            // The socket is non-blocking, so EAGAIN means the client is still connected and idle.
            // Zero or any other error means it has gone, and data that does arrive is read and
            // thrown away.
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            return n == 0 || (n < 0 && errno != EAGAIN);
        };
        switch (m_behaviour) {
        case Behaviour::silent:
            // The loop ends only when the client closes the connection or the server stops, so the
            // client must end the request by its own time limit.
            while (waitReadable(fd, 1h) && !clientLeft()) {}
            return;
        // The head is sent one byte at a time, followed by x bytes without end, with a pause of up
        // to 200 ms between bytes. The answer has no length and an unfinished JSON string, so it
        // never completes, and a limit on time between bytes would never fire.
        case Behaviour::trickle: {
            const QByteArray answer = "HTTP/1.1 200 OK\r\n\r\n{\"version\":\"";
            for (qsizetype i = 0; !m_stop; ++i) {
                if (!send(fd, i < answer.size() ? answer.mid(i, 1) : QByteArray("x")))
                    return;
                if (waitReadable(fd, 200ms) && clientLeft())
                    return;
            }
            return;
        }
        // Writes only when poll reports room, and a partial send or EAGAIN is accepted. The body
        // is therefore as fast as the client reads, with no length and no end, and only the
        // client's size cap can stop it.
        case Behaviour::endless: {
            if (!send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"))
                return;
            while (!m_stop) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                if (::send(fd, m_block.constData(), size_t(m_block.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
                    return;
            }
            return;
        }
        // The head announces the whole body length at once, but only a few bytes follow and the
        // server then waits. A client that sized its buffer by the announced length, or waited for
        // it, would show it here.
        case Behaviour::declaredHuge:
            if (!send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n{\"version\":"))
                return;
            while (waitReadable(fd, 1h) && !clientLeft()) {}
            return;
        case Behaviour::cutShort:
            // The body sent is the 15 bytes {"version":"1",, and returning lets run close the
            // connection at once. The answer ends 485 bytes short of what it announced.
            send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"version\":\"1\",");
            return;
        case Behaviour::cutShortRefusal:
            // The body is a complete JSON error, but it is still short of the announced 500 bytes.
            // A client that read it as the server's refusal would report "gone" instead of an
            // incomplete answer.
            send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 500\r\n\r\n{\"error\":\"gone\"}");
            return;
        case Behaviour::chunkedCut:
            // The chunk size 10 is hexadecimal for 16 bytes, but only 15 bytes follow, and no
            // final chunk of size zero is sent before the connection closes.
            send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"version\":\"1\",");
            return;
        case Behaviour::verbatim:
            // An empty answer sends nothing, and the connection is then closed; the row "closed
            // without a word" relies on this.
            send(fd, m_answer);
            return;
        }
    }

    const Behaviour m_behaviour;
    const QByteArray m_block;
    const QByteArray m_answer;
    const Listener m_listener;
    // Atomic because the test's thread writes it in the destructor while the server thread reads
    // it.
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A loopback server that answers 408 (Request Timeout) to the first requests it gets, and 400
// with the error "Answered" to the rest. It keeps every connection open after its answers, and
// answers every later request on a connection it answered 408 with 408 again, as a server that
// has given up on that connection: a request sent again there would never be taken.
class TimingOutServer
{
public:
    struct Received
    {
        // Numbered from m_accepted, so two requests with different numbers came on different
        // connections.
        int connection = 0; // counted from 0 in the order they were accepted
        QByteArray head;
        QByteArray body;
    };

    // The text placed in every 408 body. The test expects the client to hand it on when a second
    // 408 ends the request.
    static constexpr const char *timeoutError = "Request header not received in time";

    // timeouts is the number of connections that get a 408 for their first request. Once a
    // connection has had a 408, all its later requests get 408 too, without using up this count.
    explicit TimingOutServer(int timeouts) : m_timeouts(timeouts)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~TimingOutServer()
    {
        m_stop = true;
        m_thread.join();
    }

    QString baseURL() const { return m_listener.baseURL(); }

    // The server thread appends under the same mutex, so a copy is returned rather than a
    // reference.
    QList<Received> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    struct Connection
    {
        // Set to -1 once the peer has closed or failed; the entry is erased after that turn of the
        // loop.
        int fd = -1;
        int number = 0;
        // Bytes received on this connection that do not yet form a whole request.
        QByteArray bytes;
        bool givenUp = false;
    };

    // Takes one whole request off the front of what came, if it is there.
    static std::optional<Received> takeRequest(Connection &connection)
    {
        // A request is whole once the blank line has arrived and as many body bytes as the first
        // Content-Length names; with no Content-Length the body length is taken as 0. For example,
        // a head of 120 bytes announcing 30 needs 150 bytes buffered. Those 150 are then cut off
        // the front, and the bytes of any following request stay for the next call.
        const qsizetype end = connection.bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray head = connection.bytes.left(end + 4);
        // The leading \r\n makes the pattern match a header line and never the request line. The
        // expression is static, so it is compiled once.
        static const QRegularExpression contentLength(u"\r\ncontent-length: *(\\d+)"_s,
                                                      QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = contentLength.match(QString::fromLatin1(head));
        const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (connection.bytes.size() < head.size() + length)
            return std::nullopt;
        Received request{
            .connection = connection.number, .head = head, .body = connection.bytes.mid(head.size(), length)};
        connection.bytes.remove(0, head.size() + length);
        return request;
    }

    // With timeouts 1: the first request, on connection 0, gets 408, the count drops to 0 and
    // connection 0 is given up; the repeat, on connection 1, gets 400 "Answered". With timeouts 2,
    // the repeat on connection 1 also gets 408.
    QByteArray answer(Connection &connection)
    {
        if (connection.givenUp || m_timeouts > 0) {
            if (!connection.givenUp)
                --m_timeouts;
            connection.givenUp = true;
            return answerWith("408 Request Timeout", timeoutError);
        }
        return answerWith("400 Bad Request", "Answered");
    }

    // Content-Length is always set, because the server keeps the connection open and the client
    // needs the length to know where the answer ends.
    static QByteArray answerWith(const QByteArray &status, const QByteArray &error)
    {
        const QByteArray body = R"({"error":")" + error + R"("})";
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // One thread watches the listener and every open connection with poll. The 50 ms limit means
    // m_stop is checked at least that often even when nothing happens.
    void run()
    {
        std::vector<Connection> connections;
        std::vector<pollfd> polled;
        while (!m_stop) {
            // Rebuilt every turn, because connections change. Entry i of polled belongs to
            // connections[i - 1], and entry 0 is the listener.
            polled.assign(1, pollfd{m_listener.fd, POLLIN, 0});
            for (const Connection &connection : connections)
                polled.push_back(pollfd{connection.fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), 50) <= 0)
                continue;
            for (std::size_t i = 1; i < polled.size(); ++i) {
                Connection &connection = connections[i - 1];
                // revents also reports a hang-up or an error. recv then returns 0 or -1, and the
                // connection is closed.
                if (polled[i].revents == 0)
                    continue;
                char chunk[4096];
                const ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
                // Closed connections are only marked here and erased after the loop, so the
                // indices that pair polled with connections stay valid while it runs.
                if (n <= 0) {
                    ::close(std::exchange(connection.fd, -1));
                    continue;
                }
                connection.bytes.append(chunk, n);
                // Handles every whole request in the buffer in order, each answered before the
                // next is taken, so pipelined requests get answers in sequence.
                while (std::optional<Received> request = takeRequest(connection)) {
                    {
                        std::lock_guard lock(m_mutex);
                        // Recorded before the answer goes out, so once the client has seen an
                        // answer, received() already contains the request that caused it.
                        m_received.append(*request);
                    }
                    const QByteArray bytes = answer(connection);
                    // The accepted socket is blocking, so send waits for room instead of writing
                    // part of the answer.
                    [[maybe_unused]] const ssize_t sent =
                        ::send(connection.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                }
            }
            // Erasing happens before new connections are added, so a new connection is polled only
            // from the next turn.
            std::erase_if(connections, [](const Connection &connection) { return connection.fd < 0; });
            if (polled[0].revents != 0) {
                // Without SOCK_NONBLOCK, so each connection's recv and send block. recv is called
                // only after poll reports the connection readable.
                const int fd = ::accept4(m_listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    connections.push_back({.fd = fd, .number = m_accepted++});
            }
        }
        // The server itself never closes a connection it answered; connections stay open until the
        // peer leaves or the server stops.
        for (const Connection &connection : connections)
            ::close(connection.fd);
    }

    // Read and written only on the server thread, so they need no lock.
    int m_timeouts;
    int m_accepted = 0;
    const Listener m_listener;
    std::atomic<bool> m_stop = false;
    // mutable so that the const received() can lock it.
    mutable std::mutex m_mutex;
    QList<Received> m_received;
    std::thread m_thread;
};

// The largest resident size of this process since the last reset, in bytes.
qint64 peakMemory()
{
    // VmHWM is given in kB. substr(6) drops "VmHWM:", and stoll skips the blanks and stops at "
    // kB": "VmHWM:   20480 kB" gives 20480 * 1024 = 20971520 bytes. If the file cannot be read or
    // has no such line, the result is -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer holds freed blocks back in its quarantine, so the peak counts what the client
// has already let go: only the plain build measures it.
constexpr bool kPeakMeasured = false;
#else
// In a build without AddressSanitizer the memory limits below are enforced; otherwise they are
// skipped.
constexpr bool kPeakMeasured = true;
#endif

// Resets the high-water mark that peakMemory reads, so the next reading counts only what the
// process holds from now on. If the write fails, the old peak stays, and the growth the tests
// compute can only come out smaller.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Keeps this thread's event loop as busy as a window that paints: every turn of the loop spends a
// while before the next event is handled.
class BusyEventLoop
{
public:
    // A timer with interval 0 fires on every turn of this thread's event loop, and its handler
    // busy-waits 50 ms. Network events are therefore handled at most about once per 50 ms while
    // the object lives.
    BusyEventLoop()
    {
        QObject::connect(&m_turn, &QTimer::timeout, [] {
            const QDeadlineTimer painting(50ms);
            while (!painting.hasExpired()) {}
        });
        // The timer belongs to the thread that builds the object and stops when m_turn is
        // destroyed with it.
        m_turn.start(0);
    }

private:
    QTimer m_turn;
};

// Every kind of request the client makes, with what it sends.
struct RequestKind
{
    // Used as the data tag, which is why it is a C string.
    const char *name;
    Operation operation;
    QByteArray method;
    // Relative to the base address; the tests put /api in front.
    QString path;
    // Whether the request must carry the stored token as a bearer header. No kind that is false
    // here may send it, even when a token is stored.
    bool authenticated;
    QByteArray body; // empty: none sent
};

// Twelve kinds, one for each APIService call, with updateUser listed once with a role and once
// without. The tests that loop over this list run each check once per kind.
QList<RequestKind> everyRequestKind()
{
    // Each operation discards the call's result, except deleteUser, which already returns
    // QCoro::Task<>. The register body keeps the capital letter and the blanks exactly as given,
    // so the client sends such input unchanged; updateUser without a role sends an empty object.
    return {
        {"register", [](APIService &a) { return discard(a.register_(u"A@b.c "_s, u"pw"_s, u" Ann"_s)); }, "POST",
         u"/auth/register"_s, false, R"({"email":"A@b.c ","password":"pw","name":" Ann"})"},
        {"login", [](APIService &a) { return discard(a.login(u"a@b.c"_s, u"pw"_s)); }, "POST", u"/auth/login"_s, false,
         R"({"email":"a@b.c","password":"pw"})"},
        {"fetchProfile", [](APIService &a) { return discard(a.fetchProfile()); }, "GET", u"/auth/me"_s, true, {}},
        {"updateProfile", [](APIService &a) { return discard(a.updateProfile(u"Bo"_s)); }, "PUT", u"/auth/profile"_s,
         true, R"({"name":"Bo"})"},
        {"changePassword", [](APIService &a) { return discard(a.changePassword(u"old"_s, u"new"_s)); }, "PUT",
         u"/auth/password"_s, true, R"({"current_password":"old","new_password":"new"})"},
        {"fetchAdminUsers",
         [](APIService &a) { return discard(a.fetchAdminUsers()); },
         "GET",
         u"/admin/users"_s,
         true,
         {}},
        {"fetchAdminStats",
         [](APIService &a) { return discard(a.fetchAdminStats()); },
         "GET",
         u"/admin/stats"_s,
         true,
         {}},
        {"updateUser with role", [](APIService &a) { return discard(a.updateUser(42, u"admin"_s)); }, "PUT",
         u"/admin/users/42"_s, true, R"({"role":"admin"})"},
        {"updateUser without role", [](APIService &a) { return discard(a.updateUser(42, std::nullopt)); }, "PUT",
         u"/admin/users/42"_s, true, "{}"},
        {"deleteUser", [](APIService &a) { return a.deleteUser(9); }, "DELETE", u"/admin/users/9"_s, true, {}},
        {"summarize", [](APIService &a) { return discard(a.summarize(u"Hi.\n"_s, u"de"_s)); }, "POST", u"/summarize"_s,
         true, R"({"transcript":"Hi.\n","language":"de"})"},
        {"checkForUpdate",
         [](APIService &a) { return discard(a.checkForUpdate()); },
         "GET",
         u"/versions/latest"_s,
         false,
         {}},
    };
}
}

// Lets the Behaviour enum be a data column in hostileServerCannotHoldARequest.
Q_DECLARE_METATYPE(HostileServer::Behaviour)

class TestAPIService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function. Each test therefore starts from a reset
    // environment and with no token stored.
    void init()
    {
        TestEnvironment::reset();
        removeToken(m_tokens);
    }
    // Leaves no token from these tests in the store after the last test.
    void cleanupTestCase() { removeToken(m_tokens); }

    void statusMapping_data();
    void statusMapping();
    void headersAndBodies_data();
    void headersAndBodies();
    void signInStoresTheTokenOnlyAfterAFullAnswer();
    void profileRole_data();
    void profileRole();
    void adminUsers_data();
    void adminUsers();
    void updateCheck_data();
    void updateCheck();
    void roleUpdateAnswer_data();
    void roleUpdateAnswer();
    void droppedAnswers_data();
    void droppedAnswers();
    void summaryIsReturnedUnchanged();
    void baseFromEnvironment();
    void sharedClientReadsTheBaseOnce();
    void baseEndingInSlashGivesDoubleSlash();
    void baseAddressRules_data();
    void baseAddressRules();
    void redirectsStayOnTheSameOrigin();
    void redirectLoopReadsAlike_data();
    void redirectLoopReadsAlike();
    void transportFailureReadsAsOurs_data();
    void transportFailureReadsAsOurs();
    void untrustedLengthIsIncomplete_data();
    void untrustedLengthIsIncomplete();
    void hostileServerCannotHoldARequest_data();
    void hostileServerCannotHoldARequest();
    void fastSenderCannotFillMemory_data();
    void fastSenderCannotFillMemory();
    void destroyingTheClientEndsItsRequests_data();
    void destroyingTheClientEndsItsRequests();
    void requestTimeoutIsSentAgainOnceOnANewConnection_data();
    void requestTimeoutIsSentAgainOnceOnANewConnection();

private:
    // Shared by every test and passed by reference to each APIService; init clears it between
    // tests.
    TokenStore m_tokens;
};

void TestAPIService::statusMapping_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The enum's values are stored as int so that -1 can mark a success row.
    QTest::addColumn<int>("kind"); // -1: success
    QTest::addColumn<QString>("message");

    const int ok = -1;
    QTest::newRow("200 good") << false << 200 << kProfile << ok << QString();
    QTest::newRow("201 good") << false << 201 << kProfile << ok << QString();
    QTest::newRow("200 wrong type") << false << 200 << QByteArray(R"({"id":"7","email":"a","name":"A","role":"user"})")
                                    << int(Kind::decodingError) << QString();
    QTest::newRow("200 missing member") << false << 200 << QByteArray(R"({"id":7,"email":"a","name":"A"})")
                                        << int(Kind::decodingError) << QString();
    QTest::newRow("200 null member") << false << 200 << QByteArray(R"({"id":7,"email":"a","name":null,"role":"user"})")
                                     << int(Kind::decodingError) << QString();
    QTest::newRow("200 empty") << false << 200 << QByteArray() << int(Kind::decodingError) << QString();
    QTest::newRow("201 not json") << false << 201 << QByteArray("hello") << int(Kind::decodingError) << QString();
    // A 2xx status other than 200 and 201 is not a success; it is read as a server error with the
    // fallback text.
    QTest::newRow("204 empty") << false << 204 << QByteArray() << int(Kind::serverError) << u"Unknown error"_s;
    QTest::newRow("400 error") << false << 400 << QByteArray(R"({"error":"Bad input"})") << int(Kind::badRequest)
                               << u"Bad input"_s;
    // With no error member, the client falls back to its own text.
    QTest::newRow("400 no error member") << false << 400 << QByteArray(R"({"message":"Bad"})") << int(Kind::badRequest)
                                         << u"Unknown error"_s;
    QTest::newRow("409 error") << false << 409 << QByteArray(R"({"error":"Taken"})") << int(Kind::badRequest)
                               << u"Taken"_s;
    QTest::newRow("403 error") << false << 403 << QByteArray(R"({"error":"Admins only"})") << int(Kind::forbidden)
                               << u"Admins only"_s;
    QTest::newRow("403 error is a number")
        << false << 403 << QByteArray(R"({"error":42})") << int(Kind::forbidden) << u"Unknown error"_s;
    QTest::newRow("403 empty") << false << 403 << QByteArray() << int(Kind::forbidden) << u"Unknown error"_s;
    QTest::newRow("404 error") << false << 404 << QByteArray(R"({"error":"Gone"})") << int(Kind::serverError)
                               << u"Gone"_s;
    QTest::newRow("500 html page") << false << 500 << QByteArray("<html><body>Oops</body></html>")
                                   << int(Kind::serverError) << u"Unknown error"_s;
    QTest::newRow("502 array body") << false << 502 << QByteArray(R"([{"error":"x"}])") << int(Kind::serverError)
                                    << u"Unknown error"_s;
    // No message column is checked for 401, because unauthorized always has the fixed
    // session-expired text.
    QTest::newRow("401 profile") << false << 401 << QByteArray(R"({"error":"expired"})") << int(Kind::unauthorized)
                                 << QString();
    // Sign-in rows script POST /auth/login; the others script GET /auth/me.
    QTest::newRow("401 sign-in") << true << 401 << QByteArray() << int(Kind::unauthorized) << QString();
    QTest::newRow("400 sign-in") << true << 400 << QByteArray(R"({"error":"Invalid email or password"})")
                                 << int(Kind::badRequest) << u"Invalid email or password"_s;

    // A server's text is cut to what a person reads, never inside a character; a refusal that
    // explains what to do is kept whole.
    const QString refusal =
        u"Die Zusammenfassung wurde abgelehnt, weil das Transkript mehr als 120.000 Zeichen enthält. Kürze "
        u"die Aufnahme auf höchstens zwei Stunden oder teile sie in mehrere Aufnahmen auf und fordere die "
        u"Zusammenfassung danach erneut an. Wende dich an deine Administratorin, sofern dein Konto längere "
        u"Transkripte zusammenfassen soll."_s;
    // Checks the row's own length: 322 characters is below the 1000-character cap, so the text
    // must come back whole.
    QCOMPARE(refusal.size(), 322);
    QTest::newRow("German refusal of 322 characters")
        << false << 400 << errorBody(refusal) << int(Kind::badRequest) << refusal;
    // Exactly 1000 characters are kept without an ellipsis, which shows 1000 is the longest text
    // kept whole.
    const QString longest(1000, u'b');
    QTest::newRow("error of the longest length")
        << false << 500 << errorBody(longest) << int(Kind::serverError) << longest;
    // 5000 characters are cut to the first 1000, and … is appended, making 1001 characters.
    QTest::newRow("error of 5,000 characters")
        << false << 500 << errorBody(QString(5000, u'ü')) << int(Kind::serverError) << QString(1000, u'ü') + u'…';
    QTest::newRow("error of 100 KB") << false << 403 << errorBody(QString(100 * 1024, u'w')) << int(Kind::forbidden)
                                     << QString(1000, u'w') + u'…';
    // Characters 0 to 998 are a and character 999 is e, so a cut after 1000 would separate the
    // combining accent at index 1000 from its e. The expected text keeps the accent and appends …,
    // 1002 code units in all.
    QTest::newRow("error cut after an accent") << true << 400 << errorBody(QString(999, u'a') + u"e\u0301 and more"_s)
                                               << int(Kind::badRequest) << QString(999, u'a') + u"e\u0301…"_s;
}

void TestAPIService::statusMapping()
{
    QFETCH(bool, signIn);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, message);

    // A new StandinServer and client for every row, so no script or request is left over from
    // another row.
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    // Stored before the call so the test can see which outcomes remove it.
    storeToken(m_tokens, u"stored-token"_s);
    server.script(signIn ? "POST" : "GET", signIn ? u"/api/auth/login"_s : u"/api/auth/me"_s,
                  {.status = status, .body = body});

    const std::optional<APIError> error =
        signIn ? apiErrorOf(api.login(u"a@b.c"_s, u"pw"_s)) : apiErrorOf(api.fetchProfile());
    // Success rows exist only for the profile fetch, which must leave the stored token as it was.
    if (kind < 0) {
        QVERIFY2(!error, error ? qPrintable(error->description()) : "");
        QCOMPARE(storedToken(m_tokens), u"stored-token"_s);
        return;
    }
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    switch (error->kind()) {
    // Every 401, whether from a profile fetch or from a sign-in, deletes the stored token.
    case Kind::unauthorized:
        QCOMPARE(english(*error), u"Session expired. Please log in again."_s);
        QCOMPARE(german(*error), u"Sitzung abgelaufen. Bitte erneut anmelden."_s);
        QCOMPARE(storedToken(m_tokens), std::nullopt);
        return;
    case Kind::decodingError:
        QCOMPARE(english(*error), u"Failed to process data."_s);
        QCOMPARE(german(*error), u"Daten konnten nicht verarbeitet werden."_s);
        break;
    default: {
        // The server's text as it came; without one, the client's own in the interface language.
        const QString inGerman = message == u"Unknown error"_s ? u"Unbekannter Fehler"_s : message;
        QCOMPARE(error->message(), message);
        QCOMPARE(english(*error), message);
        QCOMPARE(german(*error), inGerman);
        break;
    }
    }
    // Every failure other than 401 leaves the stored token in place.
    QCOMPARE(storedToken(m_tokens), u"stored-token"_s);
}

void TestAPIService::headersAndBodies_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QByteArray>("body"); // empty: none sent

    // Two rows per kind, 24 in all. The tag ends in "stored" or "absent", which the test reads
    // back because there is no column for it.
    for (const RequestKind &kind : everyRequestKind()) {
        for (bool stored : {true, false}) {
            QTest::addRow("%s, token %s", kind.name, stored ? "stored" : "absent")
                << kind.operation << kind.method << kind.path << kind.authenticated << kind.body;
        }
    }
}

void TestAPIService::headersAndBodies()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, authenticated);
    QFETCH(QByteArray, body);
    // Taken from the tag, since the data function adds no column for it.
    const bool stored = QByteArray(QTest::currentDataTag()).endsWith("stored");

    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    // The token contains a non-ASCII character, so the header check below also shows that it is
    // sent as UTF-8.
    if (stored)
        storeToken(m_tokens, u"tok-\u00e9-1"_s);
    // Whatever the answer, only what was sent counts here.
    server.script(method, u"/api"_s + path, {.status = 200, .body = "{}"});
    try {
        await(operation(api));
    } catch (const APIError &) {}

    const QList<standin::ReceivedRequest> received = server.requests();
    QCOMPARE(received.size(), 1);
    const standin::ReceivedRequest &request = received.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, u"/api"_s + path);
    // Every request carries this Content-Type, even a GET or DELETE without a body.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The header appears only when the kind needs it and a token is stored. With no token, the
    // header is left out altogether rather than sent empty.
    QCOMPARE(request.hasHeader("Authorization"), authenticated && stored);
    if (authenticated && stored)
        QCOMPARE(request.header("Authorization"), u"Bearer tok-\u00e9-1"_s.toUtf8());
    if (body.isEmpty()) {
        QCOMPARE(request.body, QByteArray());
    } else {
        // The JSON is compared as parsed documents, so the order of members does not matter, while
        // the missing newline shows it was sent compact.
        QVERIFY2(!request.body.contains('\n'), request.body.constData()); // compact
        QCOMPARE(QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(body));
    }
}

void TestAPIService::signInStoresTheTokenOnlyAfterAFullAnswer()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    server.addUser(u"ann@example.com"_s, u"secret1"_s, u"Ann"_s);

    // addUser lets the server answer a real sign-in, and the token it hands out becomes the stored
    // one.
    const AuthResponse first = await(api.login(u"ann@example.com"_s, u"secret1"_s));
    QCOMPARE(first.user.email, u"ann@example.com"_s);
    QCOMPARE(storedToken(m_tokens), first.token);

    // Signing up also stores its token, replacing the one from the sign-in before it.
    const AuthResponse signedUp = await(api.register_(u"bo@example.com"_s, u"secret2"_s, u"Bo"_s));
    QCOMPARE(signedUp.user.name, u"Bo"_s);
    QCOMPARE(storedToken(m_tokens), signedUp.token);

    // An answer of 200 without a token fails and leaves the stored token alone.
    server.script("POST", u"/api/auth/login"_s, {.status = 200, .body = "{\"user\":" + kProfile + "}"});
    // The token is written only after the whole answer has been read: a user without a token is a
    // decoding error, and the token from the sign-up stays.
    const std::optional<APIError> error = apiErrorOf(api.login(u"ann@example.com"_s, u"secret1"_s));
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::decodingError);
    QCOMPARE(storedToken(m_tokens), signedUp.token);

    removeToken(m_tokens);
    // The same sign-in still fails, and with nothing stored beforehand, the failure stores nothing
    // either.
    QVERIFY(apiErrorOf(api.login(u"ann@example.com"_s, u"secret1"_s)));
    QCOMPARE(storedToken(m_tokens), std::nullopt);
}

void TestAPIService::profileRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("admin");
    QTest::newRow("admin") << u"admin"_s << true;
    QTest::newRow("Admin") << u"Admin"_s << false;
    QTest::newRow("ADMIN") << u"ADMIN"_s << false;
    QTest::newRow("leading blank") << u" admin"_s << false;
    QTest::newRow("trailing blank") << u"admin "_s << false;
    QTest::newRow("user") << u"user"_s << false;
}

void TestAPIService::profileRole()
{
    QFETCH(QString, role);
    QFETCH(bool, admin);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    // The role is sent exactly as given by the row. The profile keeps it unchanged, while isAdmin
    // is true only for the exact text admin, with no change of case and no blanks.
    server.script(
        "GET", u"/api/auth/me"_s,
        {.body =
             QJsonDocument(QJsonObject{{u"id"_s, 1}, {u"email"_s, u"a@b.c"_s}, {u"name"_s, u"A"_s}, {u"role"_s, role}})
                 .toJson()});
    const UserProfile profile = await(api.fetchProfile());
    QCOMPARE(profile.role, role);
    QCOMPARE(profile.isAdmin(), admin);
}

void TestAPIService::adminUsers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QList<std::optional<QString>>>("createdAt");

    using Dates = QList<std::optional<QString>>;
    // A created_at that is missing and one that is null both decode as no value, while text is
    // kept as it came. A number there, one record missing recordings_count, or no users member
    // fails the whole list.
    QTest::newRow("created_at present, missing and null")
        << "{\"users\":[" + adminUser(3, R"(,"created_at":"2024-05-01 10:00")") + "," + adminUser(1) + ","
            + adminUser(2, R"(,"created_at":null)") + "]}"
        << true << Dates{u"2024-05-01 10:00"_s, std::nullopt, std::nullopt};
    QTest::newRow("empty list") << QByteArray(R"({"users":[]})") << true << Dates{};
    QTest::newRow("one without recordings_count")
        << "{\"users\":[" + adminUser(1) + R"(,{"id":2,"email":"e","name":"n","role":"user"}]})" << false << Dates{};
    QTest::newRow("created_at a number") << "{\"users\":[" + adminUser(1, R"(,"created_at":5)") + "]}" << false
                                         << Dates{};
    QTest::newRow("users missing") << QByteArray("{}") << false << Dates{};
}

void TestAPIService::adminUsers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QFETCH(QList<std::optional<QString>>, createdAt);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    server.script("GET", u"/api/admin/users"_s, {.body = body});

    if (!readable) {
        const std::optional<APIError> error = apiErrorOf(api.fetchAdminUsers());
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::decodingError);
        return;
    }
    const QList<AdminUser> users = await(api.fetchAdminUsers());
    QCOMPARE(users.size(), createdAt.size());
    for (qsizetype i = 0; i < users.size(); ++i) {
        QCOMPARE(users[i].created_at, createdAt[i]);
        QCOMPARE(users[i].recordings_count, 3);
    }
    // The first record has id 3 although ids 1 and 2 follow, which shows the list keeps the
    // server's order.
    if (!users.isEmpty()) // server order, not sorted by id
        QCOMPARE(users.first().id, 3);
}

void TestAPIService::updateCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("localBuild");
    QTest::addColumn<QString>("outcome"); // "none", "offer" or "fails"

    // An update is offered only when the server's build_number is above the local build: 8 against
    // 7 offers one, while 7 and 6 do not. The version text plays no part.
    QTest::newRow("same build") << QByteArray(R"({"version":"1.1.0","build_number":7})") << qint64(7) << u"none"_s;
    QTest::newRow("newer build") << QByteArray(R"({"version":"1.1.0","build_number":8})") << qint64(7) << u"offer"_s;
    QTest::newRow("older build") << QByteArray(R"({"version":"0.9","build_number":6})") << qint64(7) << u"none"_s;
    QTest::newRow("optional members null")
        << QByteArray(R"({"version":"2","build_number":8,"download_url":null,"release_notes":null})") << qint64(7)
        << u"offer"_s;
    // build_number must be a JSON integer: text, a missing member or a fraction all fail to
    // decode.
    QTest::newRow("build_number as text")
        << QByteArray(R"({"version":"2","build_number":"8"})") << qint64(7) << u"fails"_s;
    QTest::newRow("build_number missing") << QByteArray(R"({"version":"2"})") << qint64(7) << u"fails"_s;
    QTest::newRow("build_number fractional")
        << QByteArray(R"({"version":"2","build_number":8.5})") << qint64(7) << u"fails"_s;
}

void TestAPIService::updateCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, localBuild);
    QFETCH(QString, outcome);
    StandinServer server;
    // The third argument is the local build number that checkForUpdate compares against.
    APIService api(server.baseURL(), m_tokens, localBuild);
    server.script("GET", u"/api/versions/latest"_s, {.body = body});

    if (outcome == u"fails"_s) {
        const std::optional<APIError> error = apiErrorOf(api.checkForUpdate());
        QVERIFY(error);
        QCOMPARE(error->kind(), Kind::decodingError);
        return;
    }
    const std::optional<AppVersion> offer = await(api.checkForUpdate());
    QCOMPARE(offer.has_value(), outcome == u"offer"_s);
    if (offer) {
        QCOMPARE(offer->build_number, 8);
        // A download_url that is null and one that is missing both read as no value.
        QCOMPARE(offer->download_url, std::nullopt);
    }
}

void TestAPIService::roleUpdateAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    // A second user record beside user is ignored, but a message member makes the answer
    // unreadable, as does a missing or incomplete user.
    QTest::newRow("user only") << "{\"user\":" + adminUser(5) + "}" << true;
    QTest::newRow("another user record beside it")
        << "{\"user\":" + adminUser(5) + ",\"before\":" + adminUser(6) + "}" << true;
    QTest::newRow("a message beside it") << "{\"user\":" + adminUser(5) + R"(,"message":"ok"})" << false;
    QTest::newRow("no user member") << QByteArray("{}") << false;
    QTest::newRow("user is broken") << QByteArray(R"({"user":{"id":5}})") << false;
}

void TestAPIService::roleUpdateAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    server.script("PUT", u"/api/admin/users/5"_s, {.body = body});
    if (readable) {
        QCOMPARE(await(api.updateUser(5, u"user"_s)).id, 5);
        return;
    }
    const std::optional<APIError> error = apiErrorOf(api.updateUser(5, u"user"_s));
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::decodingError);
}

void TestAPIService::droppedAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    // changePassword and deleteUser keep nothing from the answer, yet it must still be a JSON
    // object: any object, of status 200 or 201, passes.
    QTest::newRow("empty object") << 200 << QByteArray("{}") << true;
    QTest::newRow("object of anything, 201") << 201 << QByteArray(R"({"a":[1,{}],"b":null,"c":{"d":true}})") << true;
    QTest::newRow("empty body") << 200 << QByteArray() << false;
    QTest::newRow("array") << 200 << QByteArray("[]") << false;
    QTest::newRow("bare number") << 200 << QByteArray("42") << false;
    QTest::newRow("bare text") << 200 << QByteArray("\"ok\"") << false;
}

void TestAPIService::droppedAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    server.script("PUT", u"/api/auth/password"_s, {.status = status, .body = body});
    server.script("DELETE", u"/api/admin/users/3"_s, {.status = status, .body = body});

    // Both calls run, left to right, before the loop checks their results. Each server path was
    // scripted with the same answer.
    for (std::optional<APIError> error :
         {apiErrorOf(api.changePassword(u"a"_s, u"b"_s)), apiErrorOf(api.deleteUser(3))}) {
        QCOMPARE(!error.has_value(), succeeds);
        if (error)
            QCOMPARE(error->kind(), Kind::decodingError);
    }
}

void TestAPIService::summaryIsReturnedUnchanged()
{
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    // Leading blanks, line breaks and markup are returned exactly, and the extra member beside
    // summary is ignored.
    const QString summary = u"  ## Title\n- point\n\nPARTICIPANTS: Ann, Bo\n"_s;
    server.script("POST", u"/api/summarize"_s,
                  {.body = QJsonDocument(QJsonObject{{u"summary"_s, summary}, {u"extra"_s, 1}}).toJson()});
    QCOMPARE(await(api.summarize(u"text"_s, u"en"_s)), summary);

    server.script("POST", u"/api/summarize"_s, {.body = R"({"summary":null})"});
    QCOMPARE(apiErrorOf(api.summarize(u"text"_s, u"en"_s))->kind(), Kind::decodingError);

    // An answer of exactly the largest size arrives whole; one byte more is refused.
    const QByteArray frame = R"({"summary":""})";
    const QString largest(APIService::maxAnswerBytes - frame.size(), u'x');
    server.script("POST", u"/api/summarize"_s, {.body = R"({"summary":")" + largest.toLatin1() + R"("})"});
    QCOMPARE(await(api.summarize(u"text"_s, u"en"_s)), largest);
    // The extra x makes the body one byte over the cap. The client refuses it with a
    // TransportError, not an APIError.
    server.script("POST", u"/api/summarize"_s, {.body = R"({"summary":")" + largest.toLatin1() + R"(x"})"});
    try {
        await(api.summarize(u"text"_s, u"en"_s));
        QFAIL("an answer over the cap was taken");
    } catch (const AppError &error) {
        QCOMPARE(english(error), u"The server's answer is too large."_s);
        QVERIFY(dynamic_cast<const TransportError *>(&error));
    }
}

void TestAPIService::baseFromEnvironment()
{
    // When the variable is unset, the built-in address is used; it uses https and ends in /api.
    qunsetenv("VANTRELL_API_URL");
    const QString builtIn = APIService::baseURLFromEnvironment();
    QVERIFY(builtIn.startsWith(u"https://"_s));
    QVERIFY(builtIn.endsWith(u"/api"_s));

    // Set but empty counts as set: every address is then the path alone, which is refused.
    qputenv("VANTRELL_API_URL", "");
    // An empty value is returned as it is, not replaced by the built-in address.
    QCOMPARE(APIService::baseURLFromEnvironment(), QString());
    // Every request from a client with an empty base fails with a network error before anything is
    // sent.
    APIService api(APIService::baseURLFromEnvironment(), m_tokens);
    const std::optional<APIError> error = apiErrorOf(api.checkForUpdate());
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::network);
    QCOMPARE(english(*error), u"Invalid URL"_s);
    QCOMPARE(german(*error), u"Ungültige Adresse"_s);

    // A set value is returned unchanged. The variable is cleared again afterwards, so tests that
    // follow see the built-in address.
    qputenv("VANTRELL_API_URL", "http://127.0.0.1:1/x");
    QCOMPARE(APIService::baseURLFromEnvironment(), u"http://127.0.0.1:1/x"_s);
    qunsetenv("VANTRELL_API_URL");
}

void TestAPIService::sharedClientReadsTheBaseOnce()
{
    qputenv("VANTRELL_API_URL", "http://127.0.0.1:9/first");
    // The first call to shared() reads the variable; changing it afterwards does not change the
    // instance's base, and every call returns the same object.
    QCOMPARE(APIService::shared().baseURL(), u"http://127.0.0.1:9/first"_s);
    qputenv("VANTRELL_API_URL", "http://127.0.0.1:9/second");
    QCOMPARE(APIService::shared().baseURL(), u"http://127.0.0.1:9/first"_s);
    QCOMPARE(&APIService::shared(), &APIService::shared());
    qunsetenv("VANTRELL_API_URL");
}

void TestAPIService::baseEndingInSlashGivesDoubleSlash()
{
    StandinServer server;
    // The trailing slash is not removed, so the request path has two slashes. The server only has
    // unscripted paths, and the call ends in a server error after one request.
    APIService api(server.baseURL() + u"/"_s, m_tokens);
    const std::optional<APIError> error = apiErrorOf(api.fetchProfile());
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::serverError);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().path, u"/api//auth/me"_s);
}

void TestAPIService::baseAddressRules_data()
{
    QTest::addColumn<QString>("base"); // PORT is replaced by the stand-in's port
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http to 127.0.0.1") << u"http://127.0.0.1:PORT/api"_s << true;
    QTest::newRow("http to localhost") << u"http://localhost:PORT/api"_s << true;
    QTest::newRow("scheme in capitals") << u"HTTP://127.0.0.1:PORT/api"_s << true;
    QTest::newRow("http to another host") << u"http://10.255.255.1:PORT/api"_s << false;
    QTest::newRow("http to a name") << u"http://example.com/api"_s << false;
    QTest::newRow("http to localhost lookalike") << u"http://localhost.example.com:PORT/api"_s << false;
    QTest::newRow("other scheme") << u"ftp://127.0.0.1:PORT/api"_s << false;
    QTest::newRow("no address") << u"not a url"_s << false;
    QTest::newRow("blank in host") << u"https://exa mple.com/api"_s << false;
}

void TestAPIService::baseAddressRules()
{
    QFETCH(QString, base);
    QFETCH(bool, allowed);
    StandinServer server;
    storeToken(m_tokens, u"secret-token"_s);
    // replace changes base in place, so base holds the real port from here on.
    APIService api(base.replace(u"PORT"_s, QString::number(server.port())), m_tokens);

    std::optional<APIError> error;
    try {
        // A TransportError escapes apiErrorOf and is caught here, leaving error empty. An allowed
        // address may fail at the transport level, as long as its request arrives.
        error = apiErrorOf(api.fetchProfile());
    } catch (const TransportError &) {}
    if (allowed) {
        QVERIFY(!error || error->description() != u"Invalid URL"_s);
        QCOMPARE(server.requests().size(), 1);
        return;
    }
    // A refused base sends nothing, so the stored token never leaves the process and no 401 can
    // delete it.
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::network);
    QCOMPARE(error->description(), u"Invalid URL"_s);
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(storedToken(m_tokens), u"secret-token"_s);
}

void TestAPIService::redirectsStayOnTheSameOrigin()
{
    StandinServer server;
    StandinServer elsewhere;
    APIService api(server.baseURL(), m_tokens);
    storeToken(m_tokens, u"secret-token"_s);

    // The answer read as it arrives holds the last answer's body only, not the redirect's.
    server.script("GET", u"/api/auth/me"_s,
                  {.status = 302,
                   .body = R"({"moved":"here"})",
                   .headers = {{"Location", (server.baseURL() + u"/auth/moved"_s).toUtf8()}}});
    // The scripted 302 sends the client to a path on the same server, which answers with the
    // profile.
    server.script("GET", u"/api/auth/moved"_s, {.body = kProfile});
    QCOMPARE(await(api.fetchProfile()).name, u"Ann"_s);
    // Qt may send a request again when the server closed a kept-alive connection, so look at
    // the paths rather than count them.
    QCOMPARE(server.requests().last().path, u"/api/auth/moved"_s);
    // The followed request still carries the token, because it stays on the same origin.
    QCOMPARE(server.requests().last().header("Authorization"), QByteArray("Bearer secret-token"));

    // Refused: to another origin.
    server.script("GET", u"/api/auth/me"_s,
                  {.status = 302, .headers = {{"Location", (elsewhere.baseURL() + u"/auth/me"_s).toUtf8()}}});
    // The Location points at the other StandinServer, and the redirect is refused before anything
    // reaches it.
    try {
        await(api.fetchProfile());
        QFAIL("the redirect was followed");
    } catch (const TransportError &error) {
        QCOMPARE(english(error),
                 u"The server redirected the request to another address. The redirect was not followed."_s);
        QCOMPARE(german(error),
                 u"Der Server hat die Anfrage an eine andere Adresse umgeleitet. Der Umleitung wurde nicht gefolgt."_s);
    }
    // No request arrived at the other origin, so the token was never sent there.
    QCOMPARE(elsewhere.requests().size(), 0);
}

void TestAPIService::redirectLoopReadsAlike_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("status");
    // Qt turns a POST redirected by 301, 302 or 303 into a GET, and sends the body again on 307
    // and 308.
    for (const int status : {302, 303, 307, 308}) {
        // Two rows per status, one for GET and one for POST, eight in all.
        QTest::addRow("GET, %d", status) << false << status;
        QTest::addRow("POST, %d", status) << true << status;
    }
}

void TestAPIService::redirectLoopReadsAlike()
{
    QFETCH(bool, post);
    QFETCH(int, status);
    StandinServer server;
    APIService api(server.baseURL(), m_tokens);
    const QString path = post ? u"/api/summarize"_s : u"/api/auth/me"_s;
    // Round in a circle of two addresses, whatever the method.
    for (const QByteArray method : {"GET", "POST"}) {
        // Both paths are scripted for both methods, so the loop continues whichever method the
        // redirected request uses. The Location is relative to the same server.
        server.script(method, path, {.status = status, .headers = {{"Location", "/api/elsewhere"}}});
        server.script(method, u"/api/elsewhere"_s, {.status = status, .headers = {{"Location", path.toUtf8()}}});
    }
    try {
        if (post)
            await(api.summarize(u"Hi."_s, u"en"_s));
        else
            await(api.fetchProfile());
        QFAIL("the request succeeded");
    } catch (const TransportError &error) {
        // The loop reads the same in every row, whatever the method or status.
        QCOMPARE(english(error), u"The server kept redirecting the request. The redirect was not followed."_s);
        QCOMPARE(german(error),
                 u"Der Server hat die Anfrage immer wieder umgeleitet. Der Umleitung wurde nicht gefolgt."_s);
    }
}

void TestAPIService::transportFailureReadsAsOurs_data()
{
    QTest::addColumn<QString>("scheme");
    // Sent as they are; none: nobody listens.
    QTest::addColumn<std::optional<QByteArray>>("answer");
    // Ours in both languages, %1 standing for the transport's own text.
    QTest::addColumn<QString>("english");
    // The German text follows the same pattern, with %1 in the same role.
    QTest::addColumn<QString>("german");
    // The transport's own text, when it is known.
    QTest::addColumn<QString>("systemText");
    // Whether the failure may read as an answer cut off instead: Qt reads the body of a 401
    // before it hands on the status, so the status may come or not, as the machine's timing has it.
    QTest::addColumn<bool>("orIncomplete");

    // The first four characters of the server's base are replaced by this scheme.
    const QString http = u"http"_s;
    const QString unreadable = u"The server did not send an answer that can be read (%1). Please try again."_s;
    const QString unreadableDe = u"Der Server hat keine lesbare Antwort gesendet (%1). Bitte versuche es erneut."_s;
    const QString closed = u"Connection closed"_s;
    QTest::newRow("nobody listens")
        << http << std::optional<QByteArray>()
        << u"The server could not be reached (%1). Please check your connection and try again."_s
        << u"Der Server konnte nicht erreicht werden (%1). Bitte prüfe deine Verbindung und versuche es erneut."_s
        << u"Connection refused"_s << false;
    QTest::newRow("bad status line") << http << std::optional<QByteArray>("HTTP/1.1 abc\r\n\r\n" + kProfile)
                                     << unreadable << unreadableDe << closed << false;
    QTest::newRow("no status line") << http << std::optional<QByteArray>("HELLO\r\n\r\n" + kProfile) << unreadable
                                    << unreadableDe << closed << false;
    QTest::newRow("HTTP/0.9, a body without a head")
        << http << std::optional<QByteArray>(kProfile) << unreadable << unreadableDe << closed << false;
    // The status line and a body are sent, but the body is short of its announced 500 bytes, so
    // the connection closes before the answer is complete.
    QTest::newRow("401 cut off") << http
                                 << std::optional<QByteArray>(
                                        "HTTP/1.1 401 Unauthorized\r\nContent-Length: 500\r\n\r\n{\"error\":\"x\"}")
                                 << unreadable << unreadableDe << closed << true;
    QTest::newRow("head cut off") << http << std::optional<QByteArray>("HTTP/1.1 200 OK\r\nContent-Le") << unreadable
                                  << unreadableDe << closed << false;
    QTest::newRow("closed without a word")
        << http << std::optional<QByteArray>("") << unreadable << unreadableDe << closed << false;
    // The server speaks plain HTTP on an https address, so the TLS handshake fails. The
    // transport's text is not fixed, so the column is empty and the check below looks only at the
    // sentence around it.
    QTest::newRow("no TLS on an https address")
        << u"https"_s << std::optional<QByteArray>("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")
        << u"No secure connection to the server could be made (%1)."_s
        << u"Es konnte keine sichere Verbindung zum Server hergestellt werden (%1)."_s << QString() << false;
}

void TestAPIService::transportFailureReadsAsOurs()
{
    QFETCH(QString, scheme);
    QFETCH(std::optional<QByteArray>, answer);
    QFETCH(QString, english);
    QFETCH(QString, german);
    QFETCH(QString, systemText);
    QFETCH(bool, orIncomplete);

    std::optional<HostileServer> server;
    QString base;
    if (answer) {
        server.emplace(HostileServer::Behaviour::verbatim, *answer);
        base = server->baseURL();
    } else {
        // Destroyed at the end of this block, so nothing listens on its port when the request is
        // made and the connection is refused.
        StandinServer gone;
        base = gone.baseURL();
    }
    // Replaces the leading http, so an https row keeps the same host and port.
    base.replace(0, 4, scheme);
    // Stored so the final check can show that no transport failure deletes it.
    storeToken(m_tokens, u"secret-token"_s);
    APIService api(base, m_tokens);
    try {
        await(api.fetchProfile());
        QFAIL("the request succeeded");
    } catch (const APIError &error) {
        QFAIL(qPrintable(u"not a transport error: "_s + error.description()));
    } catch (const TransportError &error) {
        // Used only in rows that allow it: an incomplete-answer text is then accepted in place of
        // the listed one.
        if (orIncomplete && ::english(error) == u"The server's answer did not arrive complete. Please try again."_s) {
            QCOMPARE(::german(error), u"Die Antwort des Servers kam nicht vollständig an. Bitte versuche es erneut."_s);
        } else {
            // english and german here are the fetched columns, which is why the helper functions
            // are called as ::english and ::german.
            for (const auto &[text, expected] : {std::pair{::english(error), english}, {::german(error), german}}) {
                if (!systemText.isEmpty()) {
                    QCOMPARE(text, expected.arg(systemText));
                    continue;
                }
                // Some text of the transport's in the place of %1.
                const qsizetype at = expected.indexOf(u"%1"_s);
                QVERIFY2(text.startsWith(expected.left(at)) && text.endsWith(expected.mid(at + 2))
                             && text.size() > expected.size(),
                         qPrintable(text));
            }
        }
    }
    // Only an answer of 401 that arrived deletes it.
    QCOMPARE(storedToken(m_tokens), u"secret-token"_s);
}

void TestAPIService::untrustedLengthIsIncomplete_data()
{
    QTest::addColumn<QByteArray>("lengthFields");
    QTest::addColumn<bool>("whole");
    // For this profile the body is exactly the length named here, so only the length fields decide
    // the outcome.
    const QByteArray length = QByteArray::number(kProfile.size());
    const QByteArray other = QByteArray::number(kProfile.size() + 100);
    // Qt takes the first for the body's end.
    QTest::newRow("two lengths") << "Content-Length: " + length + "\r\nContent-Length: " + other + "\r\n" << false;
    // Two different lengths in one field are as untrusted as two separate fields.
    QTest::newRow("two lengths in one field") << "Content-Length: " + length + ", " + other + "\r\n" << false;
    // A negative length, text that is not a number, a plus sign and a length too large for any
    // integer are all untrusted, so the answer is reported as incomplete.
    QTest::newRow("minus one") << QByteArray("Content-Length: -1\r\n") << false;
    QTest::newRow("negative") << QByteArray("content-length: -64\r\n") << false;
    QTest::newRow("not a number") << QByteArray("Content-Length: abc\r\n") << false;
    QTest::newRow("a sign") << "Content-Length: +" + length + "\r\n" << false;
    QTest::newRow("beyond any number") << QByteArray("Content-Length: 99999999999999999999999\r\n") << false;
    // The same length twice says one thing.
    QTest::newRow("the same length twice") << "Content-Length: " + length + "\r\ncontent-length: " + length + "\r\n"
                                           << true;
    // A single length equal to the body's size is the plain case, which must succeed.
    QTest::newRow("one length") << "Content-Length: " + length + "\r\n" << true;
}

void TestAPIService::untrustedLengthIsIncomplete()
{
    QFETCH(QByteArray, lengthFields);
    QFETCH(bool, whole);
    // A whole answer in every other way, closed after its last byte.
    HostileServer server(HostileServer::Behaviour::verbatim, "HTTP/1.1 200 OK\r\n" + lengthFields + "\r\n" + kProfile);
    // The server closes right after the body, so a client that ignored the length fields would
    // still have received the whole profile.
    APIService api(server.baseURL(), m_tokens);
    try {
        // QVERIFY2 returns from the test on failure, so a whole answer taken in a row that expects
        // a refusal ends the row here.
        const UserProfile profile = await(api.fetchProfile());
        QVERIFY2(whole, "an answer of untrusted length was taken");
        QCOMPARE(profile.name, u"Ann"_s);
    } catch (const TransportError &error) {
        QVERIFY2(!whole, qPrintable(error.description()));
        QCOMPARE(english(error), u"The server's answer did not arrive complete. Please try again."_s);
        QCOMPARE(german(error), u"Die Antwort des Servers kam nicht vollständig an. Bitte versuche es erneut."_s);
    }
}

void TestAPIService::hostileServerCannotHoldARequest_data()
{
    QTest::addColumn<HostileServer::Behaviour>("behaviour");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    // Another text the failure may read, where the client cannot tell which failure it was.
    QTest::addColumn<QString>("orEnglish");
    // Silent and trickling servers both end as a time-out, since only the limit on the whole
    // request stops them.
    const QString late = u"The server did not answer in time. Please try again later."_s;
    const QString lateDe = u"Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es später erneut."_s;
    const QString large = u"The server's answer is too large."_s;
    const QString largeDe = u"Die Antwort des Servers ist zu groß."_s;
    QTest::newRow("no answer") << HostileServer::Behaviour::silent << late << lateDe << QString();
    QTest::newRow("one byte at a time") << HostileServer::Behaviour::trickle << late << lateDe << QString();
    // An endless body and a body announced as too large are both refused by size, before the body
    // is held in memory.
    QTest::newRow("endless body") << HostileServer::Behaviour::endless << large << largeDe << QString();
    QTest::newRow("declared too large") << HostileServer::Behaviour::declaredHuge << large << largeDe << QString();
    // Part of an answer is neither an answer nor the server's refusal.
    const QString cut = u"The server's answer did not arrive complete. Please try again."_s;
    const QString cutDe = u"Die Antwort des Servers kam nicht vollständig an. Bitte versuche es erneut."_s;
    // A body shorter than announced is reported as incomplete, even when its status is 404 and its
    // body is a complete error.
    QTest::newRow("shorter than announced") << HostileServer::Behaviour::cutShort << cut << cutDe << QString();
    QTest::newRow("refusal shorter than announced")
        << HostileServer::Behaviour::cutShortRefusal << cut << cutDe << QString();
    // Qt 6.4 ends a chunked body whose connection closes after its last bytes were read as if
    // it were whole (whether the close comes with the bytes or after them is the machine's
    // timing), so the cut may only show as a body that cannot be read. Either way it is refused.
    QTest::newRow("chunked body cut off")
        << HostileServer::Behaviour::chunkedCut << cut << cutDe << u"Failed to process data."_s;
}

void TestAPIService::hostileServerCannotHoldARequest()
{
    QFETCH(HostileServer::Behaviour, behaviour);
    QFETCH(QString, english);
    QFETCH(QString, german);
    QFETCH(QString, orEnglish);
    // A server that sends an endless body keeps sending until the client closes the connection,
    // and the destructor stops it once the test ends.
    HostileServer server(behaviour);
    APIService api(server.baseURL(), m_tokens);
    // The trickle sends a byte every 200 ms, so only a limit on the whole request ends it.
    api.setRequestTimeout(1500ms);

    // The reset comes just before the request, so growth counts only what the client buffers for
    // this answer.
    resetPeakMemory();
    const qint64 before = peakMemory();
    try {
        // Far beyond the time-out: a request that outlives it ends the test.
        await(api.checkForUpdate(), 30000);
        // Reached only when no exception was thrown; every row expects one.
        QFAIL("the request succeeded");
    } catch (const AppError &error) {
        // When the row has an alternative text and the error reads as it, the other checks,
        // including the TransportError check, are skipped.
        if (orEnglish.isEmpty() || ::english(error) != orEnglish) {
            QCOMPARE(::english(error), english);
            QCOMPARE(::german(error), german);
            QVERIFY(dynamic_cast<const TransportError *>(&error));
        }
    }
    // 64 MiB is far below the 1 GB that declaredHuge announces, so sizing a buffer by the
    // announced length would fail here.
    QVERIFY2(!kPeakMeasured || peakMemory() - before < 64 * 1024 * 1024,
             qPrintable(u"the peak grew by %1 MB"_s.arg((peakMemory() - before) >> 20)));
}

void TestAPIService::fastSenderCannotFillMemory_data()
{
    QTest::addColumn<Operation>("operation");
    for (const RequestKind &kind : everyRequestKind())
        QTest::newRow(kind.name) << kind.operation;
}

void TestAPIService::fastSenderCannotFillMemory()
{
    QFETCH(Operation, operation);
    // Every request kind gets the same endless body, so the cap must hold for every call and not
    // only for the update check.
    HostileServer server(HostileServer::Behaviour::endless);
    APIService api(server.baseURL(), m_tokens);
    // The sender outruns a busy window's thread: whatever it sends must wait for the client to
    // read it, not pile up in the meantime.
    const BusyEventLoop busy;

    // Measured while the busy loop runs, so the kernel and the client receive data much faster
    // than the event loop takes it.
    resetPeakMemory();
    const qint64 before = peakMemory();
    try {
        await(operation(api));
        QFAIL("the request succeeded");
    } catch (const TransportError &error) {
        QCOMPARE(english(error), u"The server's answer is too large."_s);
    }
    const qint64 growth = peakMemory() - before;
    // The client may hold about one capped answer, plus 16 MiB to spare, but not everything the
    // server sent in the meantime.
    QVERIFY2(!kPeakMeasured || growth < APIService::maxAnswerBytes + 16 * 1024 * 1024,
             qPrintable(u"the peak grew by %1 MB"_s.arg(growth >> 20)));
}

void TestAPIService::destroyingTheClientEndsItsRequests_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("withTokenStore");
    // The phases differ in when the client is destroyed: before the request is sent, while the
    // server holds the answer, after the answer arrives but before the token is stored, and while
    // a request answered 408 is sent again.
    QTest::newRow("before it is sent") << u"before"_s << false;
    QTest::newRow("before it is sent, with its token store") << u"before"_s << true;
    QTest::newRow("during the transfer") << u"during"_s << false;
    QTest::newRow("after the answer, while the token is stored") << u"after"_s << false;
    QTest::newRow("while a request answered 408 is sent again") << u"repeat"_s << false;
}

void TestAPIService::destroyingTheClientEndsItsRequests()
{
    QFETCH(QString, phase);
    QFETCH(bool, withTokenStore);
    StandinServer server;
    // Answers scripted with this tag are held by the server until release is called with the same
    // tag.
    const QByteArray hold = "answer";
    const QByteArray timeout = "timeout";
    server.script("GET", u"/api/auth/me"_s,
                  phase == u"repeat"_s ? standin::ScriptedAnswer{.status = 408, .hold = timeout}
                                       : standin::ScriptedAnswer{.body = kProfile, .hold = hold});
    // Scripted in every row, but used only in the after phase, where the sign-in answer leads to a
    // token being stored.
    server.script("POST", u"/api/auth/login"_s, {.body = R"({"token":"new","user":)" + kProfile + "}", .hold = hold});
    // Both objects are on the heap so each row can destroy them at its chosen moment.
    auto tokens = std::make_unique<TokenStore>();
    auto api = std::make_unique<APIService>(server.baseURL(), *tokens);
    // Beyond await()'s patience: only the end of the client may end a request here.
    api->setRequestTimeout(1h);
    // The receiver for the after phase's connection; the connection is cut when context is
    // destroyed at the end of the test.
    QObject context;

    // The caller awaits the request the way the screens do; await() ends the test process when it
    // never ends.
    QCoro::Task<> caller =
        phase == u"after"_s ? discard(api->login(u"a@b.c"_s, u"pw"_s)) : discard(api->fetchProfile());
    // Creating the task starts the call. In this phase the client is destroyed while the stored
    // token is still being read, so nothing reaches the server.
    if (phase == u"before"_s) {
        // Still reading the token from the keyring.
        api.reset();
        // The token store is then destroyed as well while its read is pending, and the caller must
        // still end with a cancellation.
        if (withTokenStore)
            tokens.reset();
    } else {
        // The server has the request, and its answer is held.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
        if (phase == u"repeat"_s) {
            // The 408 goes out; the request sent again is held until the stand-in stops, so only
            // the end of the client can end it.
            server.script("GET", u"/api/auth/me"_s, {.body = kProfile, .hold = "never"});
            // Releasing the 408 makes the client send its request again on a new connection. The
            // request was already scripted to be held with a tag that is never released.
            server.release(timeout);
            // The client is destroyed only after the repeated request has reached the server.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 30000);
            api.reset();
        } else if (phase == u"during"_s) {
            // The client is destroyed while the server still holds the answer.
            api.reset();
        } else {
            // Once the answer is in: the sign-in then stores its token.
            auto *reply = api->findChild<QNetworkReply *>();
            QVERIFY(reply);
            // Queued, so the client is destroyed only after the reply's own finished handling has
            // run, with the sign-in still on its way to storing the token.
            connect(
                reply, &QNetworkReply::finished, &context, [&api] { api.reset(); }, Qt::QueuedConnection);
        }
        // In the after phase this lets the answer go, which triggers the queued reset. In the
        // other phases it releases an answer whose client is already gone.
        server.release(hold);
    }
    try {
        await(std::move(caller));
        QFAIL("the request succeeded");
    } catch (const TransportError &error) {
        // Every phase ends with the same cancellation, with the same text in both languages.
        QCOMPARE(error.code(), QNetworkReply::OperationCanceledError);
        QCOMPARE(english(error), u"The request was cancelled."_s);
        QCOMPARE(german(error), u"Die Anfrage wurde abgebrochen."_s);
    }
    // In the after phase this shows the queued reset ran before the caller ended.
    QVERIFY(!api);
    // Before: nothing sent. Repeat: the first request and its repeat. During and after: the one
    // request.
    const qsizetype sent = phase == u"before"_s ? 0 : phase == u"repeat"_s ? 2 : 1;
    QCOMPARE(server.requests().size(), sent);
}

void TestAPIService::requestTimeoutIsSentAgainOnceOnANewConnection_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("timeouts");
    for (const RequestKind &kind : everyRequestKind()) {
        // Two rows per request kind: a single 408 and a second 408 on the repeat, 24 rows in all.
        QTest::addRow("%s, 408 once", kind.name) << kind.operation << 1;
        QTest::addRow("%s, 408 again", kind.name) << kind.operation << 2;
    }
}

void TestAPIService::requestTimeoutIsSentAgainOnceOnANewConnection()
{
    QFETCH(Operation, operation);
    QFETCH(int, timeouts);
    // TimingOutServer is built before the client and destroyed after it, so the connections the
    // client holds are closed by the client first.
    TimingOutServer server(timeouts);
    APIService api(server.baseURL(), m_tokens);
    storeToken(m_tokens, u"secret-token"_s);

    // Every operation ends in an APIError, because the server answers only 400 or 408.
    const std::optional<APIError> error = apiErrorOf(operation(api));
    QVERIFY(error);
    // With one 408, the repeat is answered 400 "Answered", which comes through as badRequest.
    if (timeouts == 1) {
        // The server's answer to the repeat is what the caller gets.
        QCOMPARE(error->kind(), Kind::badRequest);
        QCOMPARE(error->message(), u"Answered"_s);
    } else {
        // A second 408 is told, not sent a third time.
        QCOMPARE(error->kind(), Kind::serverError);
        // With two 408s, the client reports the second as a server error carrying the server's
        // text, instead of trying a third time.
        QCOMPARE(error->message(), QString::fromLatin1(TimingOutServer::timeoutError));
    }
    const QList<TimingOutServer::Received> received = server.received();
    // Exactly two requests arrive: the repeat happens once and never more.
    QCOMPARE(received.size(), 2);
    // The same request again, on a connection other than the one answered 408.
    QCOMPARE(received[1].head, received[0].head);
    // The repeat matches the first in its whole head, including any authorization header, and in
    // its body.
    QCOMPARE(received[1].body, received[0].body);
    // The repeat goes out on a different connection, since the first one was answered 408.
    QVERIFY(received[1].connection != received[0].connection);
    // A 408 does not remove the stored token.
    QCOMPARE(storedToken(m_tokens), u"secret-token"_s);
}

VANTRELL_TEST_MAIN(TestAPIService)
#include "tst_apiservice.moc"
