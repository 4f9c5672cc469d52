#include "tasks/http/HttpGet.h"

#include "platform/linux/CurlHttpTransport.h"
#include "support/LoopbackFtpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/WakingEventLoop.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace quietmon {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;

class HttpGetTest : public ::testing::Test {
protected:
    HttpGetTest() {
        httpGet->setOnDoneString([this](const std::string& text, const HttpResult& result) {
            answers.push_back(text);
            results.push_back(result);
            handlerThreads.push_back(std::this_thread::get_id());
        });
        httpGet->setOnError([this](const HttpResult& result) {
            ++errors;
            results.push_back(result);
            handlerThreads.push_back(std::this_thread::get_id());
        });
    }

    bool settled(std::chrono::milliseconds timeout = 10s) {
        return loop.runUntil([this] { return !httpGet->busy(); }, timeout);
    }

    test::WakingEventLoop loop;
    CurlHttpTransport transport;
    std::vector<std::string> answers;
    int errors = 0;
    std::vector<HttpResult> results;
    std::vector<std::thread::id> handlerThreads;
    std::unique_ptr<HttpGet> httpGet = std::make_unique<HttpGet>(loop, transport);
};

TEST_F(HttpGetTest, AnAnswerIsDeliveredOnTheLogicThreadOnlyWhenItsEventRuns) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "fine")); });
    ASSERT_TRUE(httpGet->getString(server.url("/status")));
    EXPECT_TRUE(httpGet->busy());
    EXPECT_EQ(httpGet->url(), server.url("/status"));
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    EXPECT_TRUE(answers.empty());

    ASSERT_TRUE(settled());
    EXPECT_EQ(answers, std::vector<std::string>{"fine"});
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(handlerThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(HttpGetTest, A404PageWithABodyIsAnAnswerAndAnEmptyAnswerIsAnError) {
    LoopbackHttpServer server([](auto& exchange) {
        if (exchange.request().requestLine().starts_with("GET /missing "))
            exchange.send(LoopbackHttpServer::answer(404, "Not Found", "<h1>Not Found</h1>"));
        else
            exchange.send(LoopbackHttpServer::answer(200, "OK", ""));
    });
    ASSERT_TRUE(httpGet->getString(server.url("/missing")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers, std::vector<std::string>{"<h1>Not Found</h1>"});

    ASSERT_TRUE(httpGet->getString(server.url("/empty")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(answers.size(), 1u);
    // Each handler learns the status of its answer.
    EXPECT_EQ(results, (std::vector<HttpResult>{{404, ""}, {200, ""}}));
}

TEST_F(HttpGetTest, AnFtpAddressWithUserPasswordAndPortBringsTheFile) {
    test::LoopbackFtpServer server("alarm log\r\n");
    ASSERT_TRUE(httpGet->getString("ftp://operator:s3cret@127.0.0.1:" + std::to_string(server.port()) +
                                   "/pub/log.txt"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers, std::vector<std::string>{"alarm log\r\n"});
    const auto commands = server.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "PASS s3cret"), commands.end());
}

TEST_F(HttpGetTest, NoServerAtTheAddressIsAnError) {
    ASSERT_TRUE(httpGet->getString("http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(results, (std::vector<HttpResult>{{0, "Connection refused"}}));
}

TEST_F(HttpGetTest, ARequestMadeWhileOneRunsIsTurnedAwayAndTheNextAfterItsEndGoesOut) {
    LoopbackHttpServer server([](auto& exchange) {
        if (exchange.request().requestLine().starts_with("GET /first "))
            exchange.holdUntilReleased();
        exchange.send(LoopbackHttpServer::answer(200, "OK", exchange.request().requestLine()));
    });
    ASSERT_TRUE(httpGet->getString(server.url("/first")));
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    EXPECT_FALSE(httpGet->getString(server.url("/second")));
    EXPECT_EQ(httpGet->url(), server.url("/first"));

    server.release();
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers, std::vector<std::string>{"GET /first HTTP/1.0"});
    EXPECT_EQ(server.requests().size(), 1u);

    ASSERT_TRUE(httpGet->getString(server.url("/third")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers.back(), "GET /third HTTP/1.0");
}

TEST_F(HttpGetTest, AServerThatAcceptsAndNeverAnswersFreesTheComponentAfterTheTimeOut) {
    LoopbackHttpServer server([](auto& exchange) {
        if (exchange.request().requestLine().starts_with("GET /stall "))
            exchange.holdUntilReleased();
        else
            exchange.send(LoopbackHttpServer::answer(200, "OK", "after"));
    });
    httpGet->setTimeouts(
        {.connectMs = 2000, .lowSpeedBytesPerSecond = 1, .lowSpeedTimeMs = 200, .totalMs = 0});
    ASSERT_TRUE(httpGet->getString(server.url("/stall")));
    ASSERT_TRUE(settled(5s));
    EXPECT_EQ(errors, 1);

    ASSERT_TRUE(httpGet->getString(server.url("/after")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers, std::vector<std::string>{"after"});
}

TEST_F(HttpGetTest, AnAnswerOfManyMegabytesIsCutAtTheKeptSizeAndReadingStops) {
    constexpr std::size_t offered = 512u << 20;
    std::promise<std::size_t> sent;
    LoopbackHttpServer server([&](auto& exchange) {
        std::size_t total = 0;
        const std::string block(65536, 'x');
        if (exchange.send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(offered) + "\r\n\r\n")) {
            while (total < offered && exchange.send(block))
                total += block.size();
        }
        sent.set_value(total);
    });
    ASSERT_TRUE(httpGet->getString(server.url("/huge")));
    ASSERT_TRUE(settled());

    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::string(HttpGet::keptAnswerBytes, 'x'));
    auto serverSent = sent.get_future();
    ASSERT_EQ(serverSent.wait_for(10s), std::future_status::ready);
    // What the kernel's socket buffers hold is all that went out beyond the kept part.
    EXPECT_LT(serverSent.get(), 64u << 20);
}

TEST_F(HttpGetTest, DestroyingTheComponentStopsARunningRequestAtOnceAndReportsNothing) {
    LoopbackHttpServer server([](auto& exchange) { exchange.holdUntilReleased(); });
    ASSERT_TRUE(httpGet->getString(server.url("/stall")));
    ASSERT_TRUE(server.waitForRequests(1, 10s));

    const auto start = std::chrono::steady_clock::now();
    httpGet.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    loop.runPending();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(errors, 0);
}

TEST_F(HttpGetTest, AnOutcomePostedJustBeforeTheComponentWentIsDropped) {
    LoopbackHttpServer server(
        [](auto& exchange) { exchange.send(LoopbackHttpServer::answer(200, "OK", "late")); });
    ASSERT_TRUE(httpGet->getString(server.url("/late")));
    ASSERT_TRUE(loop.waitForPost(10s));
    httpGet.reset();
    loop.runPending();
    EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace quietmon
