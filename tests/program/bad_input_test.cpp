// Whole-program runs on bad input, each in a fresh folder: the console
// message, the exit status, and that no result file was created or changed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/isa_level.h"
#include "support/control_text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

// Inputs that must be read as if they were well formed are compared with the
// run of the well-formed input.
namespace tarno {
namespace {

using test::ControlSpec;
using test::controlLines;
using test::controlText;
using test::dataText;
using test::joinLines;
using test::ProcessRun;
using test::runTarno;
using test::ScratchDir;

// The status tells two kinds of stop apart: 2 when a file cannot be opened, created or read as
// numbers in range, 1 when the numbers read well but a check on them fails. A control file that
// ends early gives 2, while a data file that runs out of lines gives 1.
constexpr int exitOk = 0;
constexpr int exitStop = 1;
constexpr int exitFileError = 2;

const std::string titlePrompt = "  title:\n";
const std::string prompts = "  title:\n  minimum and maximum # of hiddens:\n";

// Four observations, one lag, no network: header and baseline only.
ControlSpec baseSpec() {
  ControlSpec s;
  s.ntobs = 4;
  s.nlag = 1;
  // A smallest number of hidden units above the largest makes the range empty, which is what keeps
  // these runs free of any fit. Raising hmax to 3 would add a network and its output to the runs
  // compared below.
  s.hmin = 3;
  s.hmax = 2;
  return s;
}
// Targets 1 to 4, each with the value before it as its lagged input: target 2 goes with 1. Rows
// written out by hand in later tests, such as "2 2 1", repeat these numbers with one item changed,
// so the two must be kept in step.
const std::string baseData = dataText({1, 2, 3, 4}, {{0}, {1}, {2}, {3}});

// The control file of baseSpec with line k (1-based) replaced.
std::string controlWith(int k, const std::string& line, ControlSpec s = baseSpec()) {
  std::vector<std::string> lines = controlLines(s);
  // k must lie between 1 and the number of lines, as the index is not checked. The new line may
  // hold any bytes, a NUL or carriage return included, because it is carried as a std::string with
  // its own length.
  lines[size_t(k - 1)] = line;
  return joinLines(lines);
}

// n copies of a line of bytes that are neither blanks, commas, slashes nor line ends.
std::string garbageLines(int n) {
  std::string text;
  // The length 7 has to be given: the first byte is NUL, and a string built from the bare literal
  // would end there and be empty.
  for (int i = 0; i < n; ++i) text += std::string("\x00\x01\x7f\x80\xfe\xff\x1b", 7) + "\n";
  return text;
}
// One question mark for each of the seven bytes above. Messages show a byte that cannot be printed
// this way, as in "4?4" for a 4, a carriage return and a 4, so the console text stays plain
// whatever the input held.
const std::string garbageShown = "???????";

// Everything in a folder: per name its kind and its bytes (or a link's target).
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // symlink_status looks at the link itself. With a call that follows links, a link to another
    // file would be recorded as that file, and a link to nothing as not found.
    const fs::file_status st = fs::symlink_status(e.path());
    if (fs::is_symlink(st)) {
      all[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(st)) {
      all[name] = "folder";
    } else if (fs::is_fifo(st)) {
      // The kind alone is recorded, for reading a pipe that has no writer would block the test
      // itself.
      all[name] = "named pipe";
    } else {
      // The prefix keeps an empty file, recorded as "file ", apart from a name that is absent,
      // which a lookup with [] turns into an empty string. expectStop relies on this difference.
      all[name] = "file " + dir.get(name);
    }
  }
  return all;
}

// One run that must stop: what the folder holds before it, the status and
// the whole console. Unless listed in created (each must then be an empty
// file), nothing in the folder may be added, removed or changed.
struct Stop {
  std::string name;
  std::string control;
  std::string data;
  int status;
  // Compared as a whole and not searched for a part, so an additional line or a missing prompt
  // fails the case as well.
  std::string console;
  // The default lets most cases leave this out and so demand an unchanged folder.
  std::vector<std::string> created = {};
};

void expectStop(const Stop& c, const std::function<void(const ScratchDir&)>& prepare = {}) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  dir.put("run.ctl", c.control);
  dir.put("data.dat", c.data);
  // prepare runs after both input files are written, so it can replace them, and before the first
  // snapshot, so what it plants counts as part of the folder that must stay as it was. An empty
  // function must not be called: that would throw.
  if (prepare) prepare(dir);
  std::map<std::string, std::string> before = snapshot(dir);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.console);
  std::map<std::string, std::string> after = snapshot(dir);
  for (const std::string& f : c.created) {
    // Should the file be missing, [] adds an empty string under its name, which differs from "file
    // ", so the check fails without a crash. The erase below then takes out the entry in either
    // case, leaving the last comparison to the rest of the folder.
    EXPECT_EQ(after[f], "file ") << f << " should have been created empty";
    after.erase(f);
  }
  // Comparing whole maps catches an added or removed name, changed bytes, and a link or folder
  // replaced by something else under the same name.
  EXPECT_EQ(after, before);
}

TEST(BadInput, ControlFileStopsBeforeAnyResultFile) {
  const std::string digits(10000, '4');
  const Stop cases[] = {
      {"binary garbage", garbageLines(40), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"" + garbageShown + "\" is not an integer\n"},
      {"binary garbage without a line end", std::string(3000, '\xfe'), baseData, exitFileError,
       titlePrompt + "  End-of-file error in file run.ctl after line 1\n"},
      {"empty control file", "", baseData, exitFileError,
       titlePrompt + "  End-of-file error in file run.ctl after line 0\n"},
      {"line ends of a lone carriage return", [] {
         std::string t = controlText(baseSpec());
         for (char& ch : t)
           if (ch == '\n') ch = '\r';
         return t;
       }(),
       baseData, exitFileError, titlePrompt + "  End-of-file error in file run.ctl after line 1\n"},
      {"carriage return inside a value line", controlWith(8, "4\r4"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"4?4\" is not an integer\n"},
      {"count with a letter", controlWith(8, "4x"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"4x\" is not an integer\n"},
      {"count in words", controlWith(10, "one"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 10: \"one\" is not an integer\n"},
      {"count with an exponent", controlWith(8, "1e3"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"1e3\" is not an integer\n"},
      {"count with a decimal point", controlWith(8, "4.0"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"4.0\" is not an integer\n"},
      {"second count with a letter", controlWith(12, "1 2a"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 12: \"2a\" is not an integer\n"},
      {"tolerance with a letter", controlWith(20, "100 1.0E-8x"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 20: \"1.0E-8x\" is not a number\n"},
      {"tolerance nan", controlWith(20, "100 nan"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 20: \"nan\" is not a finite number\n"},
      {"tolerance -Infinity", controlWith(20, "100 -Infinity"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 20: \"-Infinity\" is not a finite number\n"},
      {"tolerance beyond a 4-byte real", controlWith(20, "100 1e39"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 20: \"1e39\" is out of range\n"},
      {"observations 2^31", controlWith(8, "2147483648"), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"2147483648\" is out of range\n"},
      {"largest hidden units 2^31", controlWith(12, "1 2147483648"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 12: \"2147483648\" is out of range\n"},
      {"smallest hidden units -2^31-1", controlWith(12, "-2147483649 2"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 12: \"-2147483649\" is out of range\n"},
      {"seed 2^31", controlWith(18, "2147483648 50"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 18: \"2147483648\" is out of range\n"},
      {"iterations 2^31", controlWith(20, "2147483648 1.0E-8"), baseData, exitFileError,
       prompts + "  Input error in file run.ctl, line 20: \"2147483648\" is out of range\n"},
      {"count of 10 000 digits", controlWith(8, digits), baseData, exitFileError,
       titlePrompt + "  Input error in file run.ctl, line 8: \"" + digits.substr(0, 40) + "\" is out of range\n"},
      {"observations -1", controlWith(8, "-1"), baseData, exitStop,
       prompts + "  Program stop. Too few observations!\n  Total obs:          -1 Min obs:           1\n"},
      {"observations -2^31", controlWith(8, "-2147483648"), baseData, exitStop,
       prompts + "  Program stop. Too few observations!\n  Total obs: -2147483648 Min obs:           1\n"},
      {"lagged inputs -1", controlWith(10, "-1"), baseData, exitStop,
       prompts + "  Program stop. Too few inputs!\n  Total inputs:          -1 Min input:           1\n"},
      {"lagged inputs 2^31-1", controlWith(10, "2147483647"), baseData, exitStop,
       prompts + "  Program stop. Too many inputs!\n  Total inputs:  2147483647 Max input:          20\n"},
      // 3 * (2^31 - 1) + 1 weights with one lag.
      {"largest hidden units 2^31-1", controlWith(12, "1 2147483647"), baseData, exitStop,
       prompts + "  Program stop. Too many weights!\n     Reduce the number of inputs or hiddens.\n"
                 "  Total weights:  6442450942 Max weights:         441\n"},
      {"data-file name holding a NUL byte", controlWith(4, std::string("da\0ta.dat", 9)), baseData, exitFileError,
       prompts + "  File error: cannot open input file da?ta.dat: Invalid argument\n"},
  };
  for (const Stop& c : cases) expectStop(c);
}

TEST(BadInput, ControlFileCutAfterEveryLine) {
  const std::vector<std::string> lines = controlLines(baseSpec());
  for (int k = 1; k < 32; ++k) {
    const std::vector<std::string> first(lines.begin(), lines.begin() + k);
    expectStop({"cut after line " + std::to_string(k), joinLines(first), baseData, exitFileError,
                (k >= 10 ? prompts : titlePrompt) + "  End-of-file error in file run.ctl after line " +
                    std::to_string(k) + "\n"});
  }
}

TEST(BadInput, DataFileStopsBeforeAnyResultFile) {
  const std::string control = controlText(baseSpec());
  // It begins with a digit so that the item starts like a number and fails at the second
  // character; the message must quote the first 40 of its 10 000 characters.
  const std::string word = "1" + std::string(9999, 'x');
  // A carriage return within a line does not separate items: in "1 1 0\r2 2 1" the third item is
  // the 0, the carriage return and the 2, shown as "0?2". Two commas enclose an empty item, which
  // is refused and not skipped. The first number of a row is held to the 4-byte range, so 1e39 is
  // too large there, while the cases for targets and lagged inputs need 1e400 to go out of range.
  const Stop cases[] = {
      {"binary garbage", control, garbageLines(10), exitFileError,
       prompts + "  Input error in file data.dat, line 1: \"" + garbageShown + "\" is not a number\n"},
      {"empty data file", control, "", exitStop, prompts + "  End of file encountered! Check data file.\n"},
      {"lagged input nan", control, "1 1 0\n2 2 nan\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"nan\" is not a finite number\n"},
      {"target NaN in parentheses", control, "1 1 0\n2 NaN(1) 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"NaN(1)\" is not a finite number\n"},
      {"target 1e400", control, "1 1 0\n2 2 1\n3 1e400 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 3: \"1e400\" is out of range\n"},
      {"lagged input -1e400", control, "1 1 -1e400\n2 2 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 1: \"-1e400\" is out of range\n"},
      {"first number beyond a 4-byte real", control, "1 1 0\n1e39 2 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"1e39\" is out of range\n"},
      {"target with a letter", control, "1 1 0\n2 2.5a 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"2.5a\" is not a number\n"},
      {"two commas in a row", control, "1 1 0\n2,,2 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"\" is not a number\n"},
      {"number of 10 000 characters", control, "1 1 0\n2 " + word + " 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 2: \"" + word.substr(0, 40) + "\" is not a number\n"},
      {"carriage return inside a line", control, "1 1\r0\n2 2 1\n3 3 2\n4 4 3\n", exitFileError,
       prompts + "  Input error in file data.dat, line 1: \"1?0\" is not a number\n"},
      {"line ends of a lone carriage return", control, "1 1 0\r2 2 1\r3 3 2\r4 4 3\r", exitFileError,
       prompts + "  Input error in file data.dat, line 1: \"0?2\" is not a number\n"},
  };
  for (const Stop& c : cases) expectStop(c);
}

TEST(BadInput, ExistingResultFileNameIsLeftUntouched) {
  const std::string exists = "  File error: result file report.out already exists; it is left untouched\n";
  const std::string control = controlText(baseSpec());
  // Each prepare puts something else under the report's name. The links matter most: a create that
  // followed them would overwrite other.txt or bring victim.txt into being, and the snapshots
  // would show either one.
  const struct {
    Stop stop;
    std::function<void(const ScratchDir&)> prepare;
  } cases[] = {
      {{"a file", control, baseData, exitFileError, prompts + exists},
       [](const ScratchDir& d) { d.put("report.out", "an earlier report\n"); }},
      {{"a folder", control, baseData, exitFileError, prompts + exists},
       [](const ScratchDir& d) { ASSERT_EQ(mkdir((d.path() + "/report.out").c_str(), 0755), 0); }},
      {{"a symbolic link to another file", control, baseData, exitFileError, prompts + exists},
       [](const ScratchDir& d) {
         d.put("other.txt", "somebody else's file\n");
         ASSERT_EQ(symlink("other.txt", (d.path() + "/report.out").c_str()), 0);
       }},
      {{"a symbolic link to nothing", control, baseData, exitFileError, prompts + exists},
       [](const ScratchDir& d) { ASSERT_EQ(symlink("victim.txt", (d.path() + "/report.out").c_str()), 0); }},
  };
  for (const auto& c : cases) expectStop(c.stop, c.prepare);

  // A later result file that exists: the files created before it stay, empty.
  ControlSpec s = baseSpec();
  // Both switches are on because the files are created in the order report, parameters, fitted
  // values. The planted fitted.out is therefore met third, when report.out and param.out are
  // already there.
  s.parsw = 1;
  s.fitsw = 1;
  expectStop({"fitted-values file name is a symbolic link", controlText(s), baseData, exitFileError,
              prompts + "  File error: result file fitted.out already exists; it is left untouched\n",
              {"report.out", "param.out"}},
             [](const ScratchDir& d) {
               d.put("other.txt", "somebody else's file\n");
               ASSERT_EQ(symlink("other.txt", (d.path() + "/fitted.out").c_str()), 0);
             });
}

// Runs the control and data texts in a fresh folder; the status, the console
// and the report file (empty when there is none).
struct Outcome {
  int status;
  std::string console;
  std::string report;
};
Outcome outcome(const std::string& control, const std::string& data, const std::string& report = "report.out") {
  ScratchDir dir;
  dir.put("run.ctl", control);
  dir.put("data.dat", data);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  // An absent report and an empty one both come back as an empty string, so a test that compares
  // two outcomes should first make sure that its reference run succeeded.
  return {run.status, run.out, dir.has(report) ? dir.get(report) : ""};
}

TEST(BadInput, TwoResultFilesOfTheSameNameStopBeforeAnyIsCreated) {
  // Without this check the second create would find the file the run had
  // just made and call it an existing file left untouched.
  auto with = [](const std::function<void(ControlSpec&)>& change) {
    // Every call begins with a new baseSpec, so the switches and names set for one case do not
    // reach the next.
    ControlSpec s = baseSpec();
    change(s);
    return controlText(s);
  };
  const Stop cases[] = {
      {"report and fitted-values file", with([](ControlSpec& s) {
         // The switch has to be on for the clash to count, as the names of files that will not be
         // created are not compared.
         s.fitsw = 1;
         s.fitfile = s.outfile;
       }),
       baseData, exitFileError,
       prompts + "  File error: the report file and the fitted-values file are both named report.out\n"},
      {"parameter and derivatives file", with([](ControlSpec& s) {
         s.parsw = 1;
         s.dersw = 1;
         s.parfile = "same.out";
         s.derfile = "same.out";
       }),
       baseData, exitFileError,
       prompts + "  File error: the parameter file and the derivatives file are both named same.out\n"},
      {"names that differ only in trailing blanks and tabs", with([](ControlSpec& s) {
         s.parsw = 1;
         s.fitsw = 1;
         // Blanks at the end of one name and a tab at the end of the other are both dropped before
         // the names are compared, and the message shows what is left.
         s.parfile = "same.out  ";
         s.fitfile = "same.out\t";
       }),
       baseData, exitFileError,
       prompts + "  File error: the parameter file and the fitted-values file are both named same.out\n"},
  };
  for (const Stop& c : cases) expectStop(c);

  // A file whose switch is off is not created, so its name may be any.
  ControlSpec s = baseSpec();
  // The parameter file now has the report's name but its switch stays off. The run must match the
  // plain one in console and report, not just end well.
  s.parfile = s.outfile;
  const Outcome plain = outcome(controlText(baseSpec()), baseData);
  const Outcome off = outcome(controlText(s), baseData);
  EXPECT_EQ(off.status, exitOk);
  EXPECT_EQ(off.console, plain.console);
  EXPECT_EQ(off.report, plain.report);
}

TEST(BadInput, InputThatIsNotARegularFileIsRefusedWithoutWaiting) {
  // A named pipe without a writer would hold the open for ever.
  expectStop({"data file a named pipe", controlText(baseSpec()), baseData, exitFileError,
              prompts + "  File error: cannot open input file data.dat: not a regular file\n"},
             [](const ScratchDir& d) {
               // expectStop has already written an ordinary data.dat, and mkfifo fails on a name
               // that exists, so the file must go first.
               ASSERT_EQ(std::remove((d.path() + "/data.dat").c_str()), 0);
               ASSERT_EQ(mkfifo((d.path() + "/data.dat").c_str(), 0644), 0);
             });
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/run.ctl").c_str(), 0644), 0);
  const ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitFileError);
  // The control file is refused before the title prompt is printed, so the error is all there is
  // on the console.
  EXPECT_EQ(run.out, "  File error: cannot open input file run.ctl: not a regular file\n");
  EXPECT_EQ(snapshot(dir).size(), 1u);
}

TEST(BadInput, TrailingTabsAreNotPartOfAFileName) {
  ControlSpec s = baseSpec();
  s.datafile = "data.dat\t";
  s.outfile = "report.out \t";
  const Outcome plain = outcome(controlText(baseSpec()), baseData);
  ScratchDir dir;
  dir.put("run.ctl", controlText(s));
  dir.put("data.dat", baseData);
  const ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitOk) << run.out;
  std::map<std::string, std::string> files = snapshot(dir);
  // The three are the control file, the data file and the report. With the next check this rules
  // out a second file under the name that still has its blank and tab.
  EXPECT_EQ(files.size(), 3u);
  ASSERT_EQ(files.count("report.out"), 1u);
  // The header shows the name fields as read, tabs included.
  std::string shown = plain.report;
  // The header pads a name to 25 characters: 8 for data.dat and 17 blanks. In the replacement the
  // tab takes the place of one blank, leaving 16, so the width stays the same. If the header's
  // padding changes, find no longer matches and replace throws.
  const std::string from = "data.dat                 \n";
  shown.replace(shown.find(from), from.size(), "data.dat\t                \n");
  const std::string out = "report.out               \n";
  shown.replace(shown.find(out), out.size(), "report.out \t             \n");
  EXPECT_EQ(files["report.out"], "file " + shown);
}

TEST(BadInput, SettingsThatTheProgramIgnoresAreNotedOnce) {
  // The console is a record of the run: a valid TARNO_THREADS or TARNO_ISA
  // adds nothing to it, an empty value counts as unset, anything else one
  // line before the prompts, and the run goes on as without it (the records
  // of this narrow network are the same at every level). A level above the
  // processor's is noted with the level the run is at. TARNO_QR, which once
  // chose the factorisation's kernels, is no longer read: any value changes
  // nothing.
  ScratchDir first;
  first.put("run.ctl", controlText(baseSpec()));
  first.put("data.dat", baseData);
  test::Launch one;
  one.env = {{"TARNO_THREADS", "1"}};
  // The reference has a valid thread count set, so its console holds no note. Each case below must
  // give this console with its own note, if any, in front, and the same report bytes.
  const ProcessRun reference = test::runProcess(first, test::tarnoBinary(), {"run.ctl"}, one);
  ASSERT_EQ(reference.status, exitOk);
  const std::string report = first.get("report.out");
  const std::string threads = "  TARNO_THREADS is not a whole number from 1 to 64: it is ignored.\n";
  const std::string cpu = isaName(processorLevel());
  const std::string unknown = "  TARNO_ISA is not base, v3 or v4: it is ignored, the run is at " + cpu + ".\n";
  auto lacking = [&](IsaLevel l) {
    // The expected note depends on the machine, so that the test passes on any processor. On one
    // at level v3, asking for v3 gives no note and asking for v4 gives this one. The comparison
    // needs the levels of IsaLevel to be declared in rising order.
    return l <= processorLevel() ? std::string()
                                 : "  TARNO_ISA is " + std::string(isaName(l)) +
                                       ", which this processor lacks: it is ignored, the run is at " + cpu + ".\n";
  };
  // 64 is the last thread count accepted and 65 the first refused. "V3" is refused where "v3" is
  // known, so the case of the letters counts. Text after the digits, as in "4x", makes the whole
  // value invalid.
  const struct {
    const char* variable;
    const char* value;
    std::string note;
  } cases[] = {
      {"TARNO_THREADS", "2", ""},          {"TARNO_THREADS", "64", ""},     {"TARNO_THREADS", "", ""},
      {"TARNO_THREADS", "0", threads},     {"TARNO_THREADS", "65", threads}, {"TARNO_THREADS", "-3", threads},
      {"TARNO_THREADS", "4x", threads},    {"TARNO_THREADS", "abc", threads},
      {"TARNO_THREADS", "99999999999999999999", threads},
      {"TARNO_ISA", "base", ""},           {"TARNO_ISA", "", ""},           {"TARNO_ISA", "v3", lacking(IsaLevel::v3)},
      {"TARNO_ISA", "v4", lacking(IsaLevel::v4)}, {"TARNO_ISA", "v5", unknown}, {"TARNO_ISA", "V3", unknown},
      {"TARNO_ISA", "x86-64-v3", unknown}, {"TARNO_QR", "lapack", ""},      {"TARNO_QR", "eigen", ""},
      {"TARNO_QR", "blas", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ScratchDir dir;
    dir.put("run.ctl", controlText(baseSpec()));
    dir.put("data.dat", baseData);
    test::Launch env;
    env.env = {{c.variable, c.value}};
    const ProcessRun run = test::runProcess(dir, test::tarnoBinary(), {"run.ctl"}, env);
    EXPECT_EQ(run.status, exitOk);
    EXPECT_EQ(run.out, c.note + reference.out);
    EXPECT_EQ(dir.get("report.out"), report);
  }
}

TEST(BadInput, OverlongLinesAndIgnoredTextReadAsTheWellFormedFile) {
  const Outcome plain = outcome(controlText(baseSpec()), baseData);
  // Without these two checks, a program that failed in every run could pass, since equal failures
  // and empty reports compare equal.
  ASSERT_EQ(plain.status, exitOk);
  ASSERT_NE(plain.report, "");
  const std::string wide(10000, 'w');
  ControlSpec longTitle = baseSpec();
  // The title counts up to its 80th character, so one of 10 000 must give the same run as one of
  // 80. That run needs its own reference, as the title differs from the plain one.
  longTitle.title = std::string(80, 'T');
  const Outcome title80 = outcome(controlText(longTitle), baseData);
  const std::string last = controlText(baseSpec());
  const struct {
    const char* name;
    std::string control, data;
    // A reference to plain or title80, both of which outlive the table. Extreme numbers are
    // compared with plain because they round to its values: 1 followed by a point, 9990 zeros and
    // a 1 reads as 1, and 1e-400 as 0, though 1e400 is refused elsewhere.
    const Outcome& same;
  } cases[] = {
      {"descriptive line of 10 000 characters", controlWith(1, wide), baseData, plain},
      {"title of 10 000 characters", controlWith(2, std::string(10000, 'T')), baseData, title80},
      {"value line of 10 000 characters", controlWith(8, "4" + std::string(9990, ' ') + "ignored"), baseData, plain},
      {"last line without its line end", last.substr(0, last.size() - 1), baseData, plain},
      {"data lines of 10 000 characters",  controlText(baseSpec()),
       "1 1 0 " + wide + "\n2 2 1" + std::string(10000, ' ') + "x\n3 3 2\n4 4 3 " + wide + "\n", plain},
      {"number of 10 000 digits", controlText(baseSpec()),
       "1 1." + std::string(9990, '0') + "1 0\n2 2 1\n3 3 2\n4 4 3\n", plain},
      {"lagged input that underflows to zero", controlText(baseSpec()), "1 1 1e-400\n2 2 1\n3 3 2\n4 4 3\n", plain},
      {"Windows line ends in both files", test::withCrLf(controlText(baseSpec())), test::withCrLf(baseData),
       plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = outcome(c.control, c.data);
    EXPECT_EQ(got.status, c.same.status);
    EXPECT_EQ(got.console, c.same.console);
    EXPECT_EQ(got.report, c.same.report);
  }
}

TEST(BadInput, OddValuesThatAreAcceptedRunToTheEnd) {
  // Values that no check refuses must still give a whole run: one network of
  // one hidden unit on 30 observations of the logistic map, its summary line
  // in the report and last on the console, and no file whose switch is off.
  std::vector<double> series{0.3};
  // Each value follows from the last, the first step giving 3.9 * 0.3 * 0.7 = 0.819. The series
  // ends with 32 values; 30 observations with one lag need 31, so the data file does not run out.
  for (int t = 0; t < 31; ++t) series.push_back(3.9 * series.back() * (1 - series.back()));
  const std::string data = dataText(series, 1);
  auto spec = [] {
    ControlSpec s;
    s.ntobs = 30;
    s.nlag = 1;
    s.hmin = 1;
    s.hmax = 1;
    return s;
  };
  // The tolerance is set as text, so "0" and "1e-50" reach the control file exactly as written. A
  // value too small for a 4-byte real is accepted here, unlike 1e39, which is too large and is
  // refused.
  const struct {
    const char* name;
    std::function<void(ControlSpec&)> change;
  } cases[] = {
      {"iterations -1", [](ControlSpec& s) { s.maxit = -1; }},
      {"iterations 0", [](ControlSpec& s) { s.maxit = 0; }},
      {"tries -1", [](ControlSpec& s) { s.ntry = -1; }},
      {"tries 2^31-1", [](ControlSpec& s) { s.ntry = 2147483647; }},
      {"tolerance -1", [](ControlSpec& s) { s.tol = "-1.0"; }},
      {"tolerance 0", [](ControlSpec& s) { s.tol = "0"; }},
      {"tolerance below the 4-byte range", [](ControlSpec& s) { s.tol = "1e-50"; }},
      {"seed -1", [](ControlSpec& s) { s.iseed = -1; }},
      {"seed 2^31-1", [](ControlSpec& s) { s.iseed = 2147483647; }},
      {"scaling method 7", [](ControlSpec& s) { s.iscale = 7; }},
      {"scaling method -1", [](ControlSpec& s) { s.iscale = -1; }},
      {"exponent switch 2", [](ControlSpec& s) { s.lesw = 2; }},
      {"exponent switch -1", [](ControlSpec& s) { s.lesw = -1; }},
      {"file switches -1 and 2", [](ControlSpec& s) {
         // None of these values switches a file on: the count of three files at the end of the
         // loop allows no parameter, fitted-values or derivatives file.
         s.parsw = -1;
         s.fitsw = 2;
         s.dersw = -2147483647;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlSpec s = spec();
    c.change(s);
    ScratchDir dir;
    dir.put("run.ctl", controlText(s));
    dir.put("data.dat", data);
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, exitOk) << run.out;
    const std::string report = dir.has("report.out") ? dir.get("report.out") : "";
    const size_t at = report.find("\n  Hiddens  1:");
    ASSERT_NE(at, std::string::npos) << report;
    // The text starts after the line feed found at position at and runs through the one that ends
    // the line. With at = 100 and the next line feed at 180, it starts at 101 and is 80 characters
    // long, the last being the line feed itself.
    const std::string summary = report.substr(at + 1, report.find('\n', at + 1) - at);
    // The summary begins at at + 1, so a search from at + 2 passes over it and would find a second
    // network's line.
    EXPECT_EQ(report.find("  Hiddens", at + 2), std::string::npos);
    // The sizes are unsigned: with a console shorter than the summary, the subtraction below would
    // wrap round and substr would throw.
    ASSERT_GE(run.out.size(), summary.size());
    EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary);
    EXPECT_EQ(snapshot(dir).size(), 3u) << "only the report file is created";
  }
}

TEST(BadInput, ResultFileNameOfFortyAndFortyOneCharacters) {
  const std::string name40 = "report_file_with_a_name_of_forty_chars.o";
  // The whole test hangs on this length, so it is checked before the name is used. An edit to the
  // name that changed it would move the cut at 40 characters.
  ASSERT_EQ(name40.size(), 40u);
  for (const std::string& given : {name40, name40 + "x"}) {
    SCOPED_TRACE(given);
    ControlSpec s = baseSpec();
    s.outfile = given;
    ScratchDir dir;
    dir.put("run.ctl", controlText(s));
    dir.put("data.dat", baseData);
    ProcessRun run = runTarno(dir, {"run.ctl"});
    EXPECT_EQ(run.status, exitOk);
    // The header shows the first 25 characters of the name; the file is
    // created under the first 40, and only under them.
    EXPECT_NE(run.out.find(" Output File Name: " + std::string(10, ' ') + name40.substr(0, 25) + "\n"),
              std::string::npos);
    std::map<std::string, std::string> files = snapshot(dir);
    // Three files, one of them named name40, leave no room for another under the 41-character
    // name.
    EXPECT_EQ(files.size(), 3u);
    ASSERT_EQ(files.count(name40), 1u);
    EXPECT_EQ(files[name40].substr(0, 5), "file ");
  }
  // A data-file name of 41 characters opens the file named by its first 40.
  ControlSpec s = baseSpec();
  s.datafile = name40 + "x";
  ScratchDir dir;
  dir.put("run.ctl", controlText(s));
  // The data is stored under the full 41 characters. If the program used the whole name the run
  // would succeed; the error naming the first 40 shows that the name was cut before the file was
  // opened.
  dir.put(name40 + "x", baseData);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitFileError);
  EXPECT_EQ(run.out, prompts + "  File error: cannot open input file " + name40 + ": No such file or directory\n");
  EXPECT_FALSE(dir.has("report.out"));
}

TEST(BadInput, ControlFileThatIsAFolder) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/run.ctl").c_str(), 0755), 0);
  ProcessRun run = runTarno(dir, {"run.ctl"});
  EXPECT_EQ(run.status, exitFileError);
  // No prompt comes before the message, as with a control file that is a pipe.
  EXPECT_EQ(run.out, "  File error: cannot open input file run.ctl: Is a directory\n");
  EXPECT_EQ(snapshot(dir).size(), 1u);
}

TEST(BadInput, EndlessLineIsAnInputError) {
  // A control file of one line without end: the reader refuses the line once
  // it is longer than the longest line a file may hold, whatever the memory.
  ScratchDir dir;
  // /dev/zero gives NUL bytes without end and no line feed, so it makes an endless line without a
  // file on disk. The limit of 1048576 characters, which is 2 to the 20th, ends the reading, and
  // the message shows the first 40 bytes as question marks.
  ProcessRun run = runTarno(dir, {"/dev/zero"});
  EXPECT_EQ(run.status, exitFileError);
  EXPECT_EQ(run.out, titlePrompt + "  Input error in file /dev/zero, line 1: \"" + std::string(40, '?') +
                             "\" starts a line longer than 1048576 characters\n");
  // The control file lies outside the scratch folder, so here the folder must be quite empty,
  // where the other tests find their input files.
  EXPECT_TRUE(snapshot(dir).empty());
}

}  // namespace
}  // namespace tarno
