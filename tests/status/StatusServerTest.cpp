// The status endpoint over real loopback connections: its pages, its refusals, and the bounds it keeps
// against clients that send too much, too slowly or too often.
#include "status/StatusServer.h"

#include "monitor/HistoryRecorder.h"
#include "support/LoopbackSocket.h"
#include "support/TempFolder.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quietmon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A free port on 127.0.0.1, given back at once for the server to take.
int freePort() {
    int port = 0;
    const int socket = test::listenOnLoopback(port);
    ::close(socket);
    return port;
}

int connectTo(int port, const char* source = "127.0.0.1") {
    return test::connectToLoopback(port, source);
}

std::string readUntilClosed(int socket, std::chrono::milliseconds limit = 3000ms) {
    return test::readUntilClosed(socket, limit);
}

// "401" for a whole answer with that status, "closed" when the server closed without one.
std::string statusOfAnswer(const std::string& answer) {
    if (answer.ends_with("<still open>"))
        return "still open";
    return answer.starts_with("HTTP/1.1 ") ? answer.substr(9, 3) : "closed";
}

// The status line of the answer to `request`, or "closed" when the server closed without one.
std::string statusOf(int port, const std::string& request, std::string* body = nullptr,
                     const char* source = "127.0.0.1") {
    const int socket = connectTo(port, source);
    if (socket < 0)
        return "refused";
    test::sendAll(socket, request);
    const std::string answer = readUntilClosed(socket);
    ::close(socket);
    if (body)
        *body = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
    return statusOfAnswer(answer);
}

std::string get(const std::string& path, const std::string& headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
}

const std::string token = "a-token-of-24-characters";
const std::string bearer = "Authorization: Bearer " + token + "\r\n";

class StatusServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StatusSnapshot snapshot;
        snapshot.version = "1.4";
        snapshot.channels = {ChannelStatus{"left", "Studio L", -60, {}},
                             ChannelStatus{"right", "Studio R", -61, {}}};
        snapshot.alarmActive = true;
        snapshot.setupOpen = true;
        snapshot.taskFailures = {{"Send email", 2}};
        snapshot.statusText = "Silence!";
        board.publish(snapshot);
    }
    // A server on a free loopback port, with `token` required when not empty.
    std::unique_ptr<StatusServer> serve(const std::string& required = "") {
        port = freePort();
        auto server = std::make_unique<StatusServer>(board, required);
        server->setHistoryFiles(levelHistory, folder.file("quietmon-alarms.txt"));
        EXPECT_EQ(server->start({"127.0.0.1", port, false, true}), std::nullopt);
        return server;
    }

    StatusBoard board;
    int port = 0;
    test::TempFolder folder;
    const std::string levelHistory = folder.file("quietmon-levels.bin");
};

TEST_F(StatusServerTest, RequestsAreAnsweredOrRefusedByPathMethodAndToken) {
    LevelHistoryFile ring;
    ASSERT_TRUE(ring.open(levelHistory, DateTime::fromParts(2026, 3, 14), [](const std::string&) {}));
    const auto open = serve();
    const int openPort = port;
    const auto guarded = serve(token);
    const int guardedPort = port;
    struct Case {
        const char* what;
        int port;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"the metrics", openPort, get("/metrics"), "200"},
        {"the status", openPort, get("/status"), "200"},
        {"an unknown path", openPort, get("/admin"), "404"},
        {"a query string does not hide a path", openPort, get("/metrics/../etc/passwd"), "404"},
        {"a POST", openPort,
         "POST /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", "405"},
        {"no token where one is needed", guardedPort, get("/metrics"), "401"},
        {"a wrong token", guardedPort, get("/metrics", "Authorization: Bearer a-token-of-24-characterz\r\n"),
         "401"},
        {"the token cut short", guardedPort, get("/metrics", "Authorization: Bearer a-token-of-24\r\n"),
         "401"},
        {"the token and more", guardedPort, get("/metrics", "Authorization: Bearer " + token + "s\r\n"),
         "401"},
        {"the token in another scheme", guardedPort,
         get("/metrics", "Authorization: Basic " + token + "\r\n"), "401"},
        {"the right token", guardedPort, get("/status", bearer), "200"},
        {"the token does not open unknown paths", guardedPort, get("/x", bearer), "404"},
        {"the page for people", openPort, get("/"), "200"},
        {"the page holds no data, so needs no token", guardedPort, get("/"), "200"},
        {"the history", openPort, get("/history?hours=744"), "200"},
        {"the history with the token", guardedPort, get("/history?hours=1", bearer), "200"},
        {"the history without it", guardedPort, get("/history?hours=1"), "401"},
        {"no hours", openPort, get("/history"), "400"},
        {"no hours at all", openPort, get("/history?hours="), "400"},
        {"hours of junk", openPort, get("/history?hours=day"), "400"},
        {"no hours before the first", openPort, get("/history?hours=0"), "400"},
        {"more than 31 days", openPort, get("/history?hours=745"), "400"},
        {"a huge number", openPort, get("/history?hours=99999999999999999999"), "400"},
        {"a negative number", openPort, get("/history?hours=-5"), "400"},
        {"a POST of the page", guardedPort,
         "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", "401"},
        {"headers larger than a connection may hold", openPort,
         get("/metrics", "X-Padding: " + std::string(64 * 1024, 'a') + "\r\n"), "431"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusOf(c.port, c.request), c.status);
    }
}

TEST_F(StatusServerTest, ThePagesCarryTheSnapshot) {
    const auto server = serve();
    std::string metrics;
    std::string status;
    ASSERT_EQ(statusOf(port, get("/metrics"), &metrics), "200");
    ASSERT_EQ(statusOf(port, get("/status"), &status), "200");
    EXPECT_NE(metrics.find("quietmon_alarm_active{monitor=\"default\"} 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quietmon_setup_open{monitor=\"default\"} 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quietmon_level_dbfs{monitor=\"default\",channel=\"left\"} -60"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("quietmon_task_failures_total{monitor=\"default\",kind=\"Send email\"} 2"),
              std::string::npos)
        << metrics;
    EXPECT_NE(status.find("\"status\":\"Silence!\""), std::string::npos) << status;
    EXPECT_NE(status.find("\"setupOpen\":true"), std::string::npos) << status;
    EXPECT_NE(status.find("\"name\":\"Studio R\""), std::string::npos) << status;
}

// The body is never sent: a server that waited for it would answer nothing before its idle time-out.
TEST_F(StatusServerTest, ARequestIsAnsweredAsSoonAsItsHeadersAreInAndItsBodyIsNotWaitedFor) {
    const auto server = serve(token);
    const std::string post = "POST /metrics HTTP/1.1\r\nHost: x\r\n";
    const std::pair<std::string, const char*> cases[] = {
        {post + "Content-Length: 1048576\r\nExpect: 100-continue\r\n\r\n", "401"},
        {post + "Authorization: Bearer guessed\r\nTransfer-Encoding: chunked\r\n\r\n", "401"},
        {post + bearer + "Content-Length: 1048576\r\n\r\n", "405"},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n" + bearer + "Content-Length: 1048576\r\n\r\n", "200"},
    };
    for (const auto& [headers, status] : cases) {
        SCOPED_TRACE(headers);
        const int socket = connectTo(port);
        test::sendAll(socket, headers);
        const std::string answer = readUntilClosed(socket, 1000ms);
        ::close(socket);
        EXPECT_EQ(statusOfAnswer(answer), status) << answer; // first, with no "100 Continue" before it
    }
}

// What one hostile connection came to: the status line it was sent, or "closed" without one; and when.
struct Outcome {
    std::string status;
    Clock::duration lasted;
};

// Sends `opening`, then `dripped` a byte every two seconds, until the server answers or closes.
Outcome holdConnection(int port, const char* source, const std::string& opening, const std::string& dripped) {
    const auto start = Clock::now();
    const int socket = connectTo(port, source);
    if (socket < 0)
        return {"refused", Clock::now() - start};
    test::sendAll(socket, opening);
    std::string received;
    for (std::size_t next = 0;;) {
        pollfd entry{socket, POLLIN, 0};
        if (::poll(&entry, 1, 2000) > 0) {
            received = readUntilClosed(socket, 1000ms);
            break;
        }
        if (next < dripped.size())
            test::sendAll(socket, dripped.substr(next++, 1));
        if (Clock::now() - start > 30s)
            break; // held far beyond any bound: reported as such
    }
    ::close(socket);
    return {statusOfAnswer(received), Clock::now() - start};
}

// While clients from other addresses drip requests, never finish their headers, send too much or announce
// a body under a wrong token, each holding as many connections as it may, a scraper with the token is
// answered within a couple of seconds every time; and none of them holds a connection longer than the
// bound that applies to it.
TEST_F(StatusServerTest, HostileClientsCannotKeepAScraperWaiting) {
    const auto server = serve(token);
    struct Hostile {
        const char* what;
        std::vector<const char*> sources;
        unsigned connectionsPerSource;
        std::string opening;
        std::string dripped;
        const char* status; // the answer each of its connections ends with
        Clock::duration closedWithin;
    };
    const auto idle = std::chrono::seconds(StatusServer::idleTimeoutSeconds);
    const Hostile table[] = {
        // Half of these are turned away at once by the limit of connections per client.
        {"a request dripped a byte at a time",
         {"127.0.0.2", "127.0.0.3"},
         2 * StatusServer::connectionsPerClient,
         "",
         get("/metrics", bearer),
         "closed",
         StatusServer::connectionDeadline + 1s},
        {"headers never finished",
         {"127.0.0.4"},
         2,
         "GET /metrics HTTP/1.1\r\nHost: x\r\n",
         "",
         "closed",
         idle + 1s},
        {"huge headers",
         {"127.0.0.5"},
         2,
         get("/metrics", "X-Padding: " + std::string(64 * 1024, 'a') + "\r\n"),
         "",
         "431",
         1s},
        {"a body under a wrong token",
         {"127.0.0.6"},
         2,
         "POST /metrics HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer guessed\r\nContent-Length: "
         "65536\r\n\r\n",
         std::string(64, 'x'),
         "401",
         1s},
    };
    struct Running {
        const Hostile* hostile;
        std::future<Outcome> outcome;
    };
    std::vector<Running> running;
    for (const Hostile& hostile : table) {
        for (const char* source : hostile.sources) {
            for (unsigned i = 0; i < hostile.connectionsPerSource; ++i)
                running.push_back({&hostile, std::async(std::launch::async, holdConnection, port, source,
                                                        hostile.opening, hostile.dripped)});
        }
    }
    std::this_thread::sleep_for(200ms); // every hostile connection is in
    const auto attackEnds = Clock::now() + StatusServer::connectionDeadline;
    int scrapes = 0;
    while (Clock::now() < attackEnds) {
        const auto asked = Clock::now();
        std::string body;
        EXPECT_EQ(statusOf(port, get("/metrics", bearer), &body, "127.0.0.7"), "200");
        EXPECT_LT(Clock::now() - asked, 2s) << "scrape " << scrapes;
        ++scrapes;
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_GT(scrapes, 10);
    for (Running& connection : running) {
        SCOPED_TRACE(connection.hostile->what);
        const Outcome outcome = connection.outcome.get();
        EXPECT_EQ(outcome.status, connection.hostile->status);
        EXPECT_LT(outcome.lasted, connection.hostile->closedWithin);
    }
}

TEST_F(StatusServerTest, ConnectionsBeyondTheLimitOfOneClientAreClosedAndTheOthersStillServed) {
    const auto server = serve();
    std::vector<int> held;
    for (unsigned i = 0; i < StatusServer::connectionsPerClient; ++i)
        held.push_back(connectTo(port));
    EXPECT_EQ(statusOf(port, get("/metrics")), "closed");
    EXPECT_EQ(statusOf(port, get("/metrics"), nullptr, "127.0.0.2"), "200");
    for (const int socket : held)
        ::close(socket);
    held.clear();
    // The server counts a closed connection free only once it has seen the close, so a client that comes
    // straight back may be turned away once or twice; within a few seconds it must be served.
    std::string answer;
    const auto deadline = Clock::now() + 3s;
    do
        answer = statusOf(port, get("/metrics"));
    while (answer != "200" && Clock::now() < deadline);
    EXPECT_EQ(answer, "200");
}

} // namespace
} // namespace quietmon
