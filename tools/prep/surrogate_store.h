// A surrogate kept in a file of its own, made once and read back by every run
// of a study that uses it: its seed, kind, figures and values, exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "surrogate.h"

namespace tarno::prep {

// The word of a kind ("iaaft", "gaussian"), and the kind of a word (false
// for another word).
const char* surrogateKindWord(SurrogateKind kind);
bool surrogateKindOf(const std::string& word, SurrogateKind& kind);

// The text of the store of s, the surrogate of seed and kind: a first line
// "# tarno-prep surrogate SEED KIND N ITERATIONS ROUNDS FIXED DEVIATION JUMP"
// (FIXED 1 or 0, the two shares with 17 significant digits), then the N
// values one a line with 17 significant digits, which read back to the same bits.
std::string surrogateStoreText(const Surrogate& s, int64_t seed, SurrogateKind kind);

// Reads the store at path into s. Returns false with why naming the file when
// it cannot be read, is not a store, or holds the surrogate of another seed or
// kind, or values that are not those of x in another order (a store of
// another series).
bool readSurrogateStore(const std::string& path, const std::vector<double>& x, int64_t seed, SurrogateKind kind,
                        Surrogate& s, std::string& why);

}  // namespace tarno::prep
