# The Python 3 that runs the tests and packs the Windows zip.  Run as root,
# the tests run programs as user 65534 too, so the interpreter has to be
# one that every user may run: the system's own (in its standard program
# folders) is taken before the one PATH names first, which may be a
# per-user one in a home folder that no other user may enter.
# Python3_EXECUTABLE, set on the command line, names another.  The program
# the interpreter really is, as it says itself (a shim or link resolved),
# must be open to other users when the tests are built as root.
if(NOT Python3_EXECUTABLE)
  find_program(VELK_SYSTEM_PYTHON3 NAMES python3
               NO_PACKAGE_ROOT_PATH NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_SYSTEM_ENVIRONMENT_PATH)
  if(VELK_SYSTEM_PYTHON3)
    set(Python3_EXECUTABLE ${VELK_SYSTEM_PYTHON3} CACHE FILEPATH "The Python 3 interpreter of the tests")
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Prints the interpreter's real path; then "closed" when another user
# could not run it (a folder on its way, or the file itself, has no execute
# permission for others); and last, always, "root" or "user" for who runs
# the configure, which the check below reads with "closed".
set(velk_python_probe [=[
import os, stat, sys
path = os.path.realpath(sys.executable)
print(path)
folders, folder = [], os.path.dirname(path)
while folder != os.path.dirname(folder):
    folders.append(folder)
    folder = os.path.dirname(folder)
if not all(os.stat(f).st_mode & stat.S_IXOTH for f in [path] + folders):
    print("closed")
print("root" if os.geteuid() == 0 else "user")
]=])
execute_process(COMMAND ${Python3_EXECUTABLE} -c "${velk_python_probe}" RESULT_VARIABLE velk_python_status
                OUTPUT_VARIABLE velk_python_answer ERROR_VARIABLE velk_python_error)
if(NOT velk_python_status EQUAL 0)
  message(FATAL_ERROR "${Python3_EXECUTABLE} does not run: ${velk_python_error}")
endif()
string(REPLACE "\n" ";" velk_python_answer "${velk_python_answer}")
list(GET velk_python_answer 0 velk_python_real)
if(VELK_BUILD_TESTS AND "closed" IN_LIST velk_python_answer AND "root" IN_LIST velk_python_answer)
  message(FATAL_ERROR "${Python3_EXECUTABLE} runs ${velk_python_real}, which user 65534 may not run, as the "
                      "tests run as root need: install the system's python3, or name an interpreter open to "
                      "every user with -DPython3_EXECUTABLE=...")
endif()

# The status with which a test module ends when every case it ran was
# skipped (tests/e2e/run_cases.py, ALL_SKIPPED): each Python test declares
# it as its SKIP_RETURN_CODE, so that ctest shows such a test as Skipped.
set(VELK_PYTHON_ALL_SKIPPED 77)
