#pragma once
// OpenGL entry points for the stand-in's own sources (never included above platform/).
// The desktop has OpenGL 3.3 core (on Windows through a loader); the web build has
// OpenGL ES 3.0, which emscripten maps onto WebGL 2. The device uses only what both offer; the
// backends hold the rest.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#elif defined(_WIN32)
// Windows' own opengl32 stops at OpenGL 1.1: the rest comes through a loader generated
// into the build tree (scripts/build-windows.sh), filled once the context exists.
#include <glad/gl.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
