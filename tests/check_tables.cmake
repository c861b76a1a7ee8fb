# Regenerates a generated header and fails unless it equals the committed file byte for byte.
# GENERATOR and COMMITTED are paths below SOURCE_DIR.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/${GENERATOR} --output ${OUTPUT}
                RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/${COMMITTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from a fresh generation; rerun ${GENERATOR}")
endif()
