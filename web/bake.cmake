# The native half of the browser build: mindi-bake draws the sprites (cairo is not available to
# the browser build) into WebP atlas pages with their layout, and the page's icons.
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
add_library(mindi_atlas STATIC ${CMAKE_SOURCE_DIR}/web/bake/atlas.cpp)
target_include_directories(mindi_atlas PUBLIC ${CMAKE_SOURCE_DIR}/web/bake)
target_link_libraries(mindi_atlas PUBLIC PkgConfig::WEBP nlohmann_json::nlohmann_json)
add_executable(mindi-bake ${CMAKE_SOURCE_DIR}/web/bake/bake_main.cpp)
target_link_libraries(mindi-bake PRIVATE mindi_atlas mindi_art fmt::fmt)
