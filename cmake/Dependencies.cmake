# Every library the build uses, found once here; the folders link the imported targets.
# A missing one stops the configure with its name (scripts/setup.sh installs them all).
#   always      Threads, PkgConfig::STB (stb_image, stb_image_resize)
#   desktop     PkgConfig::SDL2, PkgConfig::SYSTEMD, OpenGL::OpenGL, ZLIB::ZLIB,
#               meshoptimizer::meshoptimizer
#   web         zlib and meshoptimizer from web/build-deps.sh (TARVO_WEB_DEPS)
#   tests       GTest::gtest, GTest::gmock, PkgConfig::LIBXMP (the corpus reference),
#               PkgConfig::LIBOPENMPT (FastTracker 2's rules)
#   benchmarks  benchmark::benchmark, PkgConfig::LIBXMP, PkgConfig::LIBOPENMPT
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(EMSCRIPTEN)
  set(TARVO_WEB_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH "zlib and meshoptimizer for wasm")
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
