# Fails unless the montage the gallery wrote (MONTAGE) has the same bytes as
# the one committed for the README (COMMITTED).
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${MONTAGE} ${COMMITTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what the gallery renders (${MONTAGE}): run scripts/montage")
endif()
