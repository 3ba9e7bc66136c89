// Fuzz target: tarno-prep's whole run on an arbitrary series and options, and
// tarno's own readers on every data and control file that it writes.
#include <unistd.h>

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_stop.h"
#include "fuzz_support.h"
#include "prep_fail.h"
#include "run/control_file.h"
#include "run/series_input.h"
#include "state/run_state.h"

// tarno-prep's main, compiled here under this name.
int prepMain(int argc, char** argv);

namespace tarno::prep {

// Thrown by fail in place of ending the process. It is no std::exception, so
// it passes main's handler, as the exit it stands for does.
struct PrepFailed {
  int status;
  std::string message;
};

// tarno-prep's way out as the target sees it: the status and the message thrown.
void fail(int status, const std::string& message) {
  std::fflush(stdout);
  throw PrepFailed{status, message};
}

// Notes go nowhere: they do not change what is written.
void note(const std::string&) {}

}  // namespace tarno::prep

using namespace tarno;

namespace {

// The bytes before the series text: the options it is prepared with.
constexpr size_t optionBytes = 6;
// The surrogate's rounds of Fourier transforms are slow under the sanitizers:
// it is asked for only on series texts of up to this many bytes.
constexpr size_t surrogateText = 512;

// The command line that the option bytes choose, each flag one bit:
//   byte 0: --log, --sqrt, --diff, --denoise, --standardise, --header, --last, --control
//   byte 1: bits 0-4 the lag count, 0..21 (0 and 21 are refused), then --reverse,
//           and with --surrogate, --surrogate-kind gaussian and --surrogate-store
//   byte 2: bits 0-1 --sep (none, ';', tab, blank), then --column, --common-sample,
//           --surrogate, --exponents, --hmax, the three result files
//   byte 3: the value of --common-sample (0..21), --surrogate (1..256), --hmax (0..31)
//   bytes 4-5: the value of --last, 0..65535 (0 is refused), low byte first
// With --column the series text's first line (up to a line feed) is the column.
struct Command {
  std::vector<std::string> args;
  std::string_view series;  // the series text
  std::string data, control, store;  // the names of the files that a run may write
  int32_t nlag = 0;
};

Command command(const uint8_t* data, size_t size) {
  Command c;
  const uint8_t f = data[0], g = data[2], v = data[3];
  c.series = std::string_view(reinterpret_cast<const char*>(data + optionBytes), size - optionBytes);
  c.data = fuzz::scratchPath("d.dat");
  c.control = fuzz::scratchPath("d.ctl");
  c.store = fuzz::scratchPath("st.txt");
  c.nlag = (data[1] & 0x1f) % 22;
  std::vector<std::string>& a = c.args;
  a = {"tarno-prep", "--lags", std::to_string(c.nlag)};
  const char* const flags[] = {"--log", "--sqrt", "--diff", "--denoise", "--standardise", "--header"};
  for (int b = 0; b < 6; ++b) {
    if (f & (1u << b)) a.emplace_back(flags[b]);
  }
  if (f & 0x40) a.insert(a.end(), {"--last", std::to_string(data[4] | data[5] << 8)});
  if (f & 0x80) a.insert(a.end(), {"--control", c.control});
  const char* const seps[] = {nullptr, ";", "tab", "blank"};
  if (seps[g & 3]) a.insert(a.end(), {"--sep", seps[g & 3]});
  if (g & 0x04) {
    const size_t nl = c.series.find('\n');
    const std::string_view column = c.series.substr(0, nl);
    // An argument ends at its first NUL, as one from a shell does.
    a.insert(a.end(), {"--column", std::string(column.substr(0, column.find('\0')))});
    c.series = nl == std::string_view::npos ? std::string_view() : c.series.substr(nl + 1);
  }
  if (g & 0x08) a.insert(a.end(), {"--common-sample", std::to_string(v % 22)});
  if (data[1] & 0x20) a.emplace_back("--reverse");
  if ((g & 0x10) && c.series.size() <= surrogateText) {
    a.insert(a.end(), {"--surrogate", std::to_string(1 + v)});
    if (data[1] & 0x40) a.insert(a.end(), {"--surrogate-kind", "gaussian"});
    if (data[1] & 0x80) a.insert(a.end(), {"--surrogate-store", c.store});
  }
  if (g & 0x20) a.emplace_back("--exponents");
  if (g & 0x40) a.insert(a.end(), {"--hmax", std::to_string(v % 32)});
  if (g & 0x80) a.insert(a.end(), {"--parameters", "--fitted", "--derivatives"});
  a.emplace_back(fuzz::scratchPath("s.txt"));
  a.emplace_back(c.data);
  return c;
}

// name as a blank-padded field of a control file's name length.
void nameField(char* field, const std::string& name) {
  fuzz::expect(name.size() <= size_t(namelen), "a scratch name longer than a name field");
  std::memcpy(field, name.data(), name.size());
  std::memset(field + name.size(), ' ', size_t(namelen) - name.size());
}

size_t lineCount(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  fuzz::expect(in != nullptr, "status 0 without the data file");
  size_t n = 0;
  for (int ch; (ch = std::fgetc(in)) != EOF;) n += ch == '\n';
  std::fclose(in);
  return n;
}

// tarno reads what a run wrote: the control file (when there is one) names the
// data file with the lags asked for, and the data file gives every observation.
void checkWritten(const Command& c, bool withControl) {
  RunSettings s{};
  fuzz::clearConsole();
  int status = exitOk;
  try {
    if (withControl) {
      char name[namelen];
      nameField(name, c.control);
      RDCTL(name, namelen, s);
    }
  } catch (const fuzz::RunEnded& e) {
    status = e.status;
  }
  fuzz::expect(status == exitOk, "tarno stops reading the control file that tarno-prep wrote");
  const size_t lines = lineCount(c.data);
  if (withControl) {
    char name[namelen];
    nameField(name, c.data);
    fuzz::expect(std::memcmp(s.datafile, name, namelen) == 0, "the control file names another data file");
    fuzz::expect(s.nlag == c.nlag, "the control file holds another lag count");
    fuzz::expect(s.ntobs >= 0 && size_t(s.ntobs) == lines, "the control file's count is not the data file's");
  } else {
    nameField(s.datafile, c.data);
    s.nlag = c.nlag;
    s.ntobs = int32_t(lines);
  }
  fuzz::expect(s.ntobs >= 1 && s.ntobs <= maxobs, "a data file of no observations or more than tarno takes");
  ser.ntobs = -1;
  try {
    RDSER(s, ser);
  } catch (const fuzz::RunEnded& e) {
    status = e.status;
  }
  fuzz::expect(status == exitOk && ser.ntobs == s.ntobs, "tarno stops reading the data file that tarno-prep wrote");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setUp();
  return 0;
}

// Every input ends with status 0 and files that tarno reads through, or with
// tarno-prep's refusal: status 1, a message and no file left behind. A signal,
// a sanitizer's report or an exception other than the refusal is a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < optionBytes) return -1;
  const Command c = command(data, size);
  fuzz::scratchFile("s.txt", reinterpret_cast<const uint8_t*>(c.series.data()), c.series.size());
  std::vector<char*> argv;
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  optind = 0;  // getopt_long starts afresh on the new command line
  fuzz::clearConsole();
  int status = exitOk;
  std::string message;
  try {
    status = prepMain(int(argv.size() - 1), argv.data());
  } catch (const prep::PrepFailed& e) {
    status = e.status;
    message = e.message;
  }
  const bool withControl = std::find(c.args.begin(), c.args.end(), "--control") != c.args.end();
  if (status == exitOk) {
    checkWritten(c, withControl);
  } else {
    fuzz::expect(status == prep::exitRefused, "a status other than 0 or 1");
    fuzz::expect(!message.empty(), "a refusal without a message");
    fuzz::expect(access(c.data.c_str(), F_OK) != 0 && access(c.control.c_str(), F_OK) != 0 &&
                     access(c.store.c_str(), F_OK) != 0,
                 "a refusal leaves a file behind");
  }
  unlink(c.data.c_str());
  unlink(c.control.c_str());
  unlink(c.store.c_str());
  return 0;
}
