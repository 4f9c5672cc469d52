#include "tasks/http/HttpQuery.h"

#include "fakes/FakeDesktop.h"
#include "platform/linux/CurlHttpTransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/WakingEventLoop.h"
#include "tasks/Placeholders.h"

#include <chrono>
#include <gtest/gtest.h>

namespace quietmon {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;

// The "Send HTTP query" task and the Setup dialog's "Test" buttons against a server on this machine, with
// the alarm of 14 March 2026, 14:05:09 in the left channel.
class HttpQueryTest : public ::testing::Test {
protected:
    HttpQueryTest() {
        alarm.eventTime = DateTime::fromParts(2026, 3, 14, 14, 5, 9);
        alarm.silentChannels = "Left";
        alarm.taskPosition = 3;
    }

    bool settled(std::chrono::milliseconds timeout = 10s) {
        return loop.runUntil([this] { return !query.busy(); }, timeout);
    }

    static std::vector<std::string> requestLines(const LoopbackHttpServer& server) {
        std::vector<std::string> lines;
        for (const auto& request : server.requests())
            lines.push_back(request.requestLine());
        return lines;
    }

    // Holds the requests for paths starting with `held` until the test releases them; answers every
    // request with its own request line.
    static LoopbackHttpServer::Handler holding(std::string held) {
        return [held](LoopbackHttpServer::Exchange& exchange) {
            const std::string line = exchange.request().requestLine();
            if (line.starts_with("GET " + held))
                exchange.holdUntilReleased();
            exchange.send(LoopbackHttpServer::answer(200, "OK", "answer to " + line));
        };
    }

    static LoopbackHttpServer::Handler answering(std::string body, int status = 200,
                                                 std::string reason = "OK") {
        return [=](LoopbackHttpServer::Exchange& exchange) {
            exchange.send(LoopbackHttpServer::answer(status, reason, body));
        };
    }

    test::WakingEventLoop loop;
    CurlHttpTransport transport;
    AlarmState alarm;
    test::FakeMessageBoxes messages;
    std::vector<std::string> logged;
    HttpQuery query{loop, transport,
                    [this](std::string_view text) { return expandPlaceholdersForUrl(text, alarm); }, messages,
                    [this](const std::string& line) { logged.push_back(line); }};
};

TEST_F(HttpQueryTest, TheQueryFollowsTheAddressAfterAQuestionMarkExpandedAndEncoded) {
    LoopbackHttpServer server(answering("ok"));
    query.sendQuery({server.url("/status"), "time=%time:&name=%channel&task=%lasttask"}, false);
    ASSERT_TRUE(settled());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(),
              "GET /status?time=%31%34%3A%30%35%3A%30%39&name=Left&task=%33 HTTP/1.0");
    EXPECT_EQ(requests[0].header("User-Agent"), "Orvane Silence Detector");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
}

TEST_F(HttpQueryTest, AnEmptyQueryGoesToTheBareAddressWithoutAQuestionMark) {
    LoopbackHttpServer server(answering("ok"));
    query.sendQuery({server.url("/status"), ""}, false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /status HTTP/1.0");
}

TEST_F(HttpQueryTest, TheAddressGoesOutAsTypedWithoutExpansion) {
    LoopbackHttpServer server(answering("ok"));
    query.sendQuery({server.url("/%channel/a%41"), "c=%channel"}, false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /%channel/a%41?c=Left HTTP/1.0");
}

TEST_F(HttpQueryTest, AQueryRightAfterTheHostNameReachesTheServersRoot) {
    LoopbackHttpServer server(answering("ok"));
    query.sendQuery({server.url(""), "name=%channel"}, false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /?name=Left HTTP/1.0");
}

TEST_F(HttpQueryTest, TheUntouchedDefaultAddressOrNoAddressSendsNothingAndShowsNothing) {
    query.sendQuery({"http://", "name=%channel"}, true);
    EXPECT_FALSE(query.busy());
    query.sendQuery({"", ""}, true);
    EXPECT_FALSE(query.busy());
    loop.runPending();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HttpQueryTest, TheTestShowsTheStatusTheUrlAndTheFirst1024CharactersOfA404Page) {
    const std::string page = "<html><body>" + std::string(3000, 'e') + "</body></html>";
    LoopbackHttpServer server(answering(page, 404, "Not Found"));
    query.sendQuery({server.url("/status"), "a=1&b=x y"}, true);
    ASSERT_TRUE(settled());

    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Status: 404 Not Found\nURL: " + server.url("/status") +
                                       "?a=%31&b=x+y \nResponse: " + page.substr(0, 1024)});
    EXPECT_EQ(logged, std::vector<std::string>{"HTTP query answered 404 (" + server.url("/status") +
                                               "?a=%31&b=x+y)"});
}

TEST_F(HttpQueryTest, TheTestShowsAnErrorUnderTheStatusOrWhyNoServerAnswered) {
    LoopbackHttpServer server(answering(""));
    query.sendQuery({server.url("/empty"), ""}, true);
    ASSERT_TRUE(settled());
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/status";
    query.sendQuery({nowhere, ""}, true);
    ASSERT_TRUE(settled());

    EXPECT_EQ(messages.shown, (std::vector<std::string>{
                                  "Status: 200 OK\nURL: " + server.url("/empty") + " \nResponse: Error",
                                  "Status: Connection refused\nURL: " + nowhere + " \nResponse: Error"}));
    // An empty answer is still an answer; no connection at all is logged, after a test as after a task.
    EXPECT_EQ(logged, std::vector<std::string>{"HTTP query failed - Connection refused (" + nowhere + ")"});
}

TEST_F(HttpQueryTest, ATasksQueryThatGotNoAnswerOrAnErrorStatusIsLoggedWithWhatHappened) {
    LoopbackHttpServer server([](LoopbackHttpServer::Exchange& exchange) {
        const std::string line = exchange.request().requestLine();
        if (line.starts_with("GET /silent "))
            exchange.holdUntilReleased();
        else if (line.starts_with("GET /failing "))
            exchange.send(LoopbackHttpServer::answer(503, "Service Unavailable", ""));
        else
            exchange.send(LoopbackHttpServer::answer(200, "OK", "ok"));
    });
    query.httpGet().setTimeouts(
        {.connectMs = 2000, .lowSpeedBytesPerSecond = 1, .lowSpeedTimeMs = 200, .totalMs = 0});
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/status";
    const struct {
        std::string address;
        std::string line;
    } cases[] = {
        {server.url("/fine"), ""},
        {refused, "HTTP query failed - Connection refused (" + refused + ")"},
        {server.url("/silent"), "HTTP query failed - Timeout was reached (" + server.url("/silent") + ")"},
        {server.url("/failing"), "HTTP query answered 503 (" + server.url("/failing") + ")"},
    };
    for (const auto& c : cases) {
        logged.clear();
        query.sendQuery({c.address, ""}, false);
        ASSERT_TRUE(settled(5s)) << c.address;
        EXPECT_EQ(logged, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HttpQueryTest, NeitherTheLogNorTheTestBoxShowsTheUserNameOrThePassword) {
    LoopbackHttpServer server([](LoopbackHttpServer::Exchange& exchange) {
        exchange.send(LoopbackHttpServer::answer(401, "Unauthorized", "who?"));
    });
    const std::string port = std::to_string(server.port());
    // The query's "@" is no end of a password: the query never counts for the server or the credentials.
    query.sendQuery(
        {"http://operator:p@ss/w?rd#1@127.0.0.1:" + port + "/status", "to=ops@example.org&n=%channel"}, true);
    ASSERT_TRUE(settled());

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET /status?to=ops@example.org&n=Left HTTP/1.0");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic b3BlcmF0b3I6cEBzcy93P3JkIzE=");
    const std::string shown = "http://127.0.0.1:" + port + "/status?to=ops@example.org&n=Left";
    EXPECT_EQ(logged, std::vector<std::string>{"HTTP query answered 401 (" + shown + ")"});
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Status: 401 Unauthorized\nURL: " + shown + " \nResponse: who?"});
}

TEST_F(HttpQueryTest, ATasksQueryShowsNothingWhateverItsOutcome) {
    LoopbackHttpServer server(answering("ok"));
    query.sendQuery({server.url("/status"), ""}, false);
    ASSERT_TRUE(settled());
    query.sendQuery({"http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/", ""}, false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HttpQueryTest, AQuerySentWhileAnotherRunsWaitsForItAndEachShowsOrHidesItsOwnAnswer) {
    // A "Test" pressed while a task's query runs, and a task's query sent while a test runs.
    for (const bool firstShown : {false, true}) {
        LoopbackHttpServer server(holding("/first"));
        messages.shown.clear();
        query.sendQuery({server.url("/first"), "n=%channel"}, firstShown);
        ASSERT_TRUE(server.waitForRequests(1, 10s));
        query.sendQuery({server.url("/second"), ""}, !firstShown);
        EXPECT_TRUE(query.busy());

        server.release();
        ASSERT_TRUE(settled());
        EXPECT_EQ(requestLines(server),
                  (std::vector<std::string>{"GET /first?n=Left HTTP/1.0", "GET /second HTTP/1.0"}));
        const std::string shown = firstShown ? "Status: 200 OK\nURL: " + server.url("/first") +
                                                   "?n=Left \nResponse: answer to GET /first?n=Left HTTP/1.0"
                                             : "Status: 200 OK\nURL: " + server.url("/second") +
                                                   " \nResponse: answer to GET /second HTTP/1.0";
        EXPECT_EQ(messages.shown, std::vector<std::string>{shown});
    }
}

TEST_F(HttpQueryTest, BeyondEightWaitingBehindAHangingQueryTheOldestWaitingOneIsDroppedAndLogged) {
    LoopbackHttpServer server(holding("/hanging"));
    query.sendQuery({server.url("/hanging"), ""}, false);
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    for (int i = 1; i <= 9; ++i)
        query.sendQuery({server.url("/waiting"), "n=" + std::to_string(i)}, false);
    EXPECT_EQ(logged, std::vector<std::string>{"HTTP query dropped, too many waiting (" +
                                               server.url("/waiting") + "?n=%31)"});

    server.release();
    ASSERT_TRUE(settled());
    std::vector<std::string> expected{"GET /hanging HTTP/1.0"};
    for (int i = 2; i <= 9; ++i)
        expected.push_back("GET /waiting?n=%3" + std::to_string(i) + " HTTP/1.0");
    EXPECT_EQ(requestLines(server), expected);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(HttpQueryTest, AStalledServerDoesNotSilenceTheQueriesThatFollow) {
    LoopbackHttpServer server([](LoopbackHttpServer::Exchange& exchange) {
        if (exchange.request().requestLine().starts_with("GET /stall"))
            exchange.holdUntilReleased();
        else
            exchange.send(LoopbackHttpServer::answer(200, "OK", "back"));
    });
    query.httpGet().setTimeouts(
        {.connectMs = 2000, .lowSpeedBytesPerSecond = 1, .lowSpeedTimeMs = 200, .totalMs = 0});
    query.sendQuery({server.url("/stall"), ""}, false);
    query.sendQuery({server.url("/status"), ""}, true);
    ASSERT_TRUE(settled(5s));

    EXPECT_EQ(requestLines(server),
              (std::vector<std::string>{"GET /stall HTTP/1.0", "GET /status HTTP/1.0"}));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Status: 200 OK\nURL: " + server.url("/status") +
                                                       " \nResponse: back"});
}

TEST_F(HttpQueryTest, ATestBoxLeftOpenDoesNotHoldBackTheQueryWaitingBehindIt) {
    LoopbackHttpServer server(answering("ok"));
    bool nextRanWhileShown = false;
    struct WatchingBoxes final : MessageBoxes {
        std::function<void()> whileShown;
        void inform(const std::string&) override { whileShown(); }
        bool confirm(const std::string&) override { return false; }
    } boxes;
    HttpQuery tested{loop, transport, [](std::string_view text) { return std::string(text); }, boxes,
                     [](const std::string&) {}};
    boxes.whileShown = [&] { nextRanWhileShown = tested.httpGet().busy(); };
    tested.sendQuery({server.url("/test"), ""}, true);
    tested.sendQuery({server.url("/alarm"), ""}, false);
    ASSERT_TRUE(loop.runUntil([&] { return !tested.busy(); }, 10s));
    EXPECT_TRUE(nextRanWhileShown);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace quietmon
