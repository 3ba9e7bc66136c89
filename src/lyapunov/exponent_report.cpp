// The exponent block of the report: header, exponent records and the error
// records of the three kernels, written record by record to two destinations.
#include "lyapunov/exponent_report.h"

namespace tarno {

namespace {

// One record under layout to the file, then to the screen.
void both(RecordWriter& file, RecordWriter& screen, const Layout& layout, std::initializer_list<Item> items) {
  file.write(layout, items);
  screen.write(layout, items);
}

}  // namespace

void exponentReport(int32_t nlag, const double* lambda, const double* senw, const double* sepz, const double* seqs,
            RecordWriter& file, RecordWriter& screen) {
  static const Layout header(expHeaderLayout);
  static const Layout exponent(expValueLayout);
  static const Layout error(expErrorLayout);
  static const Layout noerror(expNoErrorLayout);

  both(file, screen, header, {});
  for (int32_t i = 0; i < nlag; ++i) {
    both(file, screen, exponent, {i + 1, lambda[i]});
    const double se[3] = {senw[i], sepz[i], seqs[i]};
    for (int32_t k = 0; k < 3; ++k) {
      const Item label(hacLabels[k], hacLabelLen);
      if (se[k] > 0.0)
        both(file, screen, error, {label, se[k]});
      else
        both(file, screen, noerror, {label, "NA"});
    }
  }
}

}  // namespace tarno
