# The catalogues, languages, numbers and shaped labels; the shaping test asks HarfBuzz and
# FreeType themselves what a word should look like, and the tables with people are looked at
# against the real table service in the test's process.
pkg_check_modules(I18N_TEST_SHAPING REQUIRED IMPORTED_TARGET harfbuzz freetype2)
set(MINDI_TEST_LIBS mindi_app mindi_table_core PkgConfig::HTTPLIB PkgConfig::I18N_TEST_SHAPING)
