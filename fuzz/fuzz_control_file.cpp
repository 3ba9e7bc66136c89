// Fuzz target: the control-file reader on arbitrary bytes, checked against a
// model of its 32 reads: the same settings, or the same stop and message.
#include <cstring>
#include <string>
#include <string_view>

#include "core/run_stop.h"
#include "fuzz_support.h"
#include "input_model.h"
#include "run/control_file.h"
#include "state/run_state.h"

using namespace tarno;
using fuzz::Got;
using fuzz::ModelValue;

namespace {

const char* const titlePrompt = "  title:\n";
const char* const hiddensPrompt = "  minimum and maximum # of hiddens:\n";

// The model's run of the 32 reads over the input.
struct ModelRun {
  fuzz::InputModel in;
  RunSettings s{};
  Got got = Got::Ok;
  bool prompted = false;  // the second prompt was written

  explicit ModelRun(std::string_view text) : in(text) {}

  void text(char* field, size_t len) {
    if (got != Got::Ok) return;
    std::string_view line;
    got = in.readText(&line);
    if (got != Got::Ok || !field) return;
    size_t n = line.size() < len ? line.size() : len;
    std::memcpy(field, line.data(), n);
    std::memset(field + n, ' ', len - n);
  }
  void note() { text(nullptr, 0); }
  void ints(int32_t* a, int32_t* b = nullptr) {
    if (got != Got::Ok) return;
    ModelValue v[2] = {{ModelValue::Kind::Int}, {ModelValue::Kind::Int}};
    got = in.readFree(v, b ? 2 : 1);
    if (got != Got::Ok) return;
    if (v[0].set) *a = int32_t(v[0].ival);
    if (b && v[1].set) *b = int32_t(v[1].ival);
  }
  void solver() {
    if (got != Got::Ok) return;
    ModelValue v[2] = {{ModelValue::Kind::Int}, {ModelValue::Kind::Real4}};
    got = in.readFree(v, 2);
    if (got != Got::Ok) return;
    if (v[0].set) s.maxit = int32_t(v[0].ival);
    if (v[1].set) s.tol = v[1].r4;
  }
  void run() {
    note();
    text(s.title, titlelen);
    note();
    text(s.datafile, namelen);
    note();
    text(s.outfile, namelen);
    note();
    ints(&s.ntobs);
    note();
    ints(&s.nlag);
    prompted = got == Got::Ok;
    note();
    ints(&s.hmin, &s.hmax);
    note();
    ints(&s.lesw);
    note();
    ints(&s.iscale);
    note();
    ints(&s.iseed, &s.NTRY);
    note();
    solver();
    note();
    ints(&s.parsw);
    note();
    text(s.parfile, namelen);
    note();
    ints(&s.fitsw);
    note();
    text(s.fitfile, namelen);
    note();
    ints(&s.dersw);
    note();
    text(s.derfile, namelen);
    if (got == Got::Ok && s.lesw == 1) s.iscale = 0;
  }
};

bool sameSettings(const RunSettings& a, const RunSettings& b) {
  return std::memcmp(a.title, b.title, titlelen) == 0 && std::memcmp(a.datafile, b.datafile, namelen) == 0 &&
         std::memcmp(a.outfile, b.outfile, namelen) == 0 && a.ntobs == b.ntobs && a.nlag == b.nlag &&
         a.hmin == b.hmin && a.hmax == b.hmax && a.lesw == b.lesw && a.iscale == b.iscale && a.iseed == b.iseed &&
         a.NTRY == b.NTRY && a.maxit == b.maxit && std::memcmp(&a.tol, &b.tol, sizeof a.tol) == 0 &&
         a.parsw == b.parsw && std::memcmp(a.parfile, b.parfile, namelen) == 0 && a.fitsw == b.fitsw &&
         std::memcmp(a.fitfile, b.fitfile, namelen) == 0 && a.dersw == b.dersw &&
         std::memcmp(a.derfile, b.derfile, namelen) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

// Where the model reads the file through, every setting must be the model's
// and the console must hold the two prompts; where the model stops, the reader
// must stop with the file layer's report of the same line and word, and the
// console hold nothing else but the prompts before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ModelRun model(text);
  model.run();

  const char* name = fuzz::scratchFile("run.ctl", data, size);
  const std::string path = fuzz::scratchPath("run.ctl");
  RunSettings s{};
  fuzz::clearConsole();
  int status = exitOk;
  try {
    RDCTL(name, namelen, s);
  } catch (const fuzz::RunEnded& e) {
    status = e.status;
  }
  std::string expected = std::string(titlePrompt) + (model.prompted ? hiddensPrompt : "");
  if (model.got == Got::End) expected += fuzz::endOfFileRecord(path, model.in.line());
  if (model.got == Got::Error)
    expected += fuzz::inputErrorRecord(path, model.in.line(), model.in.word(), model.in.reason());
  fuzz::expect(fuzz::consoleText() == expected, "console differs from the model's");
  fuzz::expect(status == (model.got == Got::Ok ? exitOk : exitFileError), "status differs from the model's");
  if (model.got == Got::Ok) fuzz::expect(sameSettings(s, model.s), "settings differ from the model's");
  return 0;
}
