// The training games' runner: the same games and seed write the same records whatever the
// threads, and every record is a position the rules allow, with the card that was played in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ai/nets.h"

namespace {

constexpr size_t RECORD = 364;

std::vector<char> run(const std::filesystem::path& out, int threads) {
    const std::string cmd = std::string(MINDI_BINARY_DIR) +
                            "/mindi-selfplay --games 6 --seed 3 --level Strong --threads " +
                            std::to_string(threads) + " --out " + out.string() + " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

TEST(SelfPlay, TheSameSeedWritesTheSameRecordsWhateverTheThreads) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("mindi-selfplay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<char> one = run(dir / "one.bin", 1), three = run(dir / "three.bin", 3);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(one.size() % RECORD, 0u);
    ASSERT_GT(one.size() / RECORD, 6u * 30) << "six matches hold many decisions";
    EXPECT_EQ(one, three);
    for (size_t at = 0; at < one.size(); at += RECORD) {
        const auto* r = reinterpret_cast<const unsigned char*>(one.data() + at);
        auto u16 = [r](size_t i) { return static_cast<int>(r[2 * i] | r[2 * i + 1] << 8); };
        for (size_t i = 0; i < 96; ++i) {
            const int f = u16(i);
            ASSERT_TRUE(f == 0xffff || f < ai::POLICY_INPUTS);
        }
        for (size_t i = 96; i < 176; ++i) {
            const int f = u16(i);
            ASSERT_TRUE(f == 0xffff || f < ai::VALUE_INPUTS);
        }
        uint64_t legal = 0;
        for (int b = 0; b < 8; ++b) legal |= static_cast<uint64_t>(r[352 + b]) << (8 * b);
        const int chosen = r[360];
        ASSERT_LT(chosen, 52);
        EXPECT_TRUE(legal >> chosen & 1) << "the card played is one the seat could play";
        EXPECT_GT(__builtin_popcountll(legal), 1) << "only real choices are kept";
        EXPECT_LE(r[361], 1);
        // The seat's own hand is among the policy features (0 ... 51) and holds the card played.
        bool holds = false;
        for (size_t i = 0; i < 96; ++i) holds = holds || u16(i) == chosen;
        EXPECT_TRUE(holds);
    }
}

}  // namespace
