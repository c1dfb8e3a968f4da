# The lobby and the table scenes against the real table service in this process (its timers keep
# real time, the table's clock runs ahead; the other desktop plays in real time): the longest case
# about 40 s, run beside the other tests.
set(MINDI_TEST_LIBS mindi_game mindi_table_core PkgConfig::HTTPLIB)
# One of the tables' players is the game itself, run as another program.
if(TARGET mindi)
  cmake_language(DEFER CALL add_dependencies test_online_tables mindi)
endif()
