set(MINDI_TEST_LIBS mindi_table_core PkgConfig::HTTPLIB)
# The program tests run the real executable, so build it along with the tests.
if(TARGET mindi-table-server)
  cmake_language(DEFER CALL add_dependencies test_table_server mindi-table-server)
endif()
# The PostgreSQL tests share the run's throwaway cluster (tests/server/deps.cmake starts it).
set(MINDI_TEST_PROPERTIES FIXTURES_REQUIRED server_postgres ENVIRONMENT MINDI_TEST_PG_INFO=${CMAKE_BINARY_DIR}/pg-scratch.info)
