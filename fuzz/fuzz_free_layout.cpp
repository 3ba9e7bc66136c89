// Fuzz target: free-layout input and whole-line reads on arbitrary bytes,
// checked against a model of the reads and against the C library's conversions.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/run_stop.h"
#include "fuzz_support.h"
#include "input_model.h"
#include "records/free_value.h"
#include "records/record_reader.h"
#include "state/run_state.h"

using namespace tarno;

namespace {

constexpr int maxtargets = 6;
constexpr int maxreads = 200;
constexpr size_t maxword = 400;  // longest word compared with the C library

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\r' || c == '\n'; }

template <typename T>
bool sameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One word as an integer: accepted exactly when it is an optional sign and
// decimal digits whose value fits 4 bytes, and then with that value.
void checkInteger(std::string_view w) {
  std::string c(w);
  int32_t v = 0;
  ValueFault f = parseInt(c.data(), c.size(), &v);
  size_t i = (!c.empty() && (c[0] == '+' || c[0] == '-')) ? 1 : 0;
  bool digits = i < c.size();
  for (size_t k = i; k < c.size(); ++k) digits = digits && isDigit(c[k]);
  if (!digits) {
    fuzz::expect(f == ValueFault::NotInteger, "a word that is no integer was accepted or misjudged");
    return;
  }
  errno = 0;
  char* end = nullptr;
  long long ref = std::strtoll(c.c_str(), &end, 10);
  bool fits = errno == 0 && ref >= INT32_MIN && ref <= INT32_MAX;
  if (fits) {
    fuzz::expect(f == ValueFault::None && v == ref, "an integer read wrongly");
  } else {
    fuzz::expect(f == ValueFault::OutOfRange, "an integer beyond 4 bytes not refused as out of range");
  }
}

// One word as a real of type T, against strtof or strtod of the same text
// with a D exponent letter turned into E. A decimal word is accepted with the
// library's correctly rounded value, or refused as out of range when that
// value overflows; any other word is refused.
template <typename T>
void checkReal(std::string_view w) {
  std::string c(w);
  T v = 0;
  ValueFault f = parseReal(c.data(), c.size(), &v);
  fuzz::expect(c == w, "a word was changed by its conversion");
  if (!fuzz::decimalForm(w)) {
    fuzz::expect(f == ValueFault::NotNumber || f == ValueFault::NotFinite, "a word that is no decimal number was accepted");
    return;
  }
  for (char& ch : c)
    if (ch == 'D' || ch == 'd') ch = 'E';
  errno = 0;
  char* end = nullptr;
  T ref = sizeof(T) == 4 ? T(std::strtof(c.c_str(), &end)) : T(std::strtod(c.c_str(), &end));
  fuzz::expect(end == c.c_str() + c.size(), "the C library did not read a decimal word whole");
  if (std::isinf(ref)) {
    fuzz::expect(f == ValueFault::OutOfRange, "a real beyond the type's range not refused as out of range");
  } else {
    fuzz::expect(f == ValueFault::None, "a decimal number within range refused");
    fuzz::expect(sameBits(v, ref), "a real read differs from the correctly rounded value");
  }
}

// Every word of the text: the runs of bytes between blanks, tabs, commas,
// slashes and line ends.
void checkWords(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && isSeparator(text[p])) ++p;
    size_t q = p;
    while (q < text.size() && !isSeparator(text[q])) ++q;
    if (q > p && q - p <= maxword) {
      std::string_view w = text.substr(p, q - p);
      checkInteger(w);
      checkReal<float>(w);
      checkReal<double>(w);
    }
    p = q;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

// Byte 0 gives the number of values per read, byte 1 which reads are
// whole-line reads, the next bytes the type of each value. Every read must give
// the model's values, lines and stops; every word of the input, converted as an
// integer and as 4-byte and 8-byte reals, must be accepted with the value of
// strtoll, strtof or strtod exactly when it is a decimal number within range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const int k = 1 + data[0] % maxtargets;
  const uint8_t pattern = data[1];  // bit r % 8 set: read r is a whole-line read
  if (size < size_t(2 + k)) return -1;
  int32_t ints[maxtargets];
  float reals4[maxtargets];
  double reals8[maxtargets];
  FreeTarget targets[maxtargets] = {&ints[0], &ints[1], &ints[2], &ints[3], &ints[4], &ints[5]};
  fuzz::ModelValue::Kind kinds[maxtargets];
  for (int i = 0; i < k; ++i) {
    switch (data[2 + i] % 3) {
      case 0:
        targets[i] = FreeTarget(&ints[i]);
        kinds[i] = fuzz::ModelValue::Kind::Int;
        break;
      case 1:
        targets[i] = FreeTarget(&reals4[i]);
        kinds[i] = fuzz::ModelValue::Kind::Real4;
        break;
      default:
        targets[i] = FreeTarget(&reals8[i]);
        kinds[i] = fuzz::ModelValue::Kind::Real8;
        break;
    }
  }
  const uint8_t* body = data + 2 + k;
  const size_t n = size - 2 - size_t(k);
  checkWords(std::string_view(reinterpret_cast<const char*>(body), n));

  const char* name = fuzz::scratchFile("values.txt", body, n);
  const std::string path = fuzz::scratchPath("values.txt");
  fuzz::InputModel model(std::string_view(reinterpret_cast<const char*>(body), n));
  fuzz::ModelValue want[maxtargets];
  for (int i = 0; i < k; ++i) want[i].kind = kinds[i];
  fuzz::Got got = fuzz::Got::Ok;
  fuzz::clearConsole();
  try {
    RecordReader in;
    in.open(name, namelen);
    char line[titlelen];
    for (int r = 0; r < maxreads && got == fuzz::Got::Ok; ++r) {
      if (pattern & (1u << (r % 8))) {
        std::string_view ml;
        got = model.readText(&ml);
        fuzz::expect((in.readText(line, titlelen) == ReadStatus::End) == (got == fuzz::Got::End),
                     "a whole-line read ends where the model's does not");
        if (got == fuzz::Got::End) break;
        std::string field(ml.substr(0, titlelen));
        field.resize(titlelen, ' ');
        fuzz::expect(std::memcmp(line, field.data(), titlelen) == 0, "a whole-line read differs from the model's");
        continue;
      }
      for (int i = 0; i < k; ++i) {
        ints[i] = 7;
        reals4[i] = 0.5f;
        reals8[i] = 0.5;
        want[i].set = false;
      }
      got = model.readFree(want, k);
      ReadStatus st = in.readFree(targets, k);
      fuzz::expect(got != fuzz::Got::Error, "a read went on where the model refuses a value");
      fuzz::expect((st == ReadStatus::End) == (got == fuzz::Got::End), "a read ends where the model's does not");
      if (got == fuzz::Got::End) break;
      for (int i = 0; i < k; ++i) {
        bool same = kinds[i] == fuzz::ModelValue::Kind::Int     ? ints[i] == (want[i].set ? want[i].ival : 7)
                    : kinds[i] == fuzz::ModelValue::Kind::Real4 ? sameBits(reals4[i], want[i].set ? want[i].r4 : 0.5f)
                                                                : sameBits(reals8[i], want[i].set ? want[i].r8 : 0.5);
        fuzz::expect(same, "a value read differs from the model's");
      }
    }
    in.close();
    fuzz::expect(fuzz::consoleText().empty(), "the reads wrote to the console");
  } catch (const fuzz::RunEnded& e) {
    fuzz::expect(got == fuzz::Got::Error, "a read stopped where the model's does not");
    fuzz::expect(e.status == exitFileError, "free-layout read stopped with a status other than a file error");
    fuzz::expect(fuzz::consoleText() == fuzz::inputErrorRecord(path, model.line(), model.word(), model.reason()),
                 "input error differs from the model's");
  }
  return 0;
}
