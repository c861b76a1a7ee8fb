# Regenerates the accuracy references and fails unless they equal the committed file.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/accuracy_references.py --output ${OUTPUT}
                RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "tools/accuracy_references.py failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}
                        ${SOURCE_DIR}/tests/accuracy/references.inc
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "tests/accuracy/references.inc differs from a fresh generation; rerun "
                      "tools/accuracy_references.py")
endif()
