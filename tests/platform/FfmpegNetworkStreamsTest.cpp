#include "platform/linux/FfmpegNetworkStreams.h"

#include "audio/StreamCaptureDriver.h"
#include "config/StreamAddress.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealTimeLoop.h"
#include "support/SelfSignedHttpsServer.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <thread>
#include <utility>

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

// Encodes `seconds` of a tone with ffmpeg into `path`, in the format its extension names; the file's bytes.
std::string encodedTone(const std::string& path, int rate, int channels, int seconds) {
    const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=1000:duration=" +
                                std::to_string(seconds) + ":sample_rate=" + std::to_string(rate) + " -ac " +
                                std::to_string(channels) + " " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::readWholeFile(path);
}

struct BadInput {
    const char* name;
    // The address, with "PORT" for the loopback server's port, "TLSPORT" for the self-signed HTTPS
    // server's and "FILE" for a local audio file.
    std::string address;
    LoopbackHttpServer::Handler serve;
    // Part of the logged reason.
    std::string reason;
    // Whether the stream's audio is heard before it is lost.
    bool plays = false;
};

TEST(FfmpegNetworkStreamsTest, BadInputsAreOneLoggedLoss) {
    test::TempFolder folder;
    const std::string audioFile = folder.file("tone.wav");
    writeToneWav(audioFile);
    const auto answer = [](std::string text) {
        return [text](LoopbackHttpServer::Exchange& exchange) { exchange.send(text); };
    };
    const auto stream = [](std::string contentType, std::string body) {
        return [contentType, body](LoopbackHttpServer::Exchange& exchange) {
            exchange.send("HTTP/1.0 200 OK\r\nContent-Type: " + contentType + "\r\n\r\n" + body);
        };
    };
    // Its audio would be heard if its certificate were not checked.
    test::SelfSignedHttpsServer selfSigned(test::SelfSignedHttpsServer::Content::Files);
    encodedTone(selfSigned.servedFile("live.mp3"), 44100, 2, 4);
    encodedTone(selfSigned.servedFile("segment.ts"), 44100, 2, 4);
    const std::string untrustedSegment = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nhttps://127.0.0.1:" +
                                         std::to_string(selfSigned.port()) + "/segment.ts\n#EXT-X-ENDLIST\n";
    // Two Ogg streams chained, the second at another rate and in mono.
    const std::string chainedOgg = encodedTone(folder.file("first.ogg"), 44100, 2, 2) +
                                   encodedTone(folder.file("second.ogg"), 22050, 1, 2);
    // An MP3 with its middle overwritten by bytes that are no MP3 frame.
    std::string corruptMp3 = encodedTone(folder.file("tone.mp3"), 44100, 2, 4);
    for (std::size_t i = 0; i < 600; ++i)
        corruptMp3[corruptMp3.size() / 2 + i] = static_cast<char>(i * 37);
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
        {"a server whose certificate no trusted authority signed", "https://127.0.0.1:TLSPORT/live.mp3",
         nullptr, "Peer certificate failed verification"},
        {"a playlist naming a segment on that server", "http://PORT/list.m3u8",
         answer(LoopbackHttpServer::answer(200, "OK", untrustedSegment, "application/vnd.apple.mpegurl")),
         "segment"},
        {"a chained Ogg changing its rate and channels", "http://PORT/live.ogg",
         stream("application/ogg", chainedOgg), "Input/output error", true},
        {"a corrupt MP3 frame", "http://PORT/live.mp3", stream("audio/mpeg", corruptMp3),
         "Input/output error", true},
    };
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        LoopbackHttpServer server(input.serve ? input.serve : answer(""));
        std::string address = input.address;
        if (const auto at = address.find("TLSPORT"); at != std::string::npos)
            address.replace(at, 7, std::to_string(selfSigned.port()));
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
        test::runInRealTime(loop, std::chrono::seconds(15), [&] {
            return logged.size() == (input.plays ? 2u : 1u) && (!input.plays || filled > 0);
        });
        if (device)
            device->reset();
        server.release();
        ASSERT_EQ(logged.size(), input.plays ? 2u : 1u);
        if (input.plays)
            EXPECT_TRUE(logged[0].starts_with("Stream connected: ")) << logged[0];
        const std::string& loss = logged.back();
        EXPECT_TRUE(loss.starts_with("Stream lost - ")) << loss;
        EXPECT_NE(loss.find(input.reason), std::string::npos) << loss;
        EXPECT_EQ(loss.find("password"), std::string::npos) << loss;
        EXPECT_TRUE(loss.ends_with("(" + addressWithoutCredentials(address) + ")")) << loss;
        loop.advance(10);
        EXPECT_EQ(filled, device ? 1 : 0) << "the one buffer, filled or given back at the reset";
        EXPECT_EQ(std::ranges::any_of(buffer, [](std::uint8_t byte) { return byte != 0; }), input.plays);
    }
}

// A stream's device started with the four buffers the monitor circulates; each filled buffer is handed
// to `heard` and goes back at once, unless the test holds the buffers as a blocked logic thread would.
class CirculatingBuffers {
public:
    CirculatingBuffers(StreamCaptureDriver& driver, std::function<void(std::span<const std::uint8_t>)> heard)
        : m_heard(std::move(heard)) {
        for (std::vector<std::uint8_t>& buffer : m_buffers)
            buffer.resize(static_cast<std::size_t>(CaptureFormat{}.framesPerBuffer) * 4);
        m_device = driver.open(
            0, CaptureFormat{}, [this](int tag) { filled(tag); }, m_error);
        for (int tag = 0; m_device && tag < 4; ++tag)
            m_device->addBuffer(m_buffers[static_cast<std::size_t>(tag)], tag, m_error);
        if (!m_device || !m_device->start(m_error))
            ADD_FAILURE() << m_error;
    }
    ~CirculatingBuffers() {
        if (m_device)
            m_device->reset();
    }
    CirculatingBuffers(const CirculatingBuffers&) = delete;
    CirculatingBuffers& operator=(const CirculatingBuffers&) = delete;

    void hold() { m_holding = true; }
    void giveBackHeld() {
        m_holding = false;
        for (const int tag : std::exchange(m_held, {}))
            m_device->addBuffer(m_buffers[static_cast<std::size_t>(tag)], tag, m_error);
    }

private:
    void filled(int tag) {
        std::vector<std::uint8_t>& buffer = m_buffers[static_cast<std::size_t>(tag)];
        m_heard(buffer);
        if (m_holding)
            m_held.push_back(tag);
        else
            m_device->addBuffer(buffer, tag, m_error);
    }

    std::function<void(std::span<const std::uint8_t>)> m_heard;
    std::array<std::vector<std::uint8_t>, 4> m_buffers;
    std::unique_ptr<CaptureDevice> m_device;
    std::string m_error;
    bool m_holding = false;
    std::vector<int> m_held;
};

// A server sends seconds of audio at once on connect: the monitor hears little more than the newest half
// second of it, at the audio's own pace, not seconds in one instant.
TEST(FfmpegNetworkStreamsTest, TheBurstOnConnectIsHeardAtTheAudiosPace) {
    test::TempFolder folder;
    const std::string burst = encodedTone(folder.file("tone.mp3"), 44100, 2, 4);
    LoopbackHttpServer server([&burst](LoopbackHttpServer::Exchange& exchange) {
        exchange.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + burst);
        exchange.holdUntilReleased();
    });
    VirtualEventLoop loop;
    FfmpegNetworkStreams streams(loop);
    bool lost = false;
    StreamCaptureDriver driver(streams,
                               [&lost](const std::string& text) { lost |= text.starts_with("Stream lost"); });
    driver.setAddress(server.url("/live.mp3"));
    std::vector<std::chrono::steady_clock::time_point> filledAt;
    {
        CirculatingBuffers buffers(driver, [&filledAt](std::span<const std::uint8_t>) {
            filledAt.push_back(std::chrono::steady_clock::now());
        });
        test::runInRealTime(loop, std::chrono::seconds(10), [&lost] { return lost; });
    }
    server.release();
    ASSERT_TRUE(lost);
    // The newest half second (four buffers), and what was heard before the burst had all arrived: far
    // from the four seconds sent.
    ASSERT_GE(filledAt.size(), 4u);
    EXPECT_LE(filledAt.size(), 8u);
    // Three buffers (375 ms) go at a time, the next three 375 ms later.
    const auto spread = std::chrono::milliseconds(125 * (static_cast<int>(filledAt.size()) - 3) - 50);
    EXPECT_GE(filledAt.back() - filledAt.front(), spread);
}

// A task may hold the logic thread, and with it every buffer, for seconds. The reader reads on meanwhile,
// so that afterwards the monitor hears what the stream sends now (silence here), not the tone that piled
// up in the connection while it waited.
TEST(FfmpegNetworkStreamsTest, AfterTheBuffersWereHeldTheStreamsPresentIsHeard) {
    test::TempFolder folder;
    const std::string path = folder.file("tone-then-silence.mp3");
    const std::string make = "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=1000:duration=2 "
                             "-af apad=pad_dur=10 -ac 2 -b:a 128k " +
                             path;
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string mp3 = test::readWholeFile(path);
    // Sent at the audio's own pace, as a streaming server sends a live stream.
    LoopbackHttpServer server([&mp3](LoopbackHttpServer::Exchange& exchange) {
        exchange.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
        const std::size_t tenthOfASecond = mp3.size() / 120;
        for (std::size_t at = 0; at < mp3.size(); at += tenthOfASecond) {
            if (!exchange.send(mp3.substr(at, tenthOfASecond)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        exchange.holdUntilReleased();
    });
    VirtualEventLoop loop;
    FfmpegNetworkStreams streams(loop);
    StreamCaptureDriver driver(streams, [](const std::string&) {});
    driver.setAddress(server.url("/live.mp3"));
    std::vector<bool> loud; // per buffer heard, in order
    CirculatingBuffers buffers(driver, [&loud](std::span<const std::uint8_t> buffer) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
        loud.push_back(std::any_of(samples, samples + buffer.size() / 2,
                                   [](std::int16_t sample) { return std::abs(sample) > 1000; }));
    });
    ASSERT_TRUE(test::runInRealTime(loop, std::chrono::seconds(5), [&loud] { return loud.size() >= 2; }));
    ASSERT_TRUE(loud.front()) << "the tone is heard at first";
    buffers.hold();
    test::runInRealTime(loop, std::chrono::seconds(4), [] { return false; });
    const std::size_t heardBefore = loud.size();
    buffers.giveBackHeld();
    test::runInRealTime(loop, std::chrono::seconds(2), [&] { return loud.size() >= heardBefore + 4; });
    server.release();
    ASSERT_GE(loud.size(), heardBefore + 4);
    for (std::size_t i = heardBefore; i < heardBefore + 4; ++i)
        EXPECT_FALSE(loud[i]) << "buffer " << i - heardBefore << " after the hold carries the old tone";
}

// At the end of the program no reader is left inside FFmpeg: when the streams are gone, so is the
// connection, and the end waited well under its deadline of 2 s for that.
TEST(FfmpegNetworkStreamsTest, TheEndInterruptsAndAwaitsTheReaders) {
    std::atomic<bool> connectionGone = false;
    {
        LoopbackHttpServer server([&connectionGone](LoopbackHttpServer::Exchange& exchange) {
            exchange.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
            exchange.holdUntilReleased();
            for (int attempt = 0; attempt < 3 && !connectionGone; ++attempt) {
                connectionGone = !exchange.send(std::string(4096, '\0'));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        VirtualEventLoop loop;
        auto streams = std::make_unique<FfmpegNetworkStreams>(loop);
        StreamCaptureDriver driver(*streams, [](const std::string&) {});
        driver.setAddress(server.url("/live.mp3"));
        std::string error;
        std::vector<std::uint8_t> buffer(22048);
        auto device = driver.open(
            0, CaptureFormat{}, [](int) {}, error);
        ASSERT_TRUE(device && device->addBuffer(buffer, 0, error) && device->start(error));
        ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
        device->reset();
        device.reset();
        const auto ending = std::chrono::steady_clock::now();
        streams.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(1));
        server.release();
    }
    EXPECT_TRUE(connectionGone);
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
