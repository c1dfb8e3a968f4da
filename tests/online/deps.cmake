# The client of the table service against the real service, run in the test's process.
set(MINDI_TEST_LIBS mindi_game mindi_table_core PkgConfig::HTTPLIB)
