// stb_image's decoders and stb_image_resize for the emscripten and Windows builds. On
// Linux they come compiled in Debian's libstb; for WebAssembly and Windows they are
// compiled here from the same headers (libstb-dev), with only the decoders the embedded
// images need.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
