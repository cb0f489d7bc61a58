# The browser edition beside the native build: TOLVANES_WEB=ON builds it with Debian's
# emscripten (a separate emcmake build inside this build directory); TOLVANES_WEB_SITE
# names an already built static directory instead. Either way it is installed in
# share/tolvanes/web, and the browser tests run against it.
option(TOLVANES_WEB "Also build the browser edition with emscripten" OFF)
set(TOLVANES_WEB_SITE "" CACHE PATH "A built browser edition (its static directory) to install and test")

if(TOLVANES_WEB)
  find_program(EMCMAKE emcmake)
  if(NOT EMCMAKE)
    message(FATAL_ERROR "TOLVANES_WEB needs Debian's emscripten (apt-get install emscripten node-acorn)")
  endif()
  include(ExternalProject)
  set(web_build ${CMAKE_BINARY_DIR}/web-edition)
  ExternalProject_Add(web_edition
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${web_build}
    # The flags in the environment (a package build's dpkg-buildflags) are the native
    # compiler's; emscripten's clang for wasm refuses some of them.
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}
                      --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS --unset=LDFLAGS
                      ${EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  set(TOLVANES_WEB_SITE ${web_build}/site CACHE PATH "" FORCE)
endif()

if(TOLVANES_WEB_SITE)
  install(DIRECTORY ${TOLVANES_WEB_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvanes/web)
endif()
