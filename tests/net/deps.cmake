set(MINDI_TEST_LIBS mindi_game mindi_server_core PkgConfig::HTTPLIB)
