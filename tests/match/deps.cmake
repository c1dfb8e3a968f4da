# zlib reads the kept seeded plays and the old deals (data/*.gz).
find_package(ZLIB REQUIRED)
set(MINDI_TEST_LIBS mindi_app ZLIB::ZLIB)
