find_package(OpenSSL REQUIRED)  # a self-signed TLS server checks that peers are verified
set(MINDI_TEST_LIBS mindi_platform PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
