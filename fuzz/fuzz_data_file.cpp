// Fuzz target: the data-file reader on arbitrary bytes, checked against a
// model of its reads: the same values in the same places, or the same stop.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_stop.h"
#include "fuzz_support.h"
#include "input_model.h"
#include "run/series_input.h"
#include "state/run_state.h"

using namespace tarno;

namespace {

constexpr int32_t maxfuzzobs = 128;  // observations asked for at most
constexpr uint64_t sentinel = 0x7ff4dead5eed0001ull;  // a NaN that no reader makes

void mark(double* p) { std::memcpy(p, &sentinel, sizeof sentinel); }
bool marked(const double* p) { return std::memcmp(p, &sentinel, sizeof sentinel) == 0; }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Rows 0..ntobs (one past the last asked for) of the target and of every column.
void markRows(int32_t ntobs) {
  for (int32_t t = 0; t <= ntobs; ++t) {
    mark(&ser.y[t]);
    for (int32_t m = 0; m < maxnv; ++m) mark(&ser.z[m * maxobs + t]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

// The first two bytes give the lag count and the observation count. Where the
// model reads every observation, the reader must fill exactly the rows and
// columns asked for with the model's values (a value after a "/" that ends an
// observation's read is left as it was) and nothing around them; where the
// model stops, the reader must stop with the end-of-data message or the file
// layer's report of the same line and word.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  RunSettings s;
  std::memset(&s, ' ', sizeof s);
  s.nlag = 1 + data[0] % maxlag;
  s.ntobs = 1 + data[1] % maxfuzzobs;
  const char* name = fuzz::scratchFile("data.dat", data + 2, size - 2);
  std::memcpy(s.datafile, name, namelen);
  const std::string path = fuzz::scratchPath("data.dat");
  // The model: one free-layout read of 2 + nlag values per observation.
  fuzz::InputModel model(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  fuzz::ModelValue values[2 + maxlag];
  fuzz::Got got = fuzz::Got::Ok;
  std::vector<std::vector<fuzz::ModelValue>> rows;
  for (int32_t t = 0; t < s.ntobs && got == fuzz::Got::Ok; ++t) {
    values[0] = {fuzz::ModelValue::Kind::Real4};
    // Targets and lagged inputs beyond 1e18 in magnitude are refused.
    for (int32_t k = 1; k < 2 + s.nlag; ++k)
      values[k] = {fuzz::ModelValue::Kind::Real8, 1e18, "is larger than 1e+18 in magnitude"};
    got = model.readFree(values, 2 + s.nlag);
    rows.emplace_back(values, values + 2 + s.nlag);
  }

  markRows(s.ntobs);
  ser.ntobs = -1;
  fuzz::clearConsole();
  int status = exitOk;
  try {
    RDSER(s, ser);
  } catch (const fuzz::RunEnded& e) {
    status = e.status;
  }
  if (got == fuzz::Got::End) {
    fuzz::expect(status == exitStop, "no early-end stop where the model's data ends early");
    fuzz::expect(fuzz::consoleText() == "  End of file encountered! Check data file.\n", "early end without its message");
    return 0;
  }
  if (got == fuzz::Got::Error) {
    fuzz::expect(status == exitFileError, "no file-layer stop where the model finds a bad value");
    fuzz::expect(fuzz::consoleText() == fuzz::inputErrorRecord(path, model.line(), model.word(), model.reason()),
                 "input error differs from the model's");
    return 0;
  }
  fuzz::expect(status == exitOk && fuzz::consoleText().empty(), "the reader stopped where the model reads through");
  fuzz::expect(ser.ntobs == s.ntobs, "observation count not set");
  for (int32_t t = 0; t < s.ntobs; ++t) {
    const std::vector<fuzz::ModelValue>& row = rows[size_t(t)];
    fuzz::expect(row[1].set ? sameBits(ser.y[t], row[1].r8) : marked(&ser.y[t]), "a target differs from the model's");
    fuzz::expect(marked(&ser.z[t]), "the constant column was written");
    for (int32_t m = 1; m <= s.nlag; ++m) {
      const double* z = &ser.z[m * maxobs + t];
      fuzz::expect(row[size_t(1 + m)].set ? sameBits(*z, row[size_t(1 + m)].r8) : marked(z),
                   "a lagged input differs from the model's");
    }
    for (int32_t m = s.nlag + 1; m < maxnv; ++m)
      fuzz::expect(marked(&ser.z[m * maxobs + t]), "a column beyond the lags was written");
  }
  fuzz::expect(marked(&ser.y[s.ntobs]), "a target past the last observation was written");
  for (int32_t m = 0; m < maxnv; ++m)
    fuzz::expect(marked(&ser.z[m * maxobs + s.ntobs]), "an input past the last observation was written");
  return 0;
}
