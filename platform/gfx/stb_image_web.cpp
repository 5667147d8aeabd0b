// stb_image's implementation for the emscripten build. On the desktop it comes compiled
// in Debian's libstb; for WebAssembly it is compiled here from the same header
// (libstb-dev), with only the decoders the embedded images need.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
