# Regenerates the rule tables and fails unless they equal the committed file byte for byte.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/gen_tables.py --output ${OUTPUT}
                RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "tools/gen_tables.py failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/src/rules/tables.h
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "src/rules/tables.h differs from a fresh generation; rerun tools/gen_tables.py")
endif()
