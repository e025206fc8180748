# Formats each manual page with every warning on and fails when the formatter says anything:
# a page that renders with a warning shows garbled text in man(1) and in Debian's checks.
#   cmake -DGROFF=... -DPAGES="a.1;b.1" -P check_man_pages.cmake
set(failed 0)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -Tutf8 -ww -man -z ${page}
                  RESULT_VARIABLE status ERROR_VARIABLE diagnostics OUTPUT_QUIET)
  if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
    message("${page}: groff status ${status}\n${diagnostics}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "manual pages with formatter warnings")
endif()
