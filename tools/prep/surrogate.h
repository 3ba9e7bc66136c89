// Surrogates of a series: its values in another order, with (nearly) its
// periodogram (IAAFT) or that of its normal scores (the Gaussian kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarno::prep {

// The smallest and largest surrogate seed.
constexpr int64_t minSurrogateSeed = 1;
constexpr int64_t maxSurrogateSeed = 2147483646;

// The iteration cap of one round's fixed-point iteration, the cap on rounds,
// the band of neighbouring frequencies whose power is compared, and the share
// of the power in other bands that ends the rounds.
constexpr int32_t surrogateIterationCap = 1000;
constexpr int32_t surrogateRoundCap = 10;
constexpr size_t surrogateBand = 8;
constexpr double surrogateBandTolerance = 0.002;

// The share of the sum of squares above which the jump between the last and
// the first value is noted: it biases the surrogates' linear correlations.
constexpr double endJumpNoted = 0.01;

// The kinds of surrogate: IAAFT of the values themselves, or IAAFT of the
// series' normal scores mapped back to its values by rank.
enum class SurrogateKind { Iaaft, Gaussian };

struct Surrogate {
  std::vector<double> x;   // the surrogate: the values of the series, rearranged
  double endJump = 0.0;    // (x[n-1] - x[0])^2 / sum (x - mean)^2 of the series: its periodogram's wrap-around jump
  int32_t iterations = 0;  // adjustments made, over every round
  int32_t rounds = 0;      // rounds of adjustments, each with its corrected target
  bool fixedPoint = false; // the round of the result ended at a fixed point (else at the iteration cap)
  double bandDeviation = 0.0;  // the share of the series' periodogram power that the result has in other bands
};

// The IAAFT surrogate of x for seed (minSurrogateSeed..maxSurrogateSeed).
// It starts from a random rearrangement of x (Fisher-Yates, a splitmix64
// generator seeded with seed) and repeats two steps: give the current series
// the target Fourier amplitudes, keeping its phases; then put the values of x
// in the rank order of the result (ties in the order of their position). A
// round of these steps stops when a step leaves the series unchanged (the
// ranks no longer change: a fixed point), or after surrogateIterationCap
// steps. The first round's target is the amplitudes of x. The rank ordering
// whitens the spectrum a little, so the result's periodogram is then compared
// with x's in bands of surrogateBand frequencies: the share of x's power that
// the result has in other bands, sum |power - x's power| / x's total power
// (frequency 0 left out). While that share is above surrogateBandTolerance,
// each band's target is scaled by the square root of its power ratio (kept
// within a factor of 2) and another round starts from the result, up to
// surrogateRoundCap rounds; the result is that of the round with the smallest
// share. It always holds the values of x exactly; the same x and seed give
// the same bits on every machine.
// The periodogram treats x as periodic: a jump from its last value to its first
// is part of it, and the surrogates, which have no such jump, have the spectrum
// of a series that has. endJump measures it.
Surrogate iaaftSurrogate(const std::vector<double>& x, int64_t seed);

// The Gaussian surrogate of x for seed: the normal scores of x's ranks
// (normalScores, ties ranked by position) take the place of x, their IAAFT
// surrogate is made as above (the same start and steps for seed), and the
// values of x are put in its rank order. Its null is a linear Gaussian
// process seen through any monotone static transform: the scores undo the
// transform (up to the ranks' resolution), so the surrogate has the
// periodogram of the latent Gaussian series, not the raw one's, which the
// transform distorts; mapping back by rank puts the transform back. (The
// corrected amplitude-adjusted scheme: T. Schreiber and A. Schmitz, Phys.
// Rev. Lett. 77, 635 (1996), with the ranks' normal scores as the Gaussian
// series.) The scores are themselves a static transform of the latent series,
// which weakens its correlations a little, and the mapping back weakens them
// once more: the scores' target is their own periodogram raised, band by
// band, by twice the loss of one such step, measured on a Gaussian series
// with their amplitudes and random phases (a second generator from seed):
// the band shares of its scores' periodogram over its own, within a factor
// of 2, the total power kept. iterations, rounds, fixedPoint and
// bandDeviation are those of the scores' surrogate against that target;
// endJump is x's. It holds the values of x exactly; the same x and seed give
// the same bits on every machine.
Surrogate gaussianSurrogate(const std::vector<double>& x, int64_t seed);

// The surrogate of the kind.
Surrogate makeSurrogate(SurrogateKind kind, const std::vector<double>& x, int64_t seed);

}  // namespace tarno::prep
