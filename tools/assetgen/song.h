#pragma once
// The embedded song: its instruments (synthesised) and its score (written as text tables).
#include "tools/writers/writers.h"

namespace tarvo::assetgen {

using writers::XmCell;
using writers::XmEnvelopeDesc;
using writers::XmInstrumentDesc;
using writers::XmPatternDesc;
using writers::XmSampleDesc;
using writers::XmSongDesc;

// Instrument numbers as the score uses them (1-based, as in the pattern cells).
enum SongInstrument : std::uint8_t { kBass = 1, kPad = 2, kLead = 3, kKick = 4, kSnare = 5 };

std::vector<XmInstrumentDesc> makeSongInstruments();

// The whole module: score expanded into patterns plus the instruments.
XmSongDesc makeSong();

} // namespace tarvo::assetgen
