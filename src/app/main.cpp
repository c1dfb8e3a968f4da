#include <cstdio>
#include <cstring>

static const char* HELP =
    "mindi - the four-seat card game in which the tens decide the match\n"
    "usage: mindi [--help]\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        }
        std::fprintf(stderr, "mindi: unknown option '%s' (see --help)\n", argv[i]);
        return 2;
    }
    std::fputs(HELP, stdout);
    return 0;
}
