// A surrogate kept in a file of its own, made once and read back by every run
// of a study that uses it: its seed, kind, figures and values, exactly.
#include "surrogate_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "number_text.h"

namespace tarno::prep {

namespace {

constexpr char storeTag[] = "# tarno-prep surrogate";

}  // namespace

const char* surrogateKindWord(SurrogateKind kind) { return kind == SurrogateKind::Gaussian ? "gaussian" : "iaaft"; }

bool surrogateKindOf(const std::string& word, SurrogateKind& kind) {
  for (SurrogateKind k : {SurrogateKind::Iaaft, SurrogateKind::Gaussian}) {
    if (word == surrogateKindWord(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

std::string surrogateStoreText(const Surrogate& s, int64_t seed, SurrogateKind kind) {
  std::string text = std::string(storeTag) + " " + std::to_string(seed) + " " + surrogateKindWord(kind) + " " +
                     std::to_string(s.x.size()) + " " + std::to_string(s.iterations) + " " +
                     std::to_string(s.rounds) + " " + (s.fixedPoint ? "1" : "0") + " " +
                     shortestText(s.bandDeviation) + " " + shortestText(s.endJump) + "\n";
  for (double v : s.x) text += shortestText(v) + "\n";
  return text;
}

bool readSurrogateStore(const std::string& path, const std::vector<double>& x, int64_t seed, SurrogateKind kind,
                        Surrogate& s, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "cannot read the surrogate store " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  std::getline(in, line);
  std::istringstream head(line.rfind(storeTag, 0) == 0 ? line.substr(sizeof storeTag - 1) : std::string());
  int64_t storedSeed = 0;
  std::string word, fixed, deviation, jump;
  size_t n = 0;
  if (!(head >> storedSeed >> word >> n >> s.iterations >> s.rounds >> fixed >> deviation >> jump)) {
    why = path + " is not a surrogate store of tarno-prep (its first line is not \"" + storeTag + " SEED KIND ...\")";
    return false;
  }
  SurrogateKind storedKind;
  if (storedSeed != seed || !surrogateKindOf(word, storedKind) || storedKind != kind) {
    why = path + " holds the " + word + " surrogate " + std::to_string(storedSeed) + ", not the " +
          surrogateKindWord(kind) + " surrogate " + std::to_string(seed);
    return false;
  }
  s.fixedPoint = fixed == "1";
  s.bandDeviation = std::strtod(deviation.c_str(), nullptr);
  s.endJump = std::strtod(jump.c_str(), nullptr);
  s.x.clear();
  while (std::getline(in, line) && s.x.size() <= n) {
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    if (end == line.c_str() || *end != '\0') {
      why = path + " line " + std::to_string(s.x.size() + 2) + ": \"" + line + "\" is not a value";
      return false;
    }
    s.x.push_back(v);
  }
  std::vector<double> a = s.x, b = x;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (s.x.size() != n || a != b) {
    why = path + " holds " + std::to_string(s.x.size()) + " values that are not those of the series so prepared (" +
          std::to_string(x.size()) + ") in another order: the store of another series";
    return false;
  }
  return true;
}

}  // namespace tarno::prep
