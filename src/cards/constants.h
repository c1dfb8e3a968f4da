#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/scene.h"

// Process-wide data and flags. A component only so a scene may hold one; all members are class-wide.
class Constants : public platform::Component {
  public:
    static inline const std::map<std::string, std::string> CHIPS_TO_SPRITE_NAME_MAP{
        {"chip_1", "Chips1"},     {"chip_5", "Chips5"},   {"chip_25", "Chips25"}, {"chip_100", "Chips100"},
        {"chip_500", "Chips500"}, {"chip_2k", "Chips2k"}, {"chip_5k", "Chips5k"}, {"chip_25k", "Chips25k"}};
    static inline const std::map<std::string, int32_t> CHIPS_TO_VALUE_MAP{
        {"chip_1", 1},     {"chip_5", 5},     {"chip_25", 25},   {"chip_100", 100},
        {"chip_500", 500}, {"chip_2k", 2000}, {"chip_5k", 5000}, {"chip_25k", 25000}};

    static constexpr int32_t CHIP_1 = 1;
    static constexpr int32_t CHIP_5 = 5;
    static constexpr int32_t CHIP_25 = 25;
    static constexpr int32_t CHIP_100 = 100;
    static constexpr int32_t CHIP_500 = 500;
    static constexpr int32_t CHIP_2K = 2000;
    static constexpr int32_t CHIP_5K = 5000;
    static constexpr int32_t CHIP_25K = 25000;

    // The trump modes (the one chosen on the title is the run's, cards/run_session.h).
    static constexpr int CUT_MODE = 101;
    static constexpr int HIDE_MODE = 102;

    static inline const std::map<int32_t, std::string> PROFILE_TO_AVATAR_MAP{
        {1, "Pick01"}, {2, "Pick02"}, {3, "Pick03"}, {4, "Pick04"}, {5, "Pick05"}, {6, "Pick06"}};

    // The profile service's path on its host. The host belongs to the deployment, so nothing is
    // built in: the run's configuration carries the address (cards/run_session.h).
    static constexpr const char* SERVER_PATH = "/webserver/Vantor_Server.php";

    // The profile service's full address from a host ("example.org"), a base address
    // ("https://example.org") or the full address, into `url`. Without a scheme https is assumed;
    // only https and http (which the web client allows for loopback alone) are accepted. An empty
    // value gives an empty address (no service). A bad value is logged, leaves `url` unchanged and
    // returns false.
    static bool serverUrlFrom(const std::string& value, std::string& url);

    // Whether the game may use the network in this run (the platform has no reachability probe
    // of its own: false for --offline). The run's session holds the answer.
    static bool isNetworkReachable();

    // length characters drawn from A-Z and 0-9; a length of 0 or less gives "".
    static std::string RandomString(int32_t length);
};
