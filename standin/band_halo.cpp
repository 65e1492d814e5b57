/*
 * Keeps one halo pointer per thread, stacked through nested scopes.
 */
#include "standin/band_halo.h"

namespace vozezuva::standin {

namespace {

thread_local BandHalo *tBandHalo = nullptr;

}  // namespace

BandHalo *currentBandHalo() { return tBandHalo; }

ScopedBandHalo::ScopedBandHalo(BandHalo &halo) : previous_(tBandHalo) { tBandHalo = &halo; }

// Must run on the constructing thread, innermost scope first.
ScopedBandHalo::~ScopedBandHalo() { tBandHalo = previous_; }

}  // namespace vozezuva::standin
