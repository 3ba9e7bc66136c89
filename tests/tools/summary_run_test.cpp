// tarno-summary and the solver diagnostics on whole runs of tarno: the verdict
// against figures worked out here from the report, the CSV read back by R,
// fits held to one iteration, and runs that are byte-identical with and
// without the diagnostics file.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics_file.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

const std::string summary = TARNO_SUMMARY;
const std::string tarno = tarnoBinary();
const std::string examples = EXAMPLES_DIR;
const std::string fixtures = FIXTURES_DIR;


// A start of tarno with TARNO_DIAGNOSTICS set to name.
Launch diagnosticsIn(const std::string& name) {
  Launch launch;
  launch.env = {{"TARNO_DIAGNOSTICS", name}};
  return launch;
}

// Makes run.dat and run.ctl in dir from the shipped Henon series: 2 lags,
// exponents, hidden units 1..3, every result file, the iteration limit maxit.
void prepareHenon(const ScratchDir& dir, int maxit) {
  dir.put("henon.series", fileBytes(examples + "/henon/henon.series"));
  const ProcessRun r = runProcess(dir, TARNO_PREP,
                            {"--lags", "2", "--control", "run.ctl", "--hmax", "3", "--exponents", "--maxit",
                             std::to_string(maxit), "--parameters", "--fitted", "--derivatives", "henon.series",
                             "run.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
}

// One model of a report, read here by the columns of its records.
struct Model {
  int h;
  double mse, sic;
  std::vector<double> lambda, senw;  // senw: NaN for NA
};

std::vector<Model> readModels(const std::string& report) {
  std::vector<Model> m;
  auto num = [](const std::string& s) { return s.find("NA") != std::string::npos ? NAN : std::stod(s); };
  for (const std::string& line : splitLines(report)) {
    if (line.rfind("     Y Mean, MSE, and SIC:", 0) == 0)
      m.push_back({0, std::stod(line.substr(45, 14)), std::stod(line.substr(61, 14)), {}, {}});
    if (line.rfind("  Hiddens", 0) == 0)
      m.push_back({std::stoi(line.substr(9, 3)), std::stod(line.substr(26, 14)), std::stod(line.substr(52, 14)), {}, {}});
    if (line.rfind("        lambda(", 0) == 0) m.back().lambda.push_back(std::stod(line.substr(33, 17)));
    if (line.rfind("           HAC Std Error (Newey/West)", 0) == 0) m.back().senw.push_back(num(line.substr(45)));
  }
  return m;
}

// P(Z >= t) for a standard normal Z, by Simpson's rule over [t, t + 12] of
// the density written as phi(t) exp(-t x - x^2 / 2); the symmetry for t < 0.
double upperTail(double t) {
  if (t < 0) return 1.0 - upperTail(-t);
  const int n = 24000;
  const double h = 12.0 / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double x = i * h;
    const double g = std::exp(-t * x - x * x / 2);
    s += (i == 0 || i == n ? 1 : i % 2 ? 4 : 2) * g;
  }
  return std::exp(-t * t / 2) / std::sqrt(2 * M_PI) * s * h / 3;
}

// A number of the CSV; strtod, since the p-values of large t are subnormal.
double val(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

void expectClose(double got, double want, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), 1e-6 * std::fabs(want) + 1e-12) << what << ": " << got << " against " << want;
}

TEST(SummaryOfARun, VerdictMatchesTheFiguresOfTheReport) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  prepareHenon(dir, 100);
  ASSERT_EQ(runProcess(dir, tarno, {"run.ctl"}).status, 0);
  const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<Model> models = readModels(dir.get("run.out"));
  ASSERT_EQ(models.size(), 4u);
  size_t best = 0;
  for (size_t i = 1; i < models.size(); ++i)
    if (models[i].sic < models[best].sic) best = i;
  const auto rows = csvRows(dir.get("run.csv"));
  ASSERT_EQ(rows.size(), models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    const Model& m = models[i];
    const auto& row = rows[i];
    SCOPED_TRACE("h = " + std::to_string(m.h));
    EXPECT_EQ(row.at("h"), std::to_string(m.h));
    EXPECT_EQ(row.at("nw"), std::to_string(m.h == 0 ? 1 : m.h * 3 + m.h + 1));
    EXPECT_EQ(row.at("sic_choice"), i == best ? "1" : "0");
    expectClose(val(row.at("dsic")), m.sic - models[best].sic, "dsic");
    if (m.h == 0) {
      EXPECT_EQ(row.at("lambda_max"), "NA");
      continue;
    }
    ASSERT_EQ(m.lambda.size(), 2u);
    const size_t imax = m.lambda[1] > m.lambda[0] ? 1 : 0;
    const double t = m.lambda[imax] / m.senw[imax];
    EXPECT_EQ(val(row.at("lambda_max")), m.lambda[imax]);
    EXPECT_EQ(row.at("lambda_max_index"), std::to_string(imax + 1));
    expectClose(val(row.at("t_nw")), t, "t");
    expectClose(val(row.at("p_pos_nw")), upperTail(t), "p of H0 lambda_max <= 0");
    expectClose(val(row.at("p_neg_nw")), upperTail(-t), "p of H0 lambda_max >= 0");
  }
  // The marked row of the table is the SIC choice.
  bool marked = false;
  for (const std::string& line : splitLines(r.out)) {
    if (line.rfind("  *  ", 0) == 0) {  // a model row, not the legend
      EXPECT_EQ(std::stoi(line.substr(4, 2)), models[best].h) << line;
      marked = true;
    }
  }
  EXPECT_TRUE(marked) << r.out;
  EXPECT_NE(r.out.find("Verdict: SIC chooses h = " + std::to_string(models[best].h)), std::string::npos) << r.out;
}

bool haveR() { return std::system("command -v Rscript >/dev/null 2>&1") == 0; }

// R reads the CSV of a whole run and of the hand-written fixture report (NA
// errors, an overflowed field, a value with a three-digit exponent) as it
// stands, with numeric columns, and finds in it what the report says.
TEST(SummaryCsv, ReadByR) {
  if (!haveR()) GTEST_SKIP() << "Rscript is not installed (Debian package r-base-core)";
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  prepareHenon(dir, 100);
  ASSERT_EQ(runProcess(dir, tarno, {"run.ctl"}).status, 0);
  ASSERT_EQ(runProcess(dir, summary, {"run.out", "--csv", "run.csv"}).status, 0);
  dir.put("fixture.out", fileBytes(fixtures + "/fixture.out"));
  ASSERT_EQ(runProcess(dir, summary, {"fixture.out", "--csv", "fixture.csv"}).status, 0);
  dir.put("check.R", R"(
cols <- c("h", "nw", "ntobs", "mse", "sic", "dsic", "sic_choice", "lambda_max", "lambda_max_index",
          "t_nw", "t_pz", "t_qs", "p_neg_nw", "p_pos_nw", "p_neg_pz", "p_pos_pz", "p_neg_qs", "p_pos_qs",
          "lambda_1", "se_nw_1", "se_pz_1", "se_qs_1", "lambda_2", "se_nw_2", "se_pz_2", "se_qs_2",
          "mean", "nexp", "warnings")
d <- read.csv("run.csv")
stopifnot(identical(names(d), cols), nrow(d) == 4, identical(d$h, 0:3), identical(d$nw, c(1L, 5L, 9L, 13L)))
stopifnot(all(sapply(d[names(d) != "warnings"], is.numeric)))
stopifnot(identical(d$warnings, c("", "", "", "local_minimum")), sum(d[d$warnings == "", "h"]) == 3)
stopifnot(d$sic_choice == (d$sic == min(d$sic)), d$dsic == d$sic - min(d$sic))
n <- d[d$h > 0, ]
lam <- cbind(n$lambda_1, n$lambda_2)
i <- max.col(lam, ties.method = "first")
stopifnot(n$lambda_max == apply(lam, 1, max), n$lambda_max_index == i)
se <- cbind(n$se_nw_1, n$se_nw_2)[cbind(seq_along(i), i)]
stopifnot(abs(n$t_nw - n$lambda_max / se) <= 1e-12 * abs(n$t_nw))
stopifnot(abs(n$p_pos_nw - pnorm(n$t_nw, lower.tail = FALSE)) <= 1e-9 * n$p_pos_nw + 1e-300)
stopifnot(abs(n$p_neg_nw - pnorm(n$t_nw)) <= 1e-12)
stopifnot(abs(n$p_pos_qs - pnorm(n$t_qs, lower.tail = FALSE)) <= 1e-9 * n$p_pos_qs + 1e-300)
stopifnot(is.na(d$lambda_max[1]), is.na(d$se_nw_1[1]))
f <- read.csv("fixture.csv")
stopifnot(identical(names(f), cols), nrow(f) == 4)
stopifnot(f$mse[3] == 1e-120, f$sic[3] == -250.5, is.na(f$sic[4]), f$sic_choice == c(0, 0, 1, 0))
stopifnot(is.na(f$se_pz_1[2]), f$se_qs_1[2] == 0.02, is.na(f$se_qs_2[2]), is.na(f$lambda_2[4]))
stopifnot(is.na(f$lambda_max[4]), is.na(f$t_pz[2]), f$lambda_1[4] == 0)
stopifnot(f$mean[1] == 0.5, all(is.na(f$mean[-1])), identical(f$nexp, c(0L, 2L, 2L, 2L)))
cat("R read both files\n")
)");
  const ProcessRun r = runProcess(dir, "/bin/sh", {"-c", "Rscript --vanilla check.R"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "R read both files\n") << r.err;
}

// The diagnostics file's lines, split at the commas.
std::vector<std::vector<std::string>> diagnosticsLines(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& l : splitLines(text)) {
    std::vector<std::string> f;
    std::stringstream s(l);
    std::string x;
    while (std::getline(s, x, ',')) f.push_back(x);
    out.push_back(f);
  }
  return out;
}

TEST(Diagnostics, FitsHeldToOneIterationStopAtTheLimitAndTheSummarySaysSo) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  prepareHenon(dir, 1);
  const ProcessRun run = runProcess(dir, tarno, {"run.ctl"}, diagnosticsIn("run.diag"));
  ASSERT_EQ(run.status, 0) << run.out;
  const auto lines = diagnosticsLines(dir.get("run.diag"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(splitLines(dir.get("run.diag"))[0],
            "h,nw,iterations,residual_evaluations,jacobian_evaluations,stop,scaled_gradient,mse_start,mse_fit,seconds,"
            "ntobs,flat_obs,floored_terms");
  const int ntobs = int(dir.lines("run.dat").size());
  // The flat observations are the derivatives file's rows whose two derivatives are zero.
  const std::vector<std::string> der = splitLines(dir.get("run.der"));
  std::map<int, int> flat;
  int block = 0;
  for (const std::string& line : der) {
    if (line.find("Hiddens =") != std::string::npos) {
      block = std::stoi(line.substr(line.find("Hiddens =") + 9));
      continue;
    }
    std::istringstream in(line);
    double t, d1, d2;
    if (in >> t >> d1 >> d2) flat[block] += std::fabs(d1) <= 1e-10 && std::fabs(d2) <= 1e-10 ? 1 : 0;
  }
  const std::vector<Model> models = readModels(dir.get("run.out"));
  ASSERT_EQ(models.size(), 4u);
  for (int h = 1; h <= 3; ++h) {
    const std::vector<std::string>& f = lines[size_t(h)];
    SCOPED_TRACE("h = " + std::to_string(h));
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[0], std::to_string(h));
    EXPECT_EQ(f[1], std::to_string(4 * h + 1));
    EXPECT_LE(std::stoi(f[2]), 1);  // one iteration at most
    // One residual evaluation beyond the start and one Jacobian at most.
    EXPECT_LE(std::stoi(f[3]), 2);
    EXPECT_LE(std::stoi(f[4]), 1);
    EXPECT_TRUE(f[5] == "maxiter" || f[5] == "maxfcn" || f[5] == "maxjac") << f[5];
    const double start = std::stod(f[7]), fit = std::stod(f[8]);
    EXPECT_LE(fit, start);  // the solver returns the best point it reached
    // The fit's MSE is the report's, which shows its 4-byte rounding to six digits.
    EXPECT_LE(std::fabs(float(fit) - models[size_t(h)].mse), 5e-6 * models[size_t(h)].mse);
    EXPECT_GE(std::stod(f[9]), 0.0);
    EXPECT_EQ(f[10], std::to_string(ntobs));
    EXPECT_EQ(f[11], std::to_string(flat[h]));
    // Two counts of floored terms, one per exponent, each at most ntobs.
    const size_t semi = f[12].find(';');
    ASSERT_NE(semi, std::string::npos) << f[12];
    EXPECT_LE(std::stoi(f[12].substr(0, semi)), ntobs);
    EXPECT_LE(std::stoi(f[12].substr(semi + 1)), ntobs);
  }
  const ProcessRun r = runProcess(dir, summary, {"run.out", "--diagnostics", "run.diag"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int h = 1; h <= 3; ++h)
    EXPECT_NE(r.out.find("h = " + std::to_string(h) + ": the solver stopped at its "), std::string::npos) << r.out;
}

// A run of 2 lags and one hidden unit on 300 values of the logistic map at
// r = 3.9, at the iteration limit maxit, in a folder of its own: its
// diagnostics line split at the commas and its summary CSV's network row.
struct LimitRun {
  std::vector<std::string> diag;
  std::map<std::string, std::string> row;
};
LimitRun limitRun(int maxit) {
  ScratchDir dir;
  std::string series;
  double x = 0.3;
  char buf[32];
  for (int i = 0; i < 300; ++i, x = 3.9 * x * (1.0 - x)) {
    std::snprintf(buf, sizeof buf, "%.17g\n", x);
    series += buf;
  }
  dir.put("s.txt", series);
  LimitRun r;
  const ProcessRun prep = runProcess(dir, TARNO_PREP, {"--lags", "2", "--hmin", "1", "--hmax", "1", "--exponents",
                                                       "--maxit", std::to_string(maxit), "--control", "run.ctl",
                                                       "s.txt", "run.dat"});
  EXPECT_EQ(prep.status, 0) << prep.err;
  EXPECT_EQ(runProcess(dir, tarno, {"run.ctl"}, diagnosticsIn("run.diag")).status, 0);
  EXPECT_EQ(runProcess(dir, summary, {"run.out", "--diagnostics", "run.diag", "--csv", "run.csv"}).status, 0);
  const auto lines = diagnosticsLines(dir.get("run.diag"));
  const auto rows = csvRows(dir.get("run.csv"));
  if (lines.size() == 2 && rows.size() == 2) {
    r.diag = lines[1];
    r.row = rows[1];
  } else {
    ADD_FAILURE() << "the run at maxit " << maxit << " did not give one network";
  }
  return r;
}

TEST(Diagnostics, AtTheLimitOnlyAFitThatIsNotStationaryIsWarnedAbout) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  // The fit converged at a large limit takes E residual evaluations; held to
  // E - 1 it stops at the limit one step short, stationary: its exponent is
  // that of ten times the limit, and it is not warned about. Held to 3 it is
  // far from stationary: warned, and its exponent moves at ten times the limit.
  const LimitRun free = limitRun(100000);
  ASSERT_EQ(free.diag.size(), 13u);
  ASSERT_FALSE(tarno::summary::stoppedAtLimit(free.diag[5])) << free.diag[5];
  const int e = std::stoi(free.diag[3]);
  ASSERT_GT(e, 6);
  struct Case {
    int maxit;
    bool warned;
  };
  for (const Case c : {Case{e - 1, false}, Case{3, true}}) {
    SCOPED_TRACE("maxit " + std::to_string(c.maxit));
    const LimitRun held = limitRun(c.maxit), tenfold = limitRun(10 * c.maxit);
    ASSERT_EQ(held.diag.size(), 13u);
    EXPECT_TRUE(tarno::summary::stoppedAtLimit(held.diag[5])) << held.diag[5];
    EXPECT_EQ(std::stod(held.diag[6]) > 1e-4, c.warned) << held.diag[6];
    EXPECT_EQ(held.row.at("warnings") == "at_limit", c.warned) << held.row.at("warnings");
    const double moved = std::fabs(val(tenfold.row.at("lambda_max")) - val(held.row.at("lambda_max")));
    const double se = val(held.row.at("se_nw_" + held.row.at("lambda_max_index")));
    EXPECT_EQ(moved > 0.5 * se, c.warned) << moved << " against SE " << se;
  }
}

// Every file of the working folder, by name.
std::map<std::string, std::string> folderFiles(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files[e.path().filename().string()] = dir.get(e.path().filename().string());
  return files;
}

TEST(Diagnostics, ReportsAndConsoleAreTheSameWithAndWithoutThem) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  unsetenv("TARNO_DIAGNOSTICS");
  ScratchDir plain, empty, asked;
  for (const ScratchDir* d : {&plain, &empty, &asked}) prepareHenon(*d, 100);
  const ProcessRun a = runProcess(plain, tarno, {"run.ctl"});
  const ProcessRun b = runProcess(empty, tarno, {"run.ctl"}, diagnosticsIn(""));
  const ProcessRun c = runProcess(asked, tarno, {"run.ctl"}, diagnosticsIn("run.diag"));
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(c.out, a.out);
  std::map<std::string, std::string> files = folderFiles(plain);
  const std::vector<std::string> names = {"henon.series", "run.ctl", "run.dat", "run.der", "run.fit", "run.out", "run.par"};
  std::vector<std::string> got;
  for (const auto& [name, bytes] : files) got.push_back(name);
  EXPECT_EQ(got, names);  // no diagnostics file without the variable
  EXPECT_EQ(folderFiles(empty), files);
  std::map<std::string, std::string> withDiag = folderFiles(asked);
  ASSERT_EQ(withDiag.count("run.diag"), 1u);
  EXPECT_EQ(splitLines(withDiag["run.diag"]).size(), 4u);
  withDiag.erase("run.diag");
  EXPECT_EQ(withDiag, files);
}

TEST(Diagnostics, AnExistingFileStopsTheRunUntouched) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  prepareHenon(dir, 100);
  dir.put("run.diag", "mine\n");
  const ProcessRun r = runProcess(dir, tarno, {"run.ctl"}, diagnosticsIn("run.diag"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(" File error: result file run.diag already exists; it is left untouched"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Hidden"), std::string::npos) << r.out;  // stopped before the header and any fit
  EXPECT_EQ(dir.get("run.diag"), "mine\n");
  EXPECT_EQ(dir.get("run.out"), "");  // created with the result files before it, nothing written
}

TEST(Diagnostics, TheNameOfAResultFileStopsTheRunBeforeAnyIsCreated) {
  if (!isExecutable(tarno)) GTEST_SKIP() << "tarno is not built yet (" << tarno << ")";
  ScratchDir dir;
  prepareHenon(dir, 100);
  const ProcessRun r = runProcess(dir, tarno, {"run.ctl"}, diagnosticsIn("run.fit"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(" File error: the fitted-values file and the diagnostics file are both named run.fit"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(dir.has("run.out"));
  EXPECT_FALSE(dir.has("run.fit"));
}

}  // namespace
}  // namespace tarno::test
