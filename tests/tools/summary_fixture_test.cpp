// tarno-summary on reports written by hand: the warnings that each fault
// calls for, the largest exponent when the printed order is not sorted, the
// criteria alone, reports that are not finished, and reports it refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

namespace tarno::test {
namespace {

// The program under test, started by each test through runProcess. The macro has to come from the
// build; without it this file does not compile.
const std::string summary = TARNO_SUMMARY;

// A healthy exponent pair of a two-lag map.
std::vector<FixtureExponent> chaotic() {
  // Each entry is an exponent followed by its three standard errors in the order Newey-West,
  // Parzen, QS. The largest exponent stands first and has no NA or near-zero error (t = 0.4144079
  // / 0.0115729, about 35.8), so this pair by itself calls for no warning.
  return {{fixed17(0.4144079), fixed17(0.0115729), fixed17(0.0112583), fixed17(0.0111713)},
          {fixed17(-1.6180000), fixed17(0.0200000), fixed17(0.0210000), fixed17(0.0220000)}};
}

// The lines under "Warnings:" of a summary.
std::vector<std::string> warningLines(const std::string& out) {
  std::vector<std::string> lines = splitLines(out);
  std::vector<std::string> w;
  // Once the heading is seen the flag stays set, so every later line that is not empty counts as a
  // warning. This relies on the warnings being the last part of the summary.
  bool in = false;
  for (const std::string& l : lines) {
    // A summary without warnings yields the one element "none.", while a summary that lacks the
    // section altogether yields an empty list. The caller can so tell the two apart.
    if (l == "Warnings: none.") w.push_back("none.");
    // The else belongs to this test: the heading sets the flag and is not itself collected.
    // Indentation is stripped so that the expected texts can start at their first letter.
    if (l == "Warnings:") in = true;
    else if (in && !l.empty()) w.push_back(l.substr(l.find_first_not_of(' ')));
  }
  return w;
}

// One row of the table below: the parts of a report and the warnings it must draw. An empty list
// of warnings demands the explicit line "Warnings: none.".
struct WarningCase {
  const char* name;
  // Weighed against each network's weights, which for 2 lags are 1 + 4h: 5, 9 and 13 for h = 1, 2
  // and 3.
  int ntobs;
  // The text as the report prints it, blanks included, so that a case controls the printed digits
  // that are compared.
  std::string baseMse;
  // Must not be empty, and h must rise by one from entry to entry, because the report's highest h
  // is worked out from the first h and the number of entries.
  std::vector<FixtureNetwork> nets;
  std::string diagnostics;             // the diagnostics file, when the case has one
  std::vector<std::string> warnings;   // the start of each warning line, in order
};

// Writes each case's report, runs the tool on it and compares the warnings one by one. Their
// number must match too, so a warning that a case does not expect fails it just as a lacking one
// does.
TEST(SummaryWarnings, EachFaultIsNamedWithItsNetwork) {
  // Above the 0.190281 that most cases give h = 1, so the comparison with the baseline stays
  // silent where another fault is the subject.
  const std::string base = "  0.518184    ";
  // The same for every network, and below the baseline's -0.652544: the cases vary the fit and the
  // errors, not the choice by SIC.
  const std::string sic = "  -4.25000    ";
  const std::string header =
      "h,nw,iterations,residual_evaluations,jacobian_evaluations,stop,scaled_gradient,mse_start,mse_fit,seconds\n";
  // Three columns more than the header above; the tool has to take both forms. The last column
  // holds one count per exponent, separated by semicolons: "5;400" is 5 terms for lambda(1) and
  // 400 for lambda(2). The 400 draws no warning, since only the count of the largest exponent
  // matters. NA in these columns is accepted and draws none either.
  const std::string qualityHeader =
      "h,nw,iterations,residual_evaluations,jacobian_evaluations,stop,scaled_gradient,mse_start,mse_fit,seconds,"
      "ntobs,flat_obs,floored_terms\n";
  // Expected warnings go network by network in the order of h, and one network can draw several:
  // at h = 2 of the third case the comparison with the smaller network comes before the one with
  // the baseline. A missing error counts differently by place: a single NA is enough for the
  // largest exponent, while lambda(2) in the fourth case has NA for all three kernels.
  const std::vector<WarningCase> cases = {
      {"healthy run", 500, base,
       {{1, "  0.190281    ", sic, chaotic()}, {2, "  0.392026E-07", sic, chaotic()}}, "", {}},
      // The shipped Henon example's h = 3: a larger network that fits worse than a smaller one.
      {"local minimum", 500, base,
       {{1, "  0.190281    ", sic, chaotic()},
        {2, "  0.392026E-07", sic, chaotic()},
        {3, "  0.358979E-04", sic, chaotic()}},
       "",
       {"h = 3: MSE 3.59e-05 is above the 3.92e-08 of the smaller network h = 2: the fit stopped in a local minimum."}},
      // Equal to the baseline's MSE as printed, and above it.
      {"no better than the baseline", 500, base,
       {{1, "  0.518184    ", sic, chaotic()}, {2, "  0.600000    ", sic, chaotic()}},
       "",
       {"h = 1: MSE 0.518 is not below the baseline's 0.518",
        "h = 2: MSE 0.6 is above the 0.518 of the smaller network h = 1",
        "h = 2: MSE 0.6 is not below the baseline's 0.518"}},
      {"an exponent without any error", 500, base,
       {{1, "  0.190281    ", sic,
         {{fixed17(-0.3000000), fixed17(0.0100000), fixed17(0.0100000), fixed17(0.0100000)},
          {fixed17(-20.0000000), "NA", "NA", "NA"}}}},
       "",
       {"h = 1: lambda(2) has no standard error (NA for every kernel)"}},
      // Every derivative near zero: an exponent of -7.7 with an error of 0.0000012 (t about -6 million).
      {"a near-zero error", 500, base,
       {{1, "  0.190281    ", sic,
         {{fixed17(-7.7000000), fixed17(0.0000012), fixed17(0.0000013), fixed17(0.0000011)},
          {fixed17(-9.1000000), fixed17(0.0100000), fixed17(0.0100000), fixed17(0.0100000)}}}},
       "",
       {"h = 1: the largest exponent lambda(1) = -7.7 has a near-zero standard error 1.2e-06 (t = -6.42e+06)"}},
      {"an NA error of the largest exponent", 500, base,
       {{1, "  0.190281    ", sic,
         {{fixed17(0.0321567), fixed17(0.0104211), "NA", fixed17(0.0200000)},
          {fixed17(-1.6230000), fixed17(0.2500000), fixed17(0.3000000), fixed17(0.3500000)}}}},
       "",
       {"h = 1: the largest exponent lambda(1) has an NA standard error"}},
      // 3 hidden units with 2 lags take 13 weights: more than 12 observations;
      // 2 take 9, fewer than 3 observations each.
      {"more weights than observations", 12, base,
       {{2, "  0.190281    ", sic, chaotic()}, {3, "  0.100000E-01", sic, chaotic()}},
       "",
       {"h = 2: 12 observations for 9 weights (1.33 per weight, below 3): the network can nearly interpolate",
        "h = 3: 12 observations for 13 weights (0.923 per weight, below 3)",
        "h = 3: 13 weights for 12 observations: the solver refused the fit"}},
      // 5 and 9 weights for 60 observations: 12 and 6.67 per weight.
      {"few observations per weight", 60, base,
       {{1, "  0.190281    ", sic, chaotic()}, {2, "  0.392026E-07", sic, chaotic()}},
       "",
       {"h = 2: 60 observations for 9 weights (6.67 per weight, below 10): the fit and its exponents rest on few"}},
      // The facts of the exponent step: 6 of 500 terms of lambda_max (lambda(1)) at the
      // floor is above 1 %, 5 is not; 6 flat observations are, 5 are not.
      {"terms at the floor and flat observations", 500, base,
       {{1, "  0.190281    ", sic, chaotic()}, {2, "  0.392026E-07", sic, chaotic()}, {3, "  0.100000E-07", sic, chaotic()}},
       qualityHeader + "1,5,23,26,23,relfunc,3.7e-05,0.47,0.190281,0.002,500,5,5;400\n"
                       "2,9,23,26,23,relfunc,3.7e-05,0.47,3.92026e-08,0.002,500,6,6;0\n"
                       "3,13,23,26,23,relfunc,3.7e-05,0.47,1e-08,0.002,500,NA,NA\n",
       {"h = 2: 6 of the 500 terms of lambda_max (1.2 %, above 1 %) are the floor -20 of a logarithm",
        "h = 2: 6 of the 500 observations (1.2 %) have every derivative of the fitted map at or below 1e-10"}},
      {"solver limits from the diagnostics file", 500, base,
       {{1, "  0.190281    ", sic, chaotic()}, {2, "  0.392026E-07", sic, chaotic()}, {3, "  0.100000E-07", sic, chaotic()}},
       header + "1,5,23,26,23,relfunc,3.7e-05,0.47,0.190281,0.002\n2,9,100,117,100,maxiter,0.017,0.47,3.92026e-08,0.07\n"
                "3,13,80,100,80,maxfcn,0.02,0.44,1e-08,0.1\n",
       {"h = 2: the solver stopped at its iteration limit (100 iterations, 117 residual and 100 Jacobian evaluations) "
        "with the scaled gradient 0.017, above 1e-4: the fit is not stationary",
        "h = 3: the solver stopped at its limit of residual evaluations (80 iterations, 100 residual and 80 Jacobian"}},
      // At the limit with a gradient of 1e-4 and below, or of a fit that converged: stationary, nothing to say.
      {"stationary fits at the limit", 500, base,
       {{1, "  0.190281    ", sic, chaotic()}, {2, "  0.392026E-07", sic, chaotic()}, {3, "  0.100000E-07", sic, chaotic()}},
       header + "1,5,23,26,23,relfunc,0.5,0.47,0.190281,0.002\n2,9,100,117,100,maxiter,1e-4,0.47,3.92026e-08,0.07\n"
                "3,13,80,100,80,maxfcn,3e-6,0.44,1e-08,0.1\n",
       {}},
      {"a diagnostics file of another run", 500, base,
       {{1, "  0.190281    ", sic, chaotic()}},
       header + "1,7,23,26,23,relfunc,3.7e-05,0.47,0.190281,0.002\n",
       {"h = 1: the diagnostics file gives 7 weights (line 2) where the report's network has 5"}},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The last argument before the baseline's texts is the highest h of the run. For a list that
    // starts at h = 2 and holds two networks it is 2 + 2 - 1 = 3.
    dir.put("run.out", fixtureReport(c.ntobs, 2, 1, int(c.nets.size() + c.nets.front().h - 1), c.baseMse,
                                     "  -0.652544   ", c.nets));
    std::vector<std::string> args = {"run.out"};
    // Without diagnostics text the option is left out, so those cases show what the report alone
    // reveals.
    if (!c.diagnostics.empty()) {
      dir.put("run.diag", c.diagnostics);
      args.insert(args.end(), {"--diagnostics", "run.diag"});
    }
    const ProcessRun r = runProcess(dir, summary, args);
    // Warnings leave the exit status at 0. A failed ASSERT leaves the whole test function, so the
    // cases after it do not run; the trace above names the case that stopped it.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> got = warningLines(r.out);
    // This case needs its own branch: the list got holds "none." while the expected list is empty,
    // so the comparison of sizes below would fail. The second check also pins the text as a line
    // of its own.
    if (c.warnings.empty()) {
      EXPECT_EQ(got, std::vector<std::string>{"none."}) << r.out;
      EXPECT_NE(r.out.find("\nWarnings: none.\n"), std::string::npos) << r.out;
      continue;
    }
    // Has to come before the loop, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.warnings.size()) << r.out;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the line free.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.warnings[i], 0), 0u) << got[i];
  }
}

// The lines of the table after its title: the column header and the model
// rows (up to the empty line before the legend).
std::vector<std::string> tableRows(const std::string& out) {
  std::vector<std::string> lines = splitLines(out);
  std::vector<std::string> rows;
  // Skips the first two lines of the output, so element 0 is the column header, element 1 the
  // baseline and element 2 the first network. A table of n models therefore gives n + 1 elements.
  for (size_t i = 2; i < lines.size() && !lines[i].empty(); ++i) rows.push_back(lines[i]);
  return rows;
}

// One network with 3 lags has its largest exponent, 0.05, in the middle. The table, the CSV and
// the verdict must all use it together with its own errors; reading lambda(1) = -0.2 instead would
// turn the verdict around.
TEST(SummaryTable, LargestExponentIsFoundWhereverItIsPrinted) {
  ScratchDir dir;
  // lambda(2) > lambda(1), as in about one network in 90.
  dir.put("run.out", fixtureReport(500, 3, 1, 1, "  0.518184    ", "  -0.652544   ",
                                   {{1, "  0.190281    ", "  -1.50000    ",
                                     {{fixed17(-0.2000000), fixed17(0.0100000), fixed17(0.0100000), fixed17(0.0100000)},
                                      {fixed17(0.0500000), fixed17(0.0250000), fixed17(0.0200000), fixed17(0.0400000)},
                                      {fixed17(-1.0000000), fixed17(0.0100000), fixed17(0.0100000), fixed17(0.0100000)}}}}));
  const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = tableRows(r.out);
  // The column header, the baseline and the one network.
  ASSERT_EQ(rows.size(), 3u) << r.out;
  EXPECT_EQ(rows[0], "     h   nw  ntobs          MSE          SIC       dSIC   lambda_max(i)     SE(NW)     SE(PZ)     "
                     "SE(QS)      t(NW)    p(H0>=0)   p(H0<=0)");
  // t = 0.05 / 0.025 = 2; P(Z <= 2) = 0.97725, P(Z >= 2) = 0.02275.
  EXPECT_EQ(rows[2], "  *  1    6    500     0.190281         -1.5     0.0000    0.0500000(2)  0.0250000  0.0200000  "
                     "0.0400000      2.000       0.977     0.0228")
      << r.out;
  const std::vector<std::string> csv = splitLines(dir.get("run.csv"));
  ASSERT_EQ(csv.size(), 3u);
  // Cuts the row after the field lambda_max_index: the search finds "0.05,", adding 5 steps past
  // its comma, and the next comma ends the index. The t values and probabilities that follow are
  // not compared here.
  EXPECT_EQ(csv[2].substr(0, csv[2].find(",", csv[2].find("0.05,") + 5)), "1,6,500,0.190281,-1.5,0,1,0.05,2");
  // The p here is the table's last column, for H0 lambda_max <= 0. At 0.0228 it is below 0.05,
  // hence the evidence of chaos.
  EXPECT_NE(r.out.find("Verdict: SIC chooses h = 1; lambda_max = 0.0500, t = 2.00, p = 0.0228 for H0 lambda_max <= 0: "
                       "evidence of chaos at the 5% level."),
            std::string::npos)
      << r.out;
}

// Networks whose exponent lists are empty, as in a report that holds the criteria only. The table
// then drops its exponent columns, while the CSV keeps its full set of columns and fills them with
// NA.
TEST(SummaryTable, CriteriaAloneWithoutExponents) {
  ScratchDir dir;
  dir.put("run.out", fixtureReport(500, 2, 1, 2, "  0.518184    ", "  -0.652544   ",
                                   {{1, "  0.190281    ", "  -1.60000    ", {}}, {2, "  0.392026E-07", "  -17.0000    ", {}}}));
  const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // dSIC is the SIC less the smallest one, here -17: -0.652544 + 17 = 16.347456 for the baseline,
  // shown as 16.3475, and -1.6 + 17 = 15.4 for h = 1. The CSV below keeps 16.347456 unrounded.
  const std::vector<std::string> want = {
      "     h   nw  ntobs          MSE          SIC       dSIC",
      "     0    1    500     0.518184    -0.652544    16.3475",
      "     1    5    500     0.190281         -1.6    15.4000",
      "  *  2    9    500  3.92026e-08          -17     0.0000",
  };
  EXPECT_EQ(tableRows(r.out), want) << r.out;
  // Searches the whole output, so neither the legend nor the verdict may mention an exponent.
  EXPECT_EQ(r.out.find("lambda"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Verdict: SIC chooses h = 2 (the report has no exponents for it)."), std::string::npos);
  const std::vector<std::string> csv = splitLines(dir.get("run.csv"));
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0],
            "h,nw,ntobs,mse,sic,dsic,sic_choice,lambda_max,lambda_max_index,t_nw,t_pz,t_qs,p_neg_nw,p_pos_nw,"
            "p_neg_pz,p_pos_pz,p_neg_qs,p_pos_qs,mean,nexp,warnings");
  // The baseline's row alone carries the mean; no row has exponents or a warning.
  EXPECT_EQ(csv[1], "0,1,500,0.518184,-0.652544,16.347456,0,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,0.5,0,");
  // The row ends in a comma because its last field, the warnings, is empty.
  EXPECT_EQ(csv[3], "2,9,500,3.92026e-08,-17,0,1,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,NA,0,");
}

// Cuts one report at eight places, as if it were read while the run still writes it. Every cut
// must be accepted with status 0, showing the networks whose summary line is whole.
TEST(SummaryTable, UnfinishedReportsShowWhatIsThere) {
  // The header announces h = 1 to 3 but only two networks follow, so even the uncut text is an
  // unfinished report.
  const std::string full = fixtureReport(500, 2, 1, 3, "  0.518184    ", "  -0.652544   ",
                                         {{1, "  0.190281    ", "  -1.60000    ", chaotic()},
                                          {2, "  0.392026E-07", "  -17.0000    ", chaotic()}});
  struct Cut {
    const char* name;
    std::string text;
    // The baseline counts as a row, so the uncut text gives 3.
    size_t rows;       // model rows shown
    bool cutWarning;   // the report ends inside h = 2's part
  };
  // Both networks have such a block; searching from the end finds that of h = 2. The next search
  // starts there, since lambda( 2) also occurs in the block of h = 1.
  const size_t block2 = full.rfind("     Lyapunov Exponents:");
  const size_t lambda2 = full.find("        lambda( 2)", block2);
  // A last line without its line end is cut, not read as it stands.
  const size_t sic2 = full.find("SIC =   -17.0000") + std::strlen("SIC =   -17.");
  // Ends at "-0" within the baseline's SIC, so not even the baseline is whole and no row remains.
  const size_t base = full.find("  -0.652544") + std::strlen("  -0");
  // Keeps "0." and one more digit of the Parzen error of lambda(2) in the second block, a cut in
  // the middle of a number.
  const size_t error2 = full.find("0.", full.find("(Parzen)", lambda2)) + 3;
  // The warning is due only where the summary line of h = 2 is whole and its exponent block is
  // not. A cut within the summary line drops the network silently.
  const std::vector<Cut> cuts = {
      {"two of three networks", full, 3, false},
      {"inside the second block", full.substr(0, lambda2), 3, true},
      {"inside an error of the second block", full.substr(0, error2), 3, true},
      {"after the second summary line", full.substr(0, block2), 3, true},
      {"inside the second summary line's SIC", full.substr(0, sic2), 2, false},
      {"before the first network", full.substr(0, full.find("\n  Hiddens  1")), 1, false},
      {"inside the baseline's SIC", full.substr(0, base), 0, false},
      {"before the baseline", full.substr(0, full.find("  Hidden   0:")), 0, false},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.put("run.out", c.text);
    const ProcessRun r = runProcess(dir, summary, {"run.out", "--csv", "run.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("hidden units 1 to 3 (not every network is there yet)"), std::string::npos) << r.out;
    // The CSV's column nexp before the warnings: 2 for a whole block, 0 for
    // the baseline and for the network whose block is cut off (warned "cut").
    const std::vector<std::string> csv = splitLines(dir.get("run.csv"));
    ASSERT_EQ(csv.size(), c.rows + 1);
    for (size_t k = 1; k < csv.size(); ++k) {
      const size_t last = csv[k].rfind(',');
      // The field between the last two commas. For a row ending in "0.5,0," the last comma closes
      // the row, the one before it stands two places earlier, and the one character between them
      // is the "0" of nexp. This holds as long as the warnings field has no comma.
      const std::string nexp = csv[k].substr(csv[k].rfind(',', last - 1) + 1, last - csv[k].rfind(',', last - 1) - 1);
      // Row 1 is the baseline, row 2 is h = 1 and row 3 is h = 2, the only network that a cut can
      // leave partial.
      const bool cut = k == 3 && c.cutWarning;
      // The condition reads as (k == 1 || cut), since || binds tighter than the question mark.
      EXPECT_EQ(nexp, k == 1 || cut ? "0" : "2") << csv[k];
      EXPECT_EQ(csv[k].substr(last + 1), cut ? "cut" : "") << csv[k];
    }
    EXPECT_EQ(tableRows(r.out).size(), c.rows + 1) << r.out;
    const bool warned = r.out.find("h = 2: the report ends inside this network's part") != std::string::npos;
    // Compared in both directions: a cut elsewhere must not draw the warning.
    EXPECT_EQ(warned, c.cutWarning) << r.out;
    if (c.cutWarning) {
      // The cut network keeps its criteria but shows no exponent.
      const std::vector<std::string> rows = tableRows(r.out);
      // 0.4144079 is lambda(1) of chaotic(). When the cut falls within lambda(2) it is already
      // complete in the report, yet it must not be shown, because the largest exponent is not
      // known before all are read.
      EXPECT_EQ(rows.back().find("0.4144079"), std::string::npos) << rows.back();
      EXPECT_NE(rows.back().find("3.92026e-08"), std::string::npos) << rows.back();
    }
  }
}

struct BadReport {
  const char* name;
  std::string text;
  std::string message;  // what the error says after "tarno-summary: bad.out: "
};

// Each text but the first two is a good report with one thing changed. The tool must end with
// status 2, name the file and the fault, and print no part of a summary.
TEST(SummaryRefuses, ReportsThatAreNotTarnoReports) {
  // Complete, with both networks of its range, so that a refusal can come only from the change
  // made to it.
  const std::string good = fixtureReport(500, 2, 1, 2, "  0.518184    ", "  -0.652544   ",
                                         {{1, "  0.190281    ", "  -1.60000    ", chaotic()},
                                          {2, "  0.392026E-07", "  -17.0000    ", chaotic()}});
  // Works on a copy and changes the first occurrence only, so a change to "lambda( 2)" hits the
  // block of h = 1. The check catches a search text that the fixture no longer contains.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // The NUL case gives the length 12 explicitly (4 + 1 + 7 characters), since a string built from
  // the bare literal would end at the NUL. The case of 21 inputs has one blank fewer, which keeps
  // the width of the line.
  const std::vector<BadReport> bad = {
      {"an empty file", "", "not a tarno report: its header lacks the counts"},
      {"a plain text", "hello\nworld\n", "not a tarno report: its header lacks the counts"},
      {"a NUL byte", replaced("Hand-written", std::string("Hand\0written", 12)), "line 6: holds a NUL byte"},
      {"a line of 2000 characters", replaced("Hand-written", std::string(2000, 'x')), "line 6: is longer than 1024"},
      {"a stray line", replaced("     Lyapunov Exponents:", "     Lyapunov exponents:"),
       "line 22: not a record of a tarno report: \"     Lyapunov exponents:\""},
      {"a malformed MSE", replaced("0.392026E-07", "0.392026F-07"), "is not a number where the record holds one"},
      {"exponents out of order", replaced("lambda( 2)", "lambda( 3)"), "lambda(3) where lambda(2) is due"},
      {"errors out of order", replaced("HAC Std Error (Parzen)", "HAC Std Error (Newey)"),
       "the HAC Std Error (Parzen) of lambda(1) was expected here"},
      {"a network outside the range", replaced("Hiddens  2", "Hiddens  7"), "network 7 is out of the order or range"},
      // The first network's block without its lambda(2), followed by the second network.
      {"a short exponent block", good.substr(0, good.find("        lambda( 2)")) + good.substr(good.find("\n\n  Hiddens  2")),
       "the previous network's exponent block is incomplete"},
      {"too many lagged inputs", replaced("Number of Inputs:                  2", "Number of Inputs:                 21"),
       "its header gives 21 lagged inputs"},
  };
  for (const BadReport& b : bad) {
    SCOPED_TRACE(b.name);
    ScratchDir dir;
    dir.put("bad.out", b.text);
    const ProcessRun r = runProcess(dir, summary, {"bad.out"});
    EXPECT_EQ(r.status, 2);
    // Nothing may reach standard output, not even the rows of the networks read before the fault.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tarno-summary: bad.out: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

// Separates the two exit statuses: 1 for a command line that is wrong in itself, 2 for a file that
// cannot be used.
TEST(SummaryRefuses, CommandLinesAndFilesItCannotUse) {
  ScratchDir dir;
  dir.put("run.out", fixtureReport(500, 2, 1, 1, "  0.518184    ", "  -0.652544   ",
                                   {{1, "  0.190281    ", "  -1.60000    ", chaotic()}}));
  dir.put("taken.csv", "keep me\n");
  dir.put("bad.diag", "h,nw\n");
  struct Call {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // The file other.out does not exist, yet the status is 1 and not 2: the arguments are judged
  // before any report is opened.
  const std::vector<Call> calls = {
      {{}, 1, "no report given"},
      {{"run.out", "other.out"}, 1, "one report at a time"},
      {{"run.out", "--csv"}, 1, "--csv needs a file name"},
      {{"run.out", "--plot"}, 1, "unknown option --plot"},
      {{"missing.out"}, 2, "missing.out: cannot be opened: No such file or directory"},
      {{"run.out", "--csv", "taken.csv"}, 2, "taken.csv: already exists; it is left untouched"},
      {{"run.out", "--diagnostics", "bad.diag"}, 2, "bad.diag: line 1: is not the header of a tarno diagnostics file"},
      {{"run.out", "--diagnostics", "missing.diag"}, 2, "missing.diag: cannot be opened"},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.message);
    const ProcessRun r = runProcess(dir, summary, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked on the file itself after all the calls, since the message alone would not prove that
  // the content is intact.
  EXPECT_EQ(dir.get("taken.csv"), "keep me\n");
}

}  // namespace
}  // namespace tarno::test
