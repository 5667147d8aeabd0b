#pragma once
// The common main() of the asset generators: `program <output file>`.
#include <cstdint>
#include <vector>

#include "tools/writers/writers.h"

namespace tarvo::assetgen {

using writers::ByteWriter;

// `make` builds the bytes; they are written to argv[1]. Exit code 1 when nothing was made
// or the file cannot be written, 2 on a wrong command line.
int runGenerator(int argc, char** argv, std::vector<std::uint8_t> (*make)());

} // namespace tarvo::assetgen
