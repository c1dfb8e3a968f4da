/*
 * Decides whether a run has a table service and, if so, installs the session with its address and
 * join code. The flag's text wins over the settings text, and true means the run may go on, with
 * or without the service.
 */
#include "app/table_service_setup.h"

#include <fmt/format.h>

#include "online/table_address.h"
#include "online/table_session.h"
#include "platform/log.h"

namespace app {

using platform::Log;

bool setUpTableService(const Options& o, const std::string& settingsText, const std::string& settingsSource,
                       std::ostream& err) {
    const bool fromFlag = !o.mTableServer.empty();
    const std::string given =
        fromFlag ? o.mTableServer
                 : (settingsText.empty() ? std::string()
                                         : online::tableServerSetting(settingsText, settingsSource));
    if (given.empty()) return true;
    // An unset choice is not offline; only an explicit false is. This comes before the address is
    // checked, so a bad one in an offline run neither warns nor stops the start.
    if (o.mOnline && !*o.mOnline) {
        Log::info("table service: none in an offline run");
        return true;
    }
    std::string why;
    const std::string url = online::tableServerUrl(given, &why);
    const std::string shown = Log::escapeControl(given.size() > 200 ? given.substr(0, 200) + "..." : given);
    // An empty result marks a refusal, with the reason in why. Only a flag's address ends the run.
    if (url.empty()) {
        if (fromFlag) {
            err << fmt::format(
                "mindi: '{}' is not a usable table service address (wss://, or ws:// to this machine): {}\n",
                shown, why);
            return false;
        }
        const std::string warning = fmt::format(
            "the settings file's table_server '{}' is not a usable table service address ({}); playing "
            "without "
            "the table service",
            shown, why);
        err << "mindi: warning: " << warning << "\n";
        Log::warning("settings: " + warning);
        return true;
    }
    online::SessionOptions options;
    options.url = url;
    options.joinCode = o.mTableCode;
    online::Kx_TableSession::install(options);
    Log::info("table service: " + url);
    return true;
}

}  // namespace app
