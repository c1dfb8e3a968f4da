# Writes the template of every text the player reads (OUT): the program's texts, found by the
# catalogue's keywords (see src/platform/catalogue.h), the browser page's own (its word('...') texts,
# which the game's catalogue answers once it runs), then the desktop entry's and the AppStream
# file's. Run by the build (cmake -P) whenever a source changes.
#   -DSOURCE=<repository> -DOUT=<mindi.pot> -DXGETTEXT=... -DMSGCAT=...
file(GLOB_RECURSE _code RELATIVE ${SOURCE} ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h)
list(FILTER _code EXCLUDE REGEX "^src/platform/catalogue\\.h$")
list(SORT _code)
get_filename_component(_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
set(_common --from-code=UTF-8 --package-name=mindi --msgid-bugs-address=mindi@example.org
    --add-comments=TRANSLATORS: --no-wrap --force-po --add-location=file)
execute_process(
  COMMAND ${XGETTEXT} ${_common} --language=C++ --keyword= --keyword=tr:1 --keyword=trn:1,2
          --keyword=trp:1c,2 --keyword=trMark:1 -o ${_dir}/code.pot ${_code}
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "xgettext could not read the program's texts")
endif()
execute_process(
  COMMAND ${XGETTEXT} ${_common} --language=JavaScript --keyword= --keyword=word:1 --keyword=track:1
          --keyword=fetchTracked:2 -o ${_dir}/page.pot web/shell/boot.js
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "xgettext could not read the page's texts")
endif()
execute_process(
  COMMAND ${XGETTEXT} ${_common} --language=Desktop --keyword= --keyword=Name --keyword=GenericName
          --keyword=Comment --keyword=Keywords -o ${_dir}/desktop.pot packaging/mindi.desktop.in
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "xgettext could not read the desktop entry")
endif()
execute_process(
  COMMAND ${XGETTEXT} ${_common} --its=${ITS} -o ${_dir}/metainfo.pot packaging/mindi.metainfo.xml.in
  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "xgettext could not read the AppStream file")
endif()
execute_process(
  COMMAND ${MSGCAT} --use-first --no-wrap -o ${OUT}.new ${_dir}/code.pot ${_dir}/page.pot ${_dir}/desktop.pot ${_dir}/metainfo.pot
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "msgcat could not join the templates")
endif()
# The creation date changes at every run; the file only when the texts do.
file(READ ${OUT}.new _new)
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" _new_cmp "${_new}")
set(_old_cmp "")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" _old_cmp "${_old}")
endif()
if(NOT _new_cmp STREQUAL _old_cmp)
  file(RENAME ${OUT}.new ${OUT})
else()
  file(REMOVE ${OUT}.new)
endif()
