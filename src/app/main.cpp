#include <iostream>

#include "app/app.h"
#include "app/options.h"

int main(int argc, char** argv) {
    app::ParseResult parsed = app::parseOptions(argc, argv);
    if (!parsed.run) {
        (parsed.exitCode == 0 ? std::cout : std::cerr)
            << parsed.message << (parsed.exitCode == 0 ? "" : "\n");
        return parsed.exitCode;
    }
    try {
        return app::runApp(parsed.options, std::cout, std::cerr);
    } catch (const std::exception& e) {
        // Last line of defence: a clear message rather than an abort.
        std::cerr << "mindi: " << e.what() << "\n";
        return 1;
    }
}
