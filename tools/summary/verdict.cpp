// The test statistics of the largest exponent, the SIC choice, and the
// warnings about fits, each from the table that a report was read into.
#include "verdict.h"

#include <cmath>
#include <cstdio>

namespace tarno::summary {

namespace {

constexpr double nearZero = 1.0e-4;   // an error below this times max(1, |lambda_max|) is near zero
constexpr double printedRel = 1.0e-5; // relative size of a unit in the sixth printed digit

std::string num(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", x);
  return buf;
}

std::string net(int32_t h) { return "h = " + std::to_string(h) + ": "; }

const char* limitName(const std::string& stop) {
  if (stop == "maxiter") return "iteration limit";
  if (stop == "maxfcn") return "limit of residual evaluations";
  return "limit of Jacobian evaluations";
}

// The degenerate-fit warning of a network with exponents, or an empty text.
std::string degenerate(const ModelRow& row) {
  for (int32_t i = 0; i < row.nexp; ++i) {
    const Exponent& e = row.exps[i];
    if (std::isnan(e.se[0]) && std::isnan(e.se[1]) && std::isnan(e.se[2]))
      return "lambda(" + std::to_string(i + 1) +
             ") has no standard error (NA for every kernel): all its terms are equal, as when the network's "
             "derivatives are all zero; a degenerate fit, its exponents mean nothing. Try another seed or fewer "
             "hidden units.";
  }
  const RowTest t = testRow(row);
  if (t.imax == 0) return "";
  const Exponent& e = row.exps[t.imax - 1];
  for (int32_t k = 0; k < 3; ++k) {
    if (std::isnan(e.se[k]))
      return "the largest exponent lambda(" + std::to_string(t.imax) +
             ") has an NA standard error: its terms hardly vary; a degenerate fit, its exponents mean nothing. "
             "Try another seed or fewer hidden units.";
  }
  if (e.se[kernelNW] < nearZero * std::fmax(1.0, std::fabs(t.lmax)))
    return "the largest exponent lambda(" + std::to_string(t.imax) + ") = " + num(t.lmax) +
           " has a near-zero standard error " + num(e.se[kernelNW]) + " (t = " + num(t.t[kernelNW]) +
           "): its terms hardly vary, as when the network's derivatives are all nearly zero; a degenerate fit, "
           "its exponents mean nothing. Try another seed or fewer hidden units.";
  return "";
}

// "n" as a share of "of" in percent, two significant digits.
std::string percent(int32_t n, int32_t of) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2g %%", 100.0 * n / of);
  return buf;
}

}  // namespace

const char* warningCode(WarningKind k) {
  switch (k) {
    case WarningKind::LocalMinimum: return "local_minimum";
    case WarningKind::NoBetter: return "no_better";
    case WarningKind::Degenerate: return "degenerate";
    case WarningKind::NotFitted: return "not_fitted";
    case WarningKind::AtLimit: return "at_limit";
    case WarningKind::Mismatch: return "mismatch";
    case WarningKind::Cut: return "cut";
    case WarningKind::Floored: return "floored";
    case WarningKind::Flat: return "flat";
    case WarningKind::FewObservations: return "few_observations";
    case WarningKind::Interpolating: return "interpolating";
    case WarningKind::Unscaled: return "unscaled";
  }
  return "?";
}

bool notStationary(const FitDiagnostics& d) {
  return stoppedAtLimit(d.stop) && !(d.gradient <= atLimitGradient);
}

bool makesUntestable(WarningKind k) {
  return k == WarningKind::Floored || k == WarningKind::Flat || k == WarningKind::Interpolating;
}

std::string untestableReason(const std::vector<Warning>& warnings, int32_t h) {
  std::string why;
  for (const Warning& w : warnings) {
    if (w.h != h || !makesUntestable(w.kind)) continue;
    if (!why.empty()) why += " ";
    why += w.text.substr(w.text.find(": ") + 2);
  }
  return why;
}

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

RowTest noTest() {
  RowTest r;
  const double nan = std::nan("");
  r.lmax = nan;
  for (int32_t k = 0; k < 3; ++k) r.t[k] = r.pNeg[k] = r.pPos[k] = nan;
  return r;
}

RowTest exponentTest(const Exponent& e, int32_t imax) {
  RowTest r = noTest();
  r.imax = imax;
  r.lmax = e.lambda;
  for (int32_t k = 0; k < 3; ++k) {
    if (std::isnan(e.se[k])) continue;
    r.t[k] = r.lmax / e.se[k];
    r.pNeg[k] = normalCdf(r.t[k]);
    r.pPos[k] = normalCdf(-r.t[k]);
  }
  return r;
}

RowTest testRow(const ModelRow& row) {
  if (row.nexp == 0) return noTest();
  int32_t imax = 1;
  for (int32_t i = 0; i < row.nexp; ++i) {
    if (std::isnan(row.exps[i].lambda)) return noTest();
    if (row.exps[i].lambda > row.exps[imax - 1].lambda) imax = i + 1;
  }
  return exponentTest(row.exps[imax - 1], imax);
}

int32_t sicChoice(const ReportTable& table) {
  int32_t best = -1;
  for (int32_t i = 0; i < int32_t(table.rows.size()); ++i) {
    const double s = table.rows[size_t(i)].sic;
    if (std::isnan(s)) continue;
    if (best < 0 || s < table.rows[size_t(best)].sic) best = i;
  }
  return best;
}

double sicDistance(const ReportTable& table, int32_t row) {
  const int32_t best = sicChoice(table);
  if (best < 0) return std::nan("");
  return table.rows[size_t(row)].sic - table.rows[size_t(best)].sic;
}

std::vector<Warning> findWarnings(const ReportTable& table, const std::vector<FitDiagnostics>& diag) {
  std::vector<Warning> out;
  const ModelRow* base = table.hasBaseline ? &table.rows[0] : nullptr;
  const size_t first = table.hasBaseline ? 1 : 0;
  if (base != nullptr && !(base->mse >= unitScaleLow && base->mse <= unitScaleHigh)) {
    out.push_back({WarningKind::Unscaled, 0,
                   "baseline: MSE " + num(base->mse) + ", the variance of the target, is outside " +
                       num(unitScaleLow) + ".." + num(unitScaleHigh) +
                       ": the series is far from unit scale, where the logistic units of the fits saturate or stay "
                       "linear, and the exponents can come out wrong with no other warning. Standardise it "
                       "(tarno-prep --standardise) and compare."});
  }
  for (size_t r = first; r < table.rows.size(); ++r) {
    const ModelRow& row = table.rows[r];
    auto add = [&](WarningKind kind, const std::string& text) { out.push_back({kind, row.h, net(row.h) + text}); };

    // The best smaller network whose MSE is below this one's.
    const ModelRow* better = nullptr;
    for (size_t s = first; s < r; ++s) {
      const ModelRow& o = table.rows[s];
      if (o.mse < row.mse && (better == nullptr || o.mse < better->mse)) better = &o;
    }
    if (better != nullptr)
      add(WarningKind::LocalMinimum, "MSE " + num(row.mse) + " is above the " + num(better->mse) + " of the smaller network h = " +
                                         std::to_string(better->h) +
                                         ": the fit stopped in a local minimum. Try another seed (control file line 18) "
                                         "or a larger iteration limit (line 20).");

    const bool noBetter = base != nullptr && row.mse >= base->mse * (1.0 - printedRel);
    if (noBetter)
      add(WarningKind::NoBetter, "MSE " + num(row.mse) + " is not below the baseline's " + num(base->mse) +
                                     ": the network explains nothing of the series, a degenerate fit whose exponents "
                                     "mean nothing. For a series of large values scale it (tarno-prep --standardise); "
                                     "else try another seed.");
    if (!noBetter) {
      const std::string d = degenerate(row);
      if (!d.empty()) add(WarningKind::Degenerate, d);
    }

    const double perWeight = double(table.ntobs) / row.nw;
    const std::string ratio = std::to_string(table.ntobs) + " observations for " + std::to_string(row.nw) +
                              " weights (" + num(perWeight) + " per weight";
    if (perWeight < interpolatingPerWeight) {
      add(WarningKind::Interpolating, ratio + ", below 3): the network can nearly interpolate the series, whatever "
                                      "SIC says; not testable. Use fewer hidden units or lags.");
    } else if (perWeight < fewPerWeight) {
      add(WarningKind::FewObservations, ratio + ", below 10): the fit and its exponents rest on few observations; "
                                        "compare with fewer hidden units.");
    }

    if (row.nw > table.ntobs)
      add(WarningKind::NotFitted, std::to_string(row.nw) + " weights for " + std::to_string(table.ntobs) +
                                      " observations: the solver refused the fit and the starting weights stand as "
                                      "its result. Use fewer hidden units or more observations.");

    for (const FitDiagnostics& d : diag) {
      if (d.h != row.h) continue;
      if (d.nw != row.nw) {
        add(WarningKind::Mismatch, "the diagnostics file gives " + std::to_string(d.nw) + " weights (line " +
                                       std::to_string(d.line) + ") where the report's network has " +
                                       std::to_string(row.nw) + ": it belongs to another run.");
        continue;
      }
      if (d.measured) {
        const RowTest t = testRow(row);
        if (t.imax > 0 && size_t(t.imax) <= d.floored.size()) {
          const int32_t n = d.floored[size_t(t.imax - 1)];
          std::string each;
          for (size_t i = 0; i < d.floored.size(); ++i) each += (i ? ", " : "") + std::to_string(d.floored[i]);
          if (n > flooredShare * d.ntobs) {
            add(WarningKind::Floored, std::to_string(n) + " of the " + std::to_string(d.ntobs) + " terms of lambda_max (" +
                                          percent(n, d.ntobs) + ", above 1 %) are the floor -20 of a logarithm of a "
                                          "magnitude at or below 1e-10 (1e-20 with one lag; terms at the floor per exponent: " + each +
                                          "): the exponents come from the floor, not from the series; not testable. "
                                          "Try another seed or fewer hidden units.");
          }
        }
        if (d.flatObs > flatShare * d.ntobs) {
          add(WarningKind::Flat, std::to_string(d.flatObs) + " of the " + std::to_string(d.ntobs) + " observations (" +
                                     percent(d.flatObs, d.ntobs) + ") have every derivative of the fitted map at or "
                                     "below 1e-10: the network is flat there, its hidden units saturated, and its "
                                     "exponents come from that flatness, not from the series; not testable. Try "
                                     "another seed or fewer hidden units.");
        }
      }
      if (notStationary(d)) {
        add(WarningKind::AtLimit, std::string("the solver stopped at its ") + limitName(d.stop) + " (" +
                                      std::to_string(d.iterations) + " iterations, " + std::to_string(d.nfev) +
                                      " residual and " + std::to_string(d.njev) +
                                      " Jacobian evaluations) with the scaled gradient " +
                                      (std::isnan(d.gradient) ? std::string("unknown") : num(d.gradient)) +
                                      ", above 1e-4: the fit is not stationary, and its exponents may still move. "
                                      "Raise the iteration limit (control file line 20) and compare.");
      }
    }

    if (row.cut)
      add(WarningKind::Cut, "the report ends inside this network's part (the run is still going, or it was stopped): "
                            "its exponents are not shown.");
  }
  return out;
}

}  // namespace tarno::summary
