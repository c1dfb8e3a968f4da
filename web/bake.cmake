# The native half of the browser build: mindi-bake draws the sprites (cairo is not available to
# the browser build) into WebP atlas pages with their layout, the page's icons, and the music as
# Ogg Vorbis, and the Master's networks (the page fetches them apart from the program).
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_library(mindi_atlas STATIC ${CMAKE_SOURCE_DIR}/web/bake/atlas.cpp ${CMAKE_SOURCE_DIR}/web/bake/sound.cpp
            ${CMAKE_SOURCE_DIR}/src/platform/synth.cpp)
target_include_directories(mindi_atlas PUBLIC ${CMAKE_SOURCE_DIR}/web/bake ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mindi_atlas PUBLIC PkgConfig::WEBP PkgConfig::VORBIS nlohmann_json::nlohmann_json)
add_executable(mindi-bake ${CMAKE_SOURCE_DIR}/web/bake/bake_main.cpp)
target_link_libraries(mindi-bake PRIVATE mindi_atlas mindi_art mindi_ai fmt::fmt)
