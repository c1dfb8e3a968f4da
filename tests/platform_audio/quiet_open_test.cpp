// Opening the sound device on a machine without a sound card leaves the terminal quiet: the sound
// library's own complaints are held back and the device says in one log line how it opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace {

using platform::AudioDevice;

// Everything written to file descriptor 2 while it lives.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        mFile = std::tmpfile();
        mSaved = ::dup(2);
        ::dup2(::fileno(mFile), 2);
    }
    std::string finish() {
        std::fflush(stderr);
        ::dup2(mSaved, 2);
        ::close(mSaved);
        std::rewind(mFile);
        std::string out;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, mFile)) > 0) out.append(buf, n);
        std::fclose(mFile);
        return out;
    }

  private:
    FILE* mFile = nullptr;
    int mSaved = -1;
};

TEST(AudioQuiet, OpeningOnAlsaWritesNothingToStandardError) {
    AudioDevice& device = AudioDevice::instance();
    device.close();
    std::vector<std::string> log;
    device.setLogger([&](const std::string& line) { log.push_back(line); });
    // ALSA is what SDL settles on here; without a card it prints a page of errors by itself.
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    StderrCapture capture;
    device.open(true);
    device.close();
    std::string printed = capture.finish();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    device.setLogger({});
    EXPECT_EQ(printed, "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("audio: ", 0), 0u) << log[0];
}

}  // namespace
