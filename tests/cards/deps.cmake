# The card and trick units need only the engine layer and the model; building them on their own keeps this
# test independent of the rest of the game.
if(NOT TARGET mindi_cards_only)
  file(GLOB _cards_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/cards/*.cpp)
  add_library(mindi_cards_only STATIC ${_cards_srcs})
  target_include_directories(mindi_cards_only PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(mindi_cards_only PUBLIC mindi_rules mindi_platform)
endif()
set(MINDI_TEST_LIBS mindi_cards_only)
