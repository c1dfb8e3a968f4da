set(MINDI_TEST_LIBS mindi_server_core)
# The program tests run the real executable, so build it along with the tests.
if(TARGET mindi-profile-server)
  cmake_language(DEFER CALL add_dependencies test_server mindi-profile-server)
endif()
