#include "platform/linux/FfmpegNetworkStreams.h"

#include "audio/StreamCaptureDriver.h"
#include "config/StreamAddress.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealTimeLoop.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace quietmon {
namespace {

using test::LoopbackHttpServer;

// Audio that would be heard at once if the file were ever read: a WAV of a loud tone.
void writeToneWav(const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    const auto word = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const std::uint32_t dataBytes = 44100 * 4 * 5;
    file << "RIFF";
    word(36 + dataBytes, 4);
    file << "WAVEfmt ";
    word(16, 4), word(1, 2), word(2, 2), word(44100, 4), word(44100 * 4, 4), word(4, 2), word(16, 2);
    file << "data";
    word(dataBytes, 4);
    for (std::uint32_t i = 0; i < dataBytes / 2; ++i)
        word(i % 100 < 50 ? 20000 : static_cast<std::uint16_t>(-20000), 2);
}

struct BadInput {
    const char* name;
    // The address, with "PORT" for the loopback server's port and "FILE" for a local audio file.
    std::string address;
    LoopbackHttpServer::Handler serve;
    // Part of the logged reason.
    std::string reason;
};

TEST(FfmpegNetworkStreamsTest, BadInputsAreALoggedLossWithoutAudio) {
    test::TempFolder folder;
    const std::string audioFile = folder.file("tone.wav");
    writeToneWav(audioFile);
    const auto answer = [](std::string text) {
        return [text](LoopbackHttpServer::Exchange& exchange) { exchange.send(text); };
    };
    const std::vector<BadInput> inputs{
        {"an HTML page", "http://PORT/index.html",
         answer(LoopbackHttpServer::answer(200, "OK", "<html><body>Our radio</body></html>")),
         "Invalid data"},
        {"a missing mount", "http://user:password@PORT/missing.mp3",
         answer(LoopbackHttpServer::answer(404, "Not Found", "gone")), "404"},
        {"a server that accepts and sends nothing", "http://PORT/live.mp3",
         [](LoopbackHttpServer::Exchange& exchange) { exchange.holdUntilReleased(); },
         "no answer within 10 s"},
        {"a server that drips", "http://PORT/live.mp3",
         [](LoopbackHttpServer::Exchange& exchange) {
             exchange.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
             while (exchange.send("\xff"))
                 std::this_thread::sleep_for(std::chrono::milliseconds(900));
         },
         "no answer within 10 s"},
        {"a playlist naming a local file", "http://PORT/list.m3u8",
         answer(LoopbackHttpServer::answer(200, "OK",
                                           "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\nfile:FILE\n",
                                           "application/vnd.apple.mpegurl")),
         ""},
        {"a file address", "file:FILE", nullptr, "only http:// and https:// addresses are read"},
        {"a concatenation", "concat:FILE|FILE", nullptr, "only http:// and https:// addresses are read"},
        {"no address", "", nullptr, "no stream address is set"},
    };
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        LoopbackHttpServer server(input.serve ? input.serve : answer(""));
        std::string address = input.address;
        if (const auto at = address.find("PORT"); at != std::string::npos)
            address.replace(at, 4, "127.0.0.1:" + std::to_string(server.port()));
        while (address.find("FILE") != std::string::npos)
            address.replace(address.find("FILE"), 4, audioFile);

        VirtualEventLoop loop;
        FfmpegNetworkStreams streams(loop);
        std::vector<std::string> logged;
        StreamCaptureDriver driver(streams, [&logged](const std::string& text) { logged.push_back(text); });
        driver.setAddress(address);
        int filled = 0;
        std::string error;
        std::vector<std::uint8_t> buffer(22048);
        auto device = driver.open(
            0, CaptureFormat{}, [&filled](int) { ++filled; }, error);
        if (device) {
            ASSERT_TRUE(device->addBuffer(buffer, 0, error));
            ASSERT_TRUE(device->start(error));
        }
        test::runInRealTime(loop, std::chrono::seconds(15), [&logged] { return !logged.empty(); });
        if (device)
            device->reset();
        server.release();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(logged[0].starts_with("Stream lost - ")) << logged[0];
        EXPECT_NE(logged[0].find(input.reason), std::string::npos) << logged[0];
        EXPECT_EQ(logged[0].find("password"), std::string::npos) << logged[0];
        EXPECT_TRUE(logged[0].ends_with("(" + addressWithoutCredentials(address) + ")")) << logged[0];
        loop.advance(10);
        EXPECT_EQ(filled, device ? 1 : 0) << "only the buffer given back at the reset";
    }
}

TEST(StreamAddressTest, CredentialsAreLeftOutOfTheShownAddress) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://user:pass@radio.example:8443/live?x=a@b", "https://radio.example:8443/live?x=a@b"},
        {"http://radio.example/live.mp3", "http://radio.example/live.mp3"},
        {"http://user@radio.example/", "http://radio.example/"},
        {"http://user:pa/ss@radio.example/live", "http://radio.example/live"},
    };
    for (const auto& [address, shown] : cases)
        EXPECT_EQ(addressWithoutCredentials(address), shown);
}

} // namespace
} // namespace quietmon
