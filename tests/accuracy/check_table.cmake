# Runs the table printer and fails unless its output equals the committed docs/accuracy.md.
execute_process(COMMAND ${PRINTER} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE printed)
if(NOT printed EQUAL 0)
  message(FATAL_ERROR "the accuracy table printer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/docs/accuracy.md
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "docs/accuracy.md is out of date; regenerate it with "
                      "build/default/tests/kestrum-accuracy-table > docs/accuracy.md")
endif()
