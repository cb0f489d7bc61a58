# Fails when a file of console/ reads anything of app/: console/ is the terminal services and
# must build without the application. The compiler's preprocessor lists what each file
# really opens, so no spelling of the path (a relative one, a macro, a header in between)
# gets past.
#
#   cmake -DROOT=<tree> -DCOMPILER=<c++ compiler> [-DFILES=<files under ROOT>] -P layering.cmake
#
# ROOT holds console/ and app/ and is the include root; FILES (comma-separated) defaults to
# all of console/.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT COMPILER)
  message(FATAL_ERROR "layering.cmake needs -DROOT and -DCOMPILER")
endif()
file(REAL_PATH "${ROOT}" root)
if(NOT FILES)
  file(GLOB_RECURSE FILES RELATIVE "${root}" "${root}/console/*.h" "${root}/console/*.cpp")
else()
  string(REPLACE "," ";" FILES "${FILES}")  # a list given on the command line
endif()

set(faults "")
foreach(file IN LISTS FILES)
  # -H names every header opened, one a line, prefixed by dots for its depth.
  execute_process(COMMAND "${COMPILER}" -std=c++20 -x c++ -E -H -o /dev/null "-I${root}" "${file}"
                  WORKING_DIRECTORY "${root}" RESULT_VARIABLE status ERROR_VARIABLE listing OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    string(APPEND faults "${file} does not preprocess:\n${listing}\n")
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\\.+ (.+)$")
      continue()
    endif()
    file(REAL_PATH "${CMAKE_MATCH_1}" header BASE_DIRECTORY "${root}")
    file(RELATIVE_PATH inside "${root}" "${header}")
    if(inside MATCHES "^app/")
      string(APPEND faults "${file} depends on ${inside}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "console/ must not include anything of app/:\n${faults}")
endif()
