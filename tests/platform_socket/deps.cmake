# A WebSocket server of the test's own (Beast, plain and TLS) on a free loopback port.
set(MINDI_TEST_LIBS mindi_platform Boost::headers OpenSSL::SSL OpenSSL::Crypto)
