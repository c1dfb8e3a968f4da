# The lobby and the table scenes against the real table service on the real clock (its timers are
# real): a minute or two in all, run beside the other tests.
set(MINDI_TEST_LIBS mindi_game mindi_table_core PkgConfig::HTTPLIB)
