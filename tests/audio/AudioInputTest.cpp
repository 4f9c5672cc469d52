#include "audio/AudioInput.h"

#include "fakes/FakeAudio.h"
#include "runtime/VirtualEventLoop.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quietmon {
namespace {

class AudioInputTest : public ::testing::Test {
protected:
    void measure(MeasureMode mode, std::span<const std::uint8_t>, int size) {
        measured.push_back({mode, size});
        if (mode == MeasureMode::CapturedBuffer)
            input.bufferReachedMeasurement(loop.clock().now());
    }
    // Lists the devices and chooses as the Setup dialog does at start-up.
    void startWith(const std::string& storedName, int storedLine) {
        general.audioInDeviceName = storedName;
        general.audioInDevice = storedLine;
        input.listAudioDevices();
        input.chooseStartupDevice(general);
    }

    long buffersMeasured() const {
        return std::count_if(measured.begin(), measured.end(),
                             [](const Measured& m) { return m.mode == MeasureMode::CapturedBuffer; });
    }

    struct Measured {
        MeasureMode mode;
        int size;
    };
    VirtualEventLoop loop;
    test::FakeCaptureDriver driver{loop};
    test::FakeAudioEndpoints endpoints;
    std::vector<std::string> log;
    std::vector<Measured> measured;
    GeneralSettings general;
    AudioInput input{loop, driver, endpoints, [this](const std::string& text) { log.push_back(text); },
                     [this](MeasureMode mode, std::span<const std::uint8_t> buffer, int size) {
                         measure(mode, buffer, size);
                     }};
};

TEST_F(AudioInputTest, ListsCaptureDevicesThenEveryEndpointWithItsPrefix) {
    endpoints.endpoints = {{"alsa_input.usb", "USB Microphone"},
                           {"ci_sink.monitor", "Monitor of Null Output"}};
    input.listAudioDevices();
    EXPECT_EQ(input.devices().lines(),
              (std::vector<std::string>{"default", "pulse", "Active endpoint listening: USB Microphone",
                                        "Active endpoint listening: Monitor of Null Output"}));
    const auto& monitor = input.devices().entries()[3];
    EXPECT_EQ(monitor.kind, AudioDeviceKind::Endpoint);
    EXPECT_EQ(monitor.index, 1);
    EXPECT_EQ(monitor.id, "ci_sink.monitor");
}

TEST_F(AudioInputTest, TheListHoldsAtMost1024Entries) {
    AudioDeviceList list;
    for (int i = 0; i < 1100; ++i)
        list.addAudioDevice(AudioDeviceKind::Capture, "device " + std::to_string(i), i, "");
    EXPECT_EQ(list.entries().size(), 1024u);
    EXPECT_EQ(list.lines().size(), 1024u);
}

TEST_F(AudioInputTest, AStoredNameInAnotherLetterCaseSelectsItsLineWhateverTheNumber) {
    startWith("PULSE", 0);
    EXPECT_EQ(general.audioInDevice, 1);
    EXPECT_EQ(general.audioInDeviceName, "pulse");
}

TEST_F(AudioInputTest, AMissingNameFallsBackToTheNumberAndIsKeptForTheNextStart) {
    startWith("hw:CARD=USB,DEV=0", 1);
    EXPECT_EQ(general.audioInDevice, 1);
    EXPECT_EQ(general.audioInDeviceName, "hw:CARD=USB,DEV=0");
}

TEST_F(AudioInputTest, ANumberOutsideTheListSelectsLineZero) {
    startWith("gone", 17);
    EXPECT_EQ(general.audioInDevice, 0);
}

TEST_F(AudioInputTest, WithNoDeviceAtAllOnlyDefaultIsShownAndNothingOpens) {
    driver.names.clear();
    endpoints.endpoints.clear();
    startWith("(Default)", 0);
    EXPECT_EQ(input.devices().lines(), (std::vector<std::string>{"(Default)"}));
    EXPECT_EQ(general.audioInDevice, 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_EQ(log, (std::vector<std::string>{"No audio device selected"}));
    EXPECT_EQ(input.selectedDeviceEntry(), -1);
    EXPECT_EQ(driver.opens, 0);
    loop.advance(10); // nothing can be heard: lost from the start
    EXPECT_EQ(log.back(), "Audio input lost");
    EXPECT_EQ(measured.back().mode, MeasureMode::InputLost);
}

TEST_F(AudioInputTest, AStoredDeviceThatIsNotListedIsLoggedWithTheLineUsedInstead) {
    startWith("hw:CARD=USB,DEV=0", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio device not found: hw:CARD=USB,DEV=0; using pulse"}));
}

TEST_F(AudioInputTest, TheDefaultNameOfAFreshSettingsFileIsNoMissingDevice) {
    startWith("(Default)", 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_TRUE(log.empty());
}

TEST_F(AudioInputTest, ACaptureEntryOpensItsDeviceNumberAndBuffersReachTheMeasurement) {
    startWith("pulse", 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(driver.openedNumbers, (std::vector<int>{1}));
    EXPECT_EQ(input.selectedDeviceEntry(), 1);
    driver.fill(2);
    loop.runPending();
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0].mode, MeasureMode::CapturedBuffer);
    EXPECT_EQ(measured[0].size, 22048);
}

TEST_F(AudioInputTest, ADeviceThatCannotBeOpenedIsLoggedOnceAndTriedAgainEveryTenSeconds) {
    driver.failOpen = true;
    startWith("default", 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    loop.advance(30'000);
    EXPECT_EQ(driver.openedNumbers, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"Can't open input audio device", "Audio input lost"}));
    driver.failOpen = false;
    loop.advance(10'000);
    driver.fill(1);
    loop.runPending();
    EXPECT_EQ(log.back(), "Audio input back");
}

TEST_F(AudioInputTest, AnEndpointEntryPollsItsMeterAndKeepsTheWatchdogOff) {
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.setPeakHoldTime(100);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_EQ(endpoints.openedIds, (std::vector<std::string>{"ci_sink.monitor"}));
    EXPECT_EQ(input.selectedDeviceEntry(), 2);
    EXPECT_TRUE(input.endpointPollTimer().enabled());
    EXPECT_FALSE(input.captureWatchdog().enabled());
    endpoints.readings = {std::vector<float>{0.5f, 0.25f}, std::nullopt, std::vector<float>{0.125f}};
    loop.advance(100);
    EXPECT_EQ(input.endpointPeakLeft(), 0.5f);
    EXPECT_EQ(input.endpointPeakRight(), 0.25f);
    loop.advance(100); // a failed read: the previous values are measured again
    EXPECT_EQ(input.endpointPeakLeft(), 0.5f);
    loop.advance(100); // one channel stands for both
    EXPECT_EQ(input.endpointPeakLeft(), 0.125f);
    EXPECT_EQ(input.endpointPeakRight(), 0.125f);
    ASSERT_EQ(measured.size(), 3u);
    EXPECT_EQ(measured[2].mode, MeasureMode::EndpointPeaks);
    EXPECT_EQ(measured[2].size, 0);
}

// The server's deliveries, at these moments after the meter opened, and the moments the meter is read.
struct DeliveryCase {
    const char* story;
    std::vector<int> deliveries;
    std::vector<int> reads;
};

TEST_F(AudioInputTest, TheMeterIsReadAsTheServerDeliversAndByTheTimerWhenADeliveryIsLate) {
    const DeliveryCase cases[] = {
        {"deliveries at the holding time are read as they come, the timer staying back",
         {98, 199, 300, 401},
         {98, 199, 300, 401}},
        {"a delivery half a holding time late leaves the read to the timer", {95, 300}, {95, 245, 300}},
        {"with no delivery the timer reads at the holding time", {}, {100, 200, 300}},
        {"a first delivery just after the timer's read is read too, and sets the pace",
         {100, 200},
         {100, 100, 200}},
    };
    for (const DeliveryCase& c : cases) {
        VirtualEventLoop caseLoop;
        test::FakeAudioEndpoints caseEndpoints;
        std::vector<std::int64_t> reads;
        AudioInput caseInput(
            caseLoop, driver, caseEndpoints, [](const std::string&) {},
            [&](MeasureMode, std::span<const std::uint8_t>, int) { reads.push_back(caseLoop.elapsedMs()); });
        general.audioInDeviceName = "Active endpoint listening: Monitor of Null Output";
        caseInput.listAudioDevices();
        caseInput.chooseStartupDevice(general);
        caseInput.setPeakHoldTime(100);
        caseInput.openSelectedAudioDevice(general.audioInDevice);
        for (const int moment : c.deliveries) {
            caseLoop.advance(moment - caseLoop.elapsedMs());
            caseEndpoints.deliver();
        }
        caseLoop.advance(c.reads.back() - caseLoop.elapsedMs());
        EXPECT_EQ(reads, std::vector<std::int64_t>(c.reads.begin(), c.reads.end())) << c.story;
    }
}

TEST_F(AudioInputTest, TheMeterIsAskedForDataAtThePaceItIsPolledAt) {
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.setPeakHoldTime(250);
    input.openSelectedAudioDevice(general.audioInDevice);
    input.setPeakHoldTime(500);
    EXPECT_EQ(endpoints.readIntervals, (std::vector<int>{250, 500}));
}

TEST_F(AudioInputTest, EightOrMoreChannelsCountAsAFailedRead) {
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.setPeakHoldTime(100);
    input.openSelectedAudioDevice(general.audioInDevice);
    endpoints.readings = {std::vector<float>(8, 0.9f), std::vector<float>{}};
    loop.advance(200);
    EXPECT_EQ(input.endpointPeakLeft(), 0.0f);
    EXPECT_EQ(measured.size(), 2u);
}

TEST_F(AudioInputTest, AnEndpointThatCannotBeOpenedIsLoggedOnceAndTriedAgainEveryTenSeconds) {
    endpoints.failOpen = true;
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.setPeakHoldTime(100);
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_FALSE(input.endpointPollTimer().enabled());
    loop.advance(20'000);
    EXPECT_EQ(endpoints.openedIds.size(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"Can't open the audio device EndPoint", "Audio input lost"}));
    endpoints.failOpen = false;
    loop.advance(10'100);
    EXPECT_TRUE(input.endpointPollTimer().enabled());
    EXPECT_EQ(input.selectedDeviceEntry(), 2);
    EXPECT_EQ(log.back(), "Audio input back");
}

TEST_F(AudioInputTest, TheWatchdogRetriesADeviceThatNeverDeliversAFirstBuffer) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    loop.advance(30'000);
    EXPECT_EQ(driver.opens, 4);
}

TEST_F(AudioInputTest, ADeviceJustOpenedHasThreeSecondsForItsFirstBuffer) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    input.setPeakHoldTime(100); // applied after the device is opened, as at start-up
    loop.advance(2999);
    EXPECT_TRUE(log.empty());
    loop.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost"}));
}

TEST_F(AudioInputTest, ASecondWithoutBuffersIsMeasuredAsSilenceEvery125MsUntilTheyComeBack) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    driver.fill(1);
    loop.runPending();
    loop.advance(999);
    EXPECT_TRUE(log.empty());
    loop.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost"}));
    loop.advance(500);
    EXPECT_EQ(measured.size(), 1u + 5u); // at 1000, 1125, 1250, 1375 and 1500 ms
    EXPECT_EQ(measured.back().mode, MeasureMode::InputLost);
    driver.fill(1); // a late buffer ends the loss at once
    loop.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost", "Audio input back"}));
    loop.advance(999);
    EXPECT_EQ(measured.size(), 7u);
    EXPECT_FALSE(input.inputLost());
}

TEST_F(AudioInputTest, EndpointReadsFailingForASecondCountAsLostInput) {
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.setPeakHoldTime(100);
    input.openSelectedAudioDevice(general.audioInDevice);
    endpoints.readings = {std::vector<float>{0.5f, 0.5f}};
    for (int i = 0; i < 20; ++i)
        endpoints.readings.push_back(std::nullopt);
    loop.advance(100);
    loop.advance(900); // failed reads within the second measure the last peaks again
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(measured.size(), 10u);
    loop.advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost"}));
    const std::size_t whenLost = measured.size();
    loop.advance(500); // silence every 125 ms, and no stale peaks
    EXPECT_EQ(measured.size(), whenLost + 4);
    EXPECT_TRUE(std::all_of(measured.begin() + static_cast<long>(whenLost), measured.end(),
                            [](const Measured& m) { return m.mode == MeasureMode::InputLost; }));
    endpoints.readings.clear(); // reads succeed again
    loop.advance(1000);
    EXPECT_EQ(log.back(), "Audio input back");
}

TEST_F(AudioInputTest, AMeterPolledLessThanOnceASecondIsNotLostBetweenReadings) {
    startWith("Active endpoint listening: Monitor of Null Output", 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    input.setPeakHoldTime(5000); // applied after the device is opened, as at start-up
    loop.advance(60'000);
    EXPECT_TRUE(log.empty());
}

TEST_F(AudioInputTest, AStalledCaptureIsLostAfterASecondAndStartedAfreshAtOnceThenEveryTenSeconds) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    driver.fill(1);
    loop.runPending();
    loop.advance(999);
    EXPECT_EQ(driver.opens, 1);
    loop.advance(1);
    EXPECT_EQ(driver.opens, 2);
    EXPECT_EQ(driver.closes, 1);
    loop.advance(9'999);
    EXPECT_EQ(driver.opens, 2);
    loop.advance(1);
    EXPECT_EQ(driver.opens, 3);
    loop.advance(10'000);
    EXPECT_EQ(driver.opens, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost"})); // the restarts themselves are not logged
}

// A stream that comes back after each fresh start only to stall again: its first loss and return are
// logged, then nothing until an hour has passed, however often it stalls.
TEST_F(AudioInputTest, AStreamThatKeepsStallingIsLoggedOnceAnHour) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    const auto stallFor = [this](int seconds) {
        for (int elapsed = 0; elapsed < seconds; elapsed += 3) {
            driver.fill(1);
            loop.runPending();
            loop.advance(3000);
        }
    };
    stallFor(3599);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost", "Audio input back"}));
    stallFor(6);
    EXPECT_EQ(log, (std::vector<std::string>{"Audio input lost", "Audio input back", "Audio input lost",
                                             "Audio input back"}));
}

TEST_F(AudioInputTest, ARestartReopensTheDeviceOpenedAtStartUpAndBuffersFlowAgain) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    general.audioInDevice = 0; // chosen in the Setup dialog: takes effect at the next start
    driver.fill(1);
    loop.runPending();
    loop.advance(10'000);
    EXPECT_EQ(driver.openedNumbers, (std::vector<int>{1, 1}));
    EXPECT_EQ(input.waveInCapture().bufferSize(), 22048);
    EXPECT_EQ(input.waveInCapture().frameRate(), 44100);
    EXPECT_TRUE(input.waveInCapture().stereo());
    driver.fill(4);
    loop.runPending();
    EXPECT_EQ(buffersMeasured(), 5);
    loop.advance(999);
    EXPECT_EQ(driver.opens, 2); // the new buffers started the count again
}

TEST_F(AudioInputTest, LateNotificationsOfTheReplacedCaptureAreDropped) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    driver.fill(1);
    loop.runPending();
    loop.advance(10'000); // the restart resets the old device, which returns its buffers late
    loop.runPending();
    EXPECT_EQ(buffersMeasured(), 1);
    EXPECT_EQ(input.waveInCapture().queuedCount(), 4);
}

TEST_F(AudioInputTest, ExitStopsABufferedCaptureOnly) {
    startWith("pulse", 1);
    input.openSelectedAudioDevice(general.audioInDevice);
    input.stopAtExit();
    EXPECT_FALSE(input.waveInCapture().isOpen());
}

class StreamInputTest : public AudioInputTest {
protected:
    StreamInputTest() { input.offerNetworkStreams(streams); }
    void deliver(int buffers) {
        for (int i = 0; i < buffers; ++i) {
            streams.driver.fill(1, 1000);
            loop.advance(125);
        }
    }
    test::FakeNetworkStreams streams{loop};
};

TEST_F(StreamInputTest, TheStreamLineFollowsTheDevicesAndAFreshFileStillChoosesNone) {
    driver.names.clear();
    endpoints.endpoints.clear();
    startWith("(Default)", 0);
    EXPECT_EQ(input.devices().lines(), (std::vector<std::string>{"(Default)", "Network stream"}));
    input.openSelectedAudioDevice(general.audioInDevice);
    EXPECT_EQ(log, (std::vector<std::string>{"No audio device selected"}));
    EXPECT_TRUE(streams.addresses.empty());
}

TEST_F(StreamInputTest, ALostStreamIsLoggedOnceAndConnectedAgainAtOnceThenEveryTenSeconds) {
    general.streamAddress = "http://user:secret@radio.test/live";
    startWith("Network stream", 0);
    input.openSelectedAudioDevice(general.audioInDevice);
    streams.events.connected("mp3", 48000, 1);
    streams.events.title("Morning News");
    deliver(8);
    EXPECT_EQ(input.streamTitle(), "Morning News");
    streams.events.lost("the stream ended");
    loop.advance(1000);
    EXPECT_EQ(streams.addresses.size(), 2u) << "connected again as soon as the input is lost";
    streams.events.lost("Server returned 404 Not Found");
    loop.advance(10'000);
    EXPECT_EQ(streams.addresses.size(), 3u);
    loop.advance(10'000);
    EXPECT_EQ(streams.addresses.size(), 4u);
    streams.events.connected("mp3", 48000, 1);
    deliver(1);
    const std::string shown = "http://radio.test/live";
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Stream connected: " + shown + " (mp3, 48000 Hz, 1 channel(s))",
                       "Stream lost - the stream ended (" + shown + ")", "Audio input lost",
                       "Stream connected: " + shown + " (mp3, 48000 Hz, 1 channel(s))", "Audio input back"}));
    EXPECT_EQ(streams.addresses.back(), general.streamAddress) << "the credentials are used";
}

} // namespace
} // namespace quietmon
