// Writes song.xm, the soundtrack.
#include "tools/assetgen/generator.h"
#include "tools/assetgen/song.h"

int main(int argc, char** argv) {
    using namespace tarvo::assetgen;
    // The lambda captures nothing, so it converts to the function pointer runGenerator takes.
    return runGenerator(argc, argv, [] { return writeXm(makeSong()); });
}
