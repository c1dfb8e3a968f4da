# The browser build (cmake --preset web; scripts/web runs it): the game and its engine without the
# SDL, cairo and curl back ends, with the browser back ends of src/platform/web/ in their place,
# linked into mindi.js + mindi.wasm and put together with the baked art, the label font, the page
# shell and its service worker in one folder that any static web server can serve: site/ of the build
# tree, which holds the page's files and nothing of the build.
set(MINDI_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "where the page is put together")
set(MINDI_BAKE "${CMAKE_SOURCE_DIR}/build/mindi-bake" CACHE FILEPATH "the native atlas baker (mindi-bake)")
set(MINDI_LABEL_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH "the labels' font")
set(MINDI_PYTHON "/usr/bin/python3" CACHE FILEPATH "Debian's python, which has fontTools")
find_program(MINDI_NODE node REQUIRED)

# The header-only libraries of the system, without the rest of /usr/include: glibc's headers must
# not mix with emscripten's own C library.
set(_sysinc ${CMAKE_BINARY_DIR}/sysinclude)
file(MAKE_DIRECTORY ${_sysinc})
foreach(_lib fmt nlohmann glm)
  if(NOT EXISTS ${_sysinc}/${_lib})
    file(CREATE_LINK /usr/include/${_lib} ${_sysinc}/${_lib} SYMBOLIC)
  endif()
endforeach()

set(_src ${CMAKE_SOURCE_DIR}/src)
file(GLOB _platform CONFIGURE_DEPENDS ${_src}/platform/*.cpp)
# Their browser counterparts are in src/platform/web/.
list(REMOVE_ITEM _platform ${_src}/platform/render_sdl.cpp ${_src}/platform/audio.cpp
     ${_src}/platform/audio_quiet.cpp ${_src}/platform/picture.cpp ${_src}/platform/http.cpp ${_src}/platform/websocket.cpp
     ${_src}/platform/clipboard.cpp
     ${_src}/platform/numbers_icu.cpp ${_src}/platform/text_shaping.cpp
     ${_src}/platform/language_assets.cpp ${_src}/platform/x11_frame.cpp)
file(GLOB _browser CONFIGURE_DEPENDS ${_src}/platform/web/*.cpp)
file(GLOB _game CONFIGURE_DEPENDS
  ${_src}/cards/*.cpp ${_src}/rules/*.cpp ${_src}/match/*.cpp ${_src}/ai/*.cpp ${_src}/wallet/*.cpp
  ${_src}/net/*.cpp ${_src}/screens/*.cpp ${_src}/ads/*.cpp ${_src}/scenes/*.cpp ${_src}/online/*.cpp)
file(GLOB _app CONFIGURE_DEPENDS ${_src}/app/*.cpp)
# The desktop's program, its window loop and desktop files; the art is baked natively instead.
list(REMOVE_ITEM _app ${_src}/app/main.cpp ${_src}/app/app.cpp ${_src}/app/art_sprites.cpp
     ${_src}/app/desktop.cpp)

add_executable(mindi ${_platform} ${_browser} ${_game} ${_app} ${_src}/app/web/main.cpp ${_src}/app/web/accessible.cpp
               ${CMAKE_SOURCE_DIR}/web/fmt_once.cpp)
# What the program knows of its build (its version): packaging/build_info.cmake wrote it.
target_include_directories(mindi PRIVATE ${_src} ${CMAKE_BINARY_DIR}/generated)
target_include_directories(mindi SYSTEM PRIVATE ${_sysinc})
target_compile_options(mindi PRIVATE -fexceptions -Wno-deprecated-experimental-coroutine)
# The Master's weights are half the program: the page fetches them apart (the baker's master.nets).
target_compile_definitions(mindi PRIVATE MINDI_NETS_FETCHED)
# The heavy headers once, not once per file: the build stays short on two cores.
target_precompile_headers(mindi PRIVATE <fmt/format.h> <nlohmann/json.hpp> <glm/glm.hpp> <functional>
                          <map> <memory> <string> <vector>)
set(_glue ${_src}/platform/web/mindi_web.js)
target_link_options(mindi PRIVATE
  -fexceptions
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,addRunDependency,removeRunDependency
  --js-library ${_glue}
  -lstb_image)
set_target_properties(mindi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MINDI_SITE_DIR} LINK_DEPENDS ${_glue})

# The synthesiser on its own, for the page's sound worker.
add_executable(mindi-synth ${_src}/platform/synth.cpp ${CMAKE_SOURCE_DIR}/web/synth/synth_worker.cpp)
target_include_directories(mindi-synth PRIVATE ${_src})
target_compile_options(mindi-synth PRIVATE -fexceptions -O3 -msimd128)
target_link_options(mindi-synth PRIVATE
  -fexceptions
  -sENVIRONMENT=worker
  -sMODULARIZE=1
  -sEXPORT_NAME=MindiSynth
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=16777216
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8)
set_target_properties(mindi-synth PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MINDI_SITE_DIR})

# The art, drawn by the native build.
set(_bake_stamp ${CMAKE_BINARY_DIR}/bake.stamp)
add_custom_command(OUTPUT ${_bake_stamp}
  COMMAND ${MINDI_BAKE} --out ${MINDI_SITE_DIR}/art
  COMMAND ${CMAKE_COMMAND} -E touch ${_bake_stamp}
  DEPENDS ${MINDI_BAKE}
  COMMENT "Baking the art into atlases"
  VERBATIM)

# The labels' font, cut down to the letters of European languages and a few symbols.
set(_font ${MINDI_SITE_DIR}/fonts/DejaVuSans-Bold.ttf)
add_custom_command(OUTPUT ${_font}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MINDI_SITE_DIR}/fonts
  COMMAND ${MINDI_PYTHON} -m fontTools.subset ${MINDI_LABEL_FONT}
          --unicodes=U+0020-007E,U+00A0-024F,U+0300-036F,U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-214F,U+2190-21FF,U+2600-26FF
          --layout-features=* --output-file=${_font}
  DEPENDS ${MINDI_LABEL_FONT}
  COMMENT "Cutting the label font"
  VERBATIM)

# The languages: each one's catalogue, and the fonts of Devanagari (Hindi, Marathi) and Gujarati,
# fetched by the page only when a language needs them; the language row's names in their own
# letters come from two fonts of just those letters, a few kilobytes, loaded with the page.
set(MINDI_DEVANAGARI_FONT "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf" CACHE FILEPATH
    "the labels' Devanagari font")
set(MINDI_GUJARATI_FONT "/usr/share/fonts/truetype/noto/NotoSansGujarati-Bold.ttf" CACHE FILEPATH
    "the labels' Gujarati font")
find_program(MINDI_MSGFMT msgfmt REQUIRED)
file(READ ${CMAKE_SOURCE_DIR}/po/LINGUAS _linguas)
string(REGEX REPLACE "[ \t\r\n]+" ";" _linguas "${_linguas}")
list(FILTER _linguas EXCLUDE REGEX "^$")
set(_language_files)
foreach(_lang ${_linguas})
  set(_mo ${MINDI_SITE_DIR}/lang/${_lang}.mo)
  add_custom_command(OUTPUT ${_mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MINDI_SITE_DIR}/lang
    COMMAND ${MINDI_MSGFMT} --check -o ${_mo} ${CMAKE_SOURCE_DIR}/po/${_lang}.po
    DEPENDS ${CMAKE_SOURCE_DIR}/po/${_lang}.po
    VERBATIM)
  list(APPEND _language_files ${_mo})
endforeach()
foreach(_pair "deva|${MINDI_DEVANAGARI_FONT}|हिन्दीमराठी" "gujr|${MINDI_GUJARATI_FONT}|ગુજરાતી")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _tag)
  list(GET _pair 1 _from)
  list(GET _pair 2 _letters)
  get_filename_component(_name ${_from} NAME)
  add_custom_command(OUTPUT ${MINDI_SITE_DIR}/fonts/${_name} ${MINDI_SITE_DIR}/fonts/names-${_tag}.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MINDI_SITE_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${_from} ${MINDI_SITE_DIR}/fonts/${_name}
    COMMAND ${MINDI_PYTHON} -m fontTools.subset ${_from} --text=${_letters} --layout-features=*
            --output-file=${MINDI_SITE_DIR}/fonts/names-${_tag}.ttf
    DEPENDS ${_from}
    COMMENT "Fonts of ${_tag}"
    VERBATIM)
  list(APPEND _language_files ${MINDI_SITE_DIR}/fonts/${_name} ${MINDI_SITE_DIR}/fonts/names-${_tag}.ttf)
endforeach()

# The shell page, the settings and the service worker that knows every file of this build.
file(GLOB _shell CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/shell/*)
set(_site_stamp ${CMAKE_BINARY_DIR}/site.stamp)
add_custom_command(OUTPUT ${_site_stamp}
  COMMAND ${MINDI_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs --site ${MINDI_SITE_DIR}
          --shell ${CMAKE_SOURCE_DIR}/web/shell --settings ${CMAKE_SOURCE_DIR}/config/settings.json
  COMMAND ${CMAKE_COMMAND} -E touch ${_site_stamp}
  DEPENDS mindi mindi-synth ${_bake_stamp} ${_font} ${_language_files} ${_shell} ${CMAKE_SOURCE_DIR}/web/site.mjs
          ${CMAKE_SOURCE_DIR}/config/settings.json
  COMMENT "Putting the page together"
  VERBATIM)
add_custom_target(site ALL DEPENDS ${_site_stamp})
