# cmake -DBUILD_DIR=... -DPREFIX=... -DCOMPONENTS=a,b -P install.cmake
# Installs the named components of a built tree into an emptied prefix, as a user would.
file(REMOVE_RECURSE "${PREFIX}")
string(REPLACE "," ";" components "${COMPONENTS}")
foreach(component IN LISTS components)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component ${component}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Installing ${component} failed (${result}).")
  endif()
endforeach()
