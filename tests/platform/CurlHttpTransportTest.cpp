#include "platform/linux/CurlHttpTransport.h"

#include "support/LoopbackFtpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/SelfSignedHttpsServer.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace quietmon {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;

class CurlHttpTransportTest : public ::testing::Test {
protected:
    static HttpTarget loopback(const LoopbackHttpServer& server, std::string path) {
        HttpTarget target;
        target.host = "127.0.0.1";
        target.port = server.port();
        target.path = std::move(path);
        return target;
    }

    // Runs one request to its end and keeps the chunks.
    HttpResult get(const HttpTarget& target, std::stop_token stop = {}) {
        return transport.get(target, options, stop, [this](std::string_view chunk) {
            chunks.emplace_back(chunk);
            return true;
        });
    }

    std::string answer() const {
        std::string whole;
        for (const std::string& chunk : chunks)
            whole += chunk;
        return whole;
    }

    CurlHttpTransport transport;
    HttpGetOptions options{"Orvane Silence Detector", "*/*", {}};
    std::vector<std::string> chunks;
};

TEST_F(CurlHttpTransportTest, AGetIsSentAsHttp10WithTheAgentTheAcceptTypesAndNoCache) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "fine")); });
    EXPECT_EQ(get(loopback(server, "/status?name=Left")), (HttpResult{200, ""}));

    EXPECT_EQ(answer(), "fine");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(), "GET /status?name=Left HTTP/1.0");
    EXPECT_EQ(requests[0].header("User-Agent"), "Orvane Silence Detector");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].header("Authorization"), "");
}

TEST_F(CurlHttpTransportTest, AnEmptyPathAsksForTheRoot) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "root")); });
    get(loopback(server, ""));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine(), "GET / HTTP/1.0");
}

TEST_F(CurlHttpTransportTest, ThePathGoesOutAsTypedWithSpacesLineBreaksAndHashesEscaped) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "x")); });
    get(loopback(server, "/up/../a b\r\nX-Injected: yes#1?q=%31%3a%3A%ZZ x\xE9#2"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(),
              "GET /up/../a%20b%0D%0AX-Injected:%20yes%231?q=%31%3a%3A%ZZ%20x%E9%232 HTTP/1.0");
    EXPECT_EQ(requests[0].header("X-Injected"), "");
}

TEST_F(CurlHttpTransportTest, UserAndPasswordGoToTheServerAsBasicAuthentication) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "in")); });
    HttpTarget target = loopback(server, "/private");
    target.user = "operator";
    target.password = "s3cret";
    get(target);

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic b3BlcmF0b3I6czNjcmV0");
    EXPECT_EQ(answer(), "in");
}

TEST_F(CurlHttpTransportTest, ALineBreakInACredentialSendsNothing) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "in")); });
    HttpTarget target = loopback(server, "/");
    target.user = "operator\r\nDELE x";
    EXPECT_FALSE(get(target).failure.empty());
    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlHttpTransportTest, TheBodyOfAnErrorPageArrivesWhateverTheStatus) {
    const std::string page = "<html><body>" + std::string(5000, 'n') + "</body></html>";
    LoopbackHttpServer server(
        [&](auto& exchange) { exchange.send(LoopbackHttpServer::answer(404, "Not Found", page)); });
    EXPECT_EQ(get(loopback(server, "/missing")), (HttpResult{404, ""}));

    EXPECT_EQ(answer(), page);
    EXPECT_GT(chunks.size(), 1u);
    EXPECT_TRUE(std::all_of(chunks.begin(), chunks.end(), [](const auto& c) { return c.size() <= 1025; }));
}

// Answers "GET /redirect?to=PLACE" with a redirect to PLACE, and anything else with its own request line.
void redirectOrAnswer(LoopbackHttpServer::Exchange& exchange) {
    const std::string line = exchange.request().requestLine();
    const std::string prefix = "GET /redirect?to=";
    if (line.starts_with(prefix)) {
        const std::string place = line.substr(prefix.size(), line.rfind(' ') - prefix.size());
        exchange.send("HTTP/1.0 302 Found\r\nLocation: " + place + "\r\nContent-Length: 5\r\n\r\nmoved");
    } else {
        exchange.send(LoopbackHttpServer::answer(200, "OK", "answer to " + line));
    }
}

// Two loopback servers on different ports count as different places, and "localhost" as a host other than
// "127.0.0.1": names are compared as written.
TEST_F(CurlHttpTransportTest, ARedirectIsFollowedOnlyOnTheSameHostOrFromHttpUpToHttpsThere) {
    LoopbackHttpServer server(redirectOrAnswer);
    LoopbackHttpServer otherPort(redirectOrAnswer);
    test::SelfSignedHttpsServer https;
    const std::string port = std::to_string(server.port());
    const std::string authorization = "Basic b3BlcmF0b3I6czNjcmV0";
    const struct {
        std::string what;
        std::string place;
        HttpResult result;
        std::string answer;
    } cases[] = {
        {"a path of the same server", "/new", {200, ""}, "answer to GET /new HTTP/1.0"},
        {"the same server named in full",
         server.url("/new?x=1"),
         {200, ""},
         "answer to GET /new?x=1 HTTP/1.0"},
        // The certificate of the test's server is refused, which shows that the redirect was followed.
        {"HTTPS on the same host",
         "https://127.0.0.1:" + std::to_string(https.port()) + "/",
         {0, "SSL peer certificate or SSH remote key was not OK"},
         ""},
        {"the same server under another name",
         "http://localhost:" + port + "/new",
         {302, "Redirect to http://localhost:" + port + " refused"},
         ""},
        {"another port of the same host",
         otherPort.url("/new"),
         {302, "Redirect to http://127.0.0.1:" + std::to_string(otherPort.port()) + " refused"},
         ""},
        {"another host with credentials of its own",
         "http://spy:secret@localhost:" + port + "/",
         {302, "Redirect to http://localhost:" + port + " refused"},
         ""},
        {"FTP on the same host and port",
         "ftp://127.0.0.1:" + port + "/",
         {302, "Redirect to ftp://127.0.0.1:" + port + " refused"},
         ""},
    };
    std::size_t requestsBefore = 0;
    for (const auto& c : cases) {
        chunks.clear();
        HttpTarget target = loopback(server, "/redirect?to=" + c.place);
        target.user = "operator";
        target.password = "s3cret";
        EXPECT_EQ(get(target), c.result) << c.what;

        EXPECT_EQ(answer(), c.answer) << c.what;
        const auto requests = server.requests();
        const std::size_t followed = c.answer.empty() ? 0 : 1;
        ASSERT_EQ(requests.size(), requestsBefore + 1 + followed) << c.what;
        for (std::size_t i = requestsBefore; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].header("Authorization"), authorization) << c.what;
        requestsBefore = requests.size();
    }
    EXPECT_TRUE(otherPort.requests().empty());
    EXPECT_TRUE(https.waitForLog("unknown ca", 5s)) << https.log();
}

TEST_F(CurlHttpTransportTest, ARedirectLoopEndsAfterTenRedirectsFollowed) {
    LoopbackHttpServer server([](auto& exchange) {
        exchange.send("HTTP/1.0 302 Found\r\nLocation: /again\r\nContent-Length: 5\r\n\r\nmoved");
    });
    EXPECT_EQ(get(loopback(server, "/start")), (HttpResult{302, "Number of redirects hit maximum amount"}));
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(server.requests().size(), 11u);
}

TEST_F(CurlHttpTransportTest, AnFtpFileComesInPassiveBinaryModeWithTheUserAndPassword) {
    const std::string contents("line one\r\nline two\n\0\xFF", 21);
    test::LoopbackFtpServer server(contents);
    // FTP has no HTTP status.
    EXPECT_EQ(get({HttpScheme::Ftp, server.port(), "operator", "s3cret", "127.0.0.1", "/pub/alarm.txt"}),
              HttpResult{});

    EXPECT_EQ(answer(), contents);
    const auto commands = server.commands();
    const auto sent = [&](const std::string& command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    EXPECT_TRUE(sent("USER operator"));
    EXPECT_TRUE(sent("PASS s3cret"));
    EXPECT_TRUE(sent("TYPE I"));
    EXPECT_TRUE(sent("RETR alarm.txt"));
    EXPECT_TRUE(sent("EPSV") || sent("PASV"));
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& command) {
        return command.starts_with("PORT") || command.starts_with("EPRT");
    }));
}

TEST_F(CurlHttpTransportTest, ARefusedChunkStopsTheTransfer) {
    std::promise<bool> sentAll;
    LoopbackHttpServer server([&](auto& exchange) {
        bool all = exchange.send("HTTP/1.0 200 OK\r\n\r\n");
        const std::string block(65536, 'x');
        for (int i = 0; all && i < 4096; ++i)
            all = exchange.send(block);
        sentAll.set_value(all);
    });
    std::size_t received = 0;
    const HttpResult result =
        transport.get(loopback(server, "/endless"), options, {}, [&](std::string_view chunk) {
            received += chunk.size();
            return received < 10000;
        });
    // The caller ended it: no failure.
    EXPECT_EQ(result, (HttpResult{200, ""}));

    EXPECT_GE(received, 10000u);
    EXPECT_LT(received, 10000u + 1025u);
    auto outcome = sentAll.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(outcome.get()) << "the server could send all 256 MB";
}

TEST_F(CurlHttpTransportTest, ARefusedConnectionEndsWithoutAnAnswer) {
    HttpTarget target;
    target.host = "127.0.0.1";
    target.port = test::unusedLoopbackPort();
    EXPECT_EQ(get(target), (HttpResult{0, "Connection refused"}));
    EXPECT_TRUE(chunks.empty());
}

TEST_F(CurlHttpTransportTest, AServerThatNeverAnswersIsGivenUpAfterTheLowSpeedTime) {
    LoopbackHttpServer server([](auto& exchange) { exchange.holdUntilReleased(); });
    options.timeouts.lowSpeedTimeMs = 200;
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = get(loopback(server, "/stall"));
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(result, (HttpResult{0, "Timeout was reached"}));
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 5s);
}

TEST_F(CurlHttpTransportTest, AnAnswerThatTricklesTooSlowlyIsCutOff) {
    LoopbackHttpServer server([](auto& exchange) {
        if (!exchange.send("HTTP/1.0 200 OK\r\n\r\nfirst "))
            return;
        exchange.holdUntilReleased();
    });
    options.timeouts.lowSpeedTimeMs = 200;
    options.timeouts.lowSpeedBytesPerSecond = 1000;
    EXPECT_EQ(get(loopback(server, "/trickle")), (HttpResult{200, "Timeout was reached"}));
    EXPECT_EQ(answer(), "first ");
}

TEST_F(CurlHttpTransportTest, AStopEndsAWaitAtOnce) {
    LoopbackHttpServer server([](auto& exchange) { exchange.holdUntilReleased(); });
    std::stop_source stop;
    HttpResult result{-1, "not run"};
    std::thread worker([&] { result = get(loopback(server, "/stall"), stop.get_token()); });
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    const auto start = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(result.failure, "");
}

TEST_F(CurlHttpTransportTest, AnHttpsCertificateThatNoTrustedAuthoritySignedIsRefused) {
    test::SelfSignedHttpsServer server;
    HttpTarget target;
    target.scheme = HttpScheme::Https;
    target.host = "127.0.0.1";
    target.port = server.port();
    target.path = "/";
    EXPECT_EQ(get(target), (HttpResult{0, "SSL peer certificate or SSH remote key was not OK"}));

    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(server.waitForLog("unknown ca", 5s)) << server.log();
}

} // namespace
} // namespace quietmon
