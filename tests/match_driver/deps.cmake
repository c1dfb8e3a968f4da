set(MINDI_TEST_LIBS mindi_driver)
