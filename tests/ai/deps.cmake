# The computer seats' rules and levels on the model alone: no engine, no scene.
set(MINDI_TEST_LIBS mindi_ai mindi_rules)
