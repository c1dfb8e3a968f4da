# Installs and packages the built tree, so everything that is installed must be built first.
set(MINDI_TEST_LIBS)
cmake_language(DEFER CALL add_dependencies test_packaging mindi mindi_install_files)
if(TARGET mindi-profile-server)
  cmake_language(DEFER CALL add_dependencies test_packaging mindi-profile-server)
endif()
