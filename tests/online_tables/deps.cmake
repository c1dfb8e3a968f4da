# The lobby and the table scenes against the real table service in this process (its timers keep
# real time, the table's clock runs ahead): about half a minute in all, run beside the other tests.
set(MINDI_TEST_LIBS mindi_game mindi_table_core PkgConfig::HTTPLIB)
