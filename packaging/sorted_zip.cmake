# CPack post-build script: each zip written again in name order, without
# the builder's ids (packaging/sorted_zip.py says why).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_VELK_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/sorted_zip.py ${package}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package} could not be written again in name order")
    endif()
  endif()
endforeach()
