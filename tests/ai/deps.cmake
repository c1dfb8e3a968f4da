# The computer levels on the match model alone: no engine, no scene.
set(MINDI_TEST_LIBS mindi_ai mindi_rules)
