# Every library the build uses, found once here; the folders link the imported targets.
# A missing one stops the configure with its name (scripts/setup.sh installs them all).
#   always      Threads, PkgConfig::STB (stb_image, stb_image_resize)
#   desktop     PkgConfig::SDL2, PkgConfig::SYSTEMD, OpenGL::OpenGL, ZLIB::ZLIB,
#               meshoptimizer::meshoptimizer
#   web         zlib and meshoptimizer from web/build-deps.sh (TARVO_WEB_DEPS)
#   windows     ZLIB::ZLIB, meshoptimizer::meshoptimizer and tarvo_gl_loader (glad) from
#               scripts/build-windows.sh (TARVO_WINDOWS_DEPS), TARVO_STB_INCLUDE
#   tests       GTest::gtest, GTest::gmock, PkgConfig::LIBXMP (the corpus reference),
#               PkgConfig::LIBOPENMPT (FastTracker 2's rules)
#   benchmarks  benchmark::benchmark, PkgConfig::LIBXMP, PkgConfig::LIBOPENMPT
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# stb is header-only (Debian's libstb-dev), seen through a folder of its own so that the
# host's other headers stay out of the way.
function(tarvo_stb_include out)
  set(dir ${CMAKE_BINARY_DIR}/stb-include)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK /usr/include/stb ${dir}/stb SYMBOLIC)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

if(EMSCRIPTEN)
  set(TARVO_WEB_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH "zlib and meshoptimizer for wasm")
  return()
endif()

if(WIN32)
  set(TARVO_WINDOWS_DEPS "" CACHE PATH "zlib, meshoptimizer and glad for Windows")
  find_package(ZLIB REQUIRED)
  find_package(meshoptimizer REQUIRED)
  tarvo_stb_include(TARVO_STB_INCLUDE)
  add_library(tarvo_gl_loader STATIC ${TARVO_WINDOWS_DEPS}/glad/src/gl.c
                                     ${TARVO_WINDOWS_DEPS}/glad/src/wgl.c)
  target_include_directories(tarvo_gl_loader SYSTEM PUBLIC ${TARVO_WINDOWS_DEPS}/glad/include)
  target_link_libraries(tarvo_gl_loader PUBLIC opengl32 gdi32)
  return()
endif()

pkg_check_modules(STB REQUIRED IMPORTED_TARGET GLOBAL stb)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(ZLIB REQUIRED)
find_package(meshoptimizer REQUIRED)

if(TARVO_BUILD_TESTS OR TARVO_BUILD_BENCH)
  pkg_check_modules(LIBXMP REQUIRED IMPORTED_TARGET GLOBAL libxmp)
  pkg_check_modules(LIBOPENMPT REQUIRED IMPORTED_TARGET GLOBAL libopenmpt)
endif()
if(TARVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TARVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
