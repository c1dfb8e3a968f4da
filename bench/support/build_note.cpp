// Linked into every benchmark program: says how the program itself was built, among the library's
// context lines. Debian builds its Google Benchmark library without NDEBUG, so every run also
// prints the library's "Library was built as DEBUG" warning; that is about the timing library's own
// checks, not about the code measured here.
#include <benchmark/benchmark.h>

#include <string>

namespace {

#ifdef NDEBUG
constexpr const char* CHECKS = "NDEBUG";
#else
constexpr const char* CHECKS = "assertions on, so these figures are not the game's";
#endif

const bool NOTED = [] {
    benchmark::AddCustomContext(
        "mindi build", std::string(MINDI_BUILD_TYPE) + ", " + CHECKS +
                           " (a \"Library was built as DEBUG\" warning is about Debian's benchmark library)");
    return true;
}();

}  // namespace
