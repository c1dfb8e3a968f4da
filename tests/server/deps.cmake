set(MINDI_TEST_LIBS mindi_server_core PkgConfig::HTTPLIB)
# The program tests run the real executable, so build it along with the tests.
if(TARGET mindi-profile-server)
  cmake_language(DEFER CALL add_dependencies test_server mindi-profile-server)
endif()

# One throwaway PostgreSQL cluster for the whole run; each test makes a database of its own in it.
# Without PostgreSQL the set-up fails and so do the tests that need it: bootstrap installs it.
set(_pg_info ${CMAKE_BINARY_DIR}/pg-scratch.info)
add_test(NAME server_postgres_start COMMAND ${MINDI_TEST_LAUNCHER} ${CMAKE_SOURCE_DIR}/scripts/pg-scratch start ${_pg_info})
add_test(NAME server_postgres_remove COMMAND ${MINDI_TEST_LAUNCHER} ${CMAKE_SOURCE_DIR}/scripts/pg-scratch destroy ${_pg_info})
set_tests_properties(server_postgres_start PROPERTIES FIXTURES_SETUP server_postgres LABELS server)
set_tests_properties(server_postgres_remove PROPERTIES FIXTURES_CLEANUP server_postgres LABELS server)
set(MINDI_TEST_PROPERTIES FIXTURES_REQUIRED server_postgres ENVIRONMENT MINDI_TEST_PG_INFO=${_pg_info})
