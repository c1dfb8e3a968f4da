pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
set(MINDI_TEST_LIBS mindi_atlas PkgConfig::VORBISFILE)
