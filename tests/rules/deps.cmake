# The match model alone: no engine, no scene.
set(MINDI_TEST_LIBS mindi_rules)
