#pragma once
// OpenGL entry points for the stand-in's own sources (never included above platform/).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
