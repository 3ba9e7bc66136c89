// The command line of tarno-prep: which series to read, how to lag it, and the
// values of the control file it may write beside the data file.
#include "prep_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "number_text.h"
#include "prep_fail.h"
#include "surrogate.h"
#include "surrogate_store.h"

namespace tarno::prep {

namespace {

const char* const helpText =
    "Usage: tarno-prep --lags N [options] SERIES DATAFILE\n"
    "\n"
    "Turns a plain series into a tarno data file: observation t is one line\n"
    "'index target lag1 .. lagN', the first lag first (x(t-1), x(t-2), ...);\n"
    "the first N values only feed lags; index is the position of the target in\n"
    "the series. With --control it also writes a complete 32-line control file\n"
    "whose counts match the data file. Existing files are never overwritten.\n"
    "\n"
    "Series input:\n"
    "  SERIES               one number per line; empty lines and lines starting\n"
    "                       with '#' are skipped; CRLF line ends are accepted\n"
    "  -l, --lags N         lagged inputs per observation, 1..20 (required)\n"
    "  -c, --column C       take column C of a delimited file: a header name\n"
    "                       (implies --header) or a 1-based position\n"
    "      --header         the first line names the columns and is skipped\n"
    "      --sep S          column separator: ',' (default), ';', tab or blank\n"
    "                       (blank: any run of blanks and tabs)\n"
    "      --last N         keep only the last N values of the series (tarno\n"
    "                       takes at most 7000 observations: N = 7000 + lags)\n"
    "      --common-sample L\n"
    "                       start the data file at the observation where it would\n"
    "                       start with L lags (L >= --lags, at most 20): runs with\n"
    "                       1..L lags then share their observations and their\n"
    "                       SIC values compare; the first L values kept (after\n"
    "                       --last) only feed lags, so N values give N - L\n"
    "                       observations whatever --lags is\n"
    "\n"
    "Transforms, always applied in this order, whatever the order of the options:\n"
    "      --log            1. the natural logarithm of every value (all > 0)\n"
    "      --sqrt           1. or the square root of every value (all >= 0)\n"
    "      --diff           2. the differences x(t) - x(t-1), one value fewer;\n"
    "                       with --log these are the log returns\n"
    "      --denoise        3. nonlinear noise reduction, for measurement noise on\n"
    "                       a deterministic signal: two passes, each replacing a\n"
    "                       value by the mean middle value of the windows of\n"
    "                       min(2 L + 1, 5) values (L: --common-sample if given,\n"
    "                       else --lags) within twice the noise level, estimated\n"
    "                       from the data, of its own; refused when that level is\n"
    "                       above 20 % of the sd or the series looks linear; only\n"
    "                       lambda_max is validated (see the manual)\n"
    "      --standardise    4. (x - mean) / sd, mean and standard deviation\n"
    "                       (divisor n) of the values kept: targets and lags\n"
    "                       share one scaling, so the exponents are unchanged\n"
    "  --last N counts the values after the transforms: with --diff the last N+1\n"
    "  values read give N differences. An observation's index stays the position\n"
    "  of its target in SERIES. The control file's title ends with the transforms\n"
    "  applied, such as \" [log diff std]\" (--denoise shows as nr2).\n"
    "\n"
    "Surrogate data:\n"
    "      --surrogate SEED writes, in place of the series so prepared (after the\n"
    "                       transforms and --last, before the lags), one IAAFT\n"
    "                       surrogate of it: the same values in another order,\n"
    "                       with nearly the same periodogram; SEED 1..2147483646\n"
    "                       chooses it (the same SEED, the same surrogate on every\n"
    "                       machine). The title's echo ends with \"surrogate SEED\".\n"
    "      --surrogate-kind K iaaft (the default): the surrogate matches the\n"
    "                       periodogram of the values; gaussian: that of their\n"
    "                       normal scores (ranks), the values put back in the\n"
    "                       result's rank order, a null that holds under any\n"
    "                       monotone static transform. The echo ends with\n"
    "                       \"surrogate SEED gaussian\" for it.\n"
    "      --surrogate-store FILE reads the surrogate from FILE when it exists\n"
    "                       (checked: the same seed, kind and values), else\n"
    "                       makes it and writes FILE, created new: the runs of a\n"
    "                       study share one surrogate per series and seed\n"
    "\n"
    "Time reversal:\n"
    "      --reverse        writes the series so prepared (after the transforms\n"
    "                       and --last, before the lags) read backwards, the last\n"
    "                       value first; the index counts this reversed series.\n"
    "                       With --common-sample its targets mirror those of the\n"
    "                       series itself. The title's echo ends with \"rev\".\n"
    "\n"
    "Control file (only with --control):\n"
    "      --control FILE   also write this control file (name of 40 characters\n"
    "                       at most, like every file name in it)\n"
    "      --title TEXT     title of the run, 70 characters at most with the\n"
    "                       transforms' echo (such as \" [log diff std]\")\n"
    "      --report FILE    report file name (default: DATAFILE with .out)\n"
    "      --parameters[=FILE]   write the parameter file (default name .par)\n"
    "      --fitted[=FILE]       write the fitted-values file (default .fit)\n"
    "      --derivatives[=FILE]  write the derivatives file (default .der)\n"
    "      --hmin N         smallest number of hidden units (default 1)\n"
    "      --hmax N         largest number of hidden units (default 5);\n"
    "                       --hmin above --hmax fits no network at all\n"
    "      --exponents      estimate the Lyapunov exponents (tarno then never\n"
    "                       scales the inputs)\n"
    "      --scale M        input scaling: 0 none (default), 1 standardise,\n"
    "                       2 logistic of the standardised value, 3 2s-1\n"
    "      --seed N         random seed (default 12345; 0 takes the clock)\n"
    "      --tries N        tries line (default 50; tarno always makes 50)\n"
    "      --maxit N        iteration limit of the fit (default 10000): it bounds the\n"
    "                       iterations, the residual and the Jacobian evaluations\n"
    "      --tol X          tolerance of the fit (default 1.0E-8)\n"
    "\n"
    "  -h, --help           this text\n"
    "\n"
    "The file names are written into the control file as given: run tarno from\n"
    "the folder you ran tarno-prep in. Names longer than 25 characters work but\n"
    "show cut to 25 in the report header.\n"
    "Exit status: 0 done, 1 refused (bad option or data, too few or too many\n"
    "values), 2 a file could not be read or created (or exists already).\n";

// Reads text as a whole decimal integer within [lo, hi]; fails naming the option otherwise.
int64_t integerOption(const char* option, const char* text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* end = text + std::char_traits<char>::length(text);
  const char* start = (*text == '+') ? text + 1 : text;
  const auto r = std::from_chars(start, end, v);
  if (r.ec != std::errc() || r.ptr != end || start == end) {
    fail(exitRefused, std::string("option ") + option + ": \"" + shownText(text) + "\" is not an integer");
  }
  if (v < lo || v > hi) {
    fail(exitRefused, std::string("option ") + option + ": " + std::to_string(v) + " is out of range " +
                          std::to_string(lo) + ".." + std::to_string(hi));
  }
  return v;
}

Separator separatorOption(const char* text) {
  const std::string s(text);
  if (s == ",") return Separator::Comma;
  if (s == ";") return Separator::Semicolon;
  if (s == "tab" || s == "\t") return Separator::Tab;
  if (s == "blank" || s == " ") return Separator::Blanks;
  fail(exitRefused, "option --sep: \"" + shownText(s) + "\" is not one of ',' ';' tab blank");
}

// The tolerance as the 4-byte real the program reads: positive and finite as a float.
std::string toleranceOption(const char* text) {
  double v = 0.0;
  if (readDecimal(text, v) != NumberStatus::Ok || !(v > 0.0) ||
      v > static_cast<double>(std::numeric_limits<float>::max())) {
    fail(exitRefused, std::string("option --tol: \"") + shownText(text) + "\" is not a positive number");
  }
  return text;
}

// Identifiers of the long options without a short form. Every one from
// optTitle on sets a control-file value.
enum OptionId {
  optHeader = 256, optSep, optLast, optCommonSample, optLog, optSqrt, optDiff, optDenoise, optStandardise, optSurrogate,
  optSurrogateKind, optSurrogateStore, optReverse,
  optControl,
  optTitle, optReport, optParameters, optFitted, optDerivatives, optHmin, optHmax, optExponents, optScale,
  optSeed, optTries, optMaxit, optTol
};

}  // namespace

PrepOptions parsePrepOptions(int argc, char** argv) {
  static const option longOptions[] = {
      {"lags", required_argument, nullptr, 'l'},
      {"column", required_argument, nullptr, 'c'},
      {"header", no_argument, nullptr, optHeader},
      {"sep", required_argument, nullptr, optSep},
      {"last", required_argument, nullptr, optLast},
      {"common-sample", required_argument, nullptr, optCommonSample},
      {"log", no_argument, nullptr, optLog},
      {"sqrt", no_argument, nullptr, optSqrt},
      {"diff", no_argument, nullptr, optDiff},
      {"denoise", no_argument, nullptr, optDenoise},
      {"standardise", no_argument, nullptr, optStandardise},
      {"surrogate", required_argument, nullptr, optSurrogate},
      {"reverse", no_argument, nullptr, optReverse},
      {"surrogate-kind", required_argument, nullptr, optSurrogateKind},
      {"surrogate-store", required_argument, nullptr, optSurrogateStore},
      {"control", required_argument, nullptr, optControl},
      {"title", required_argument, nullptr, optTitle},
      {"report", required_argument, nullptr, optReport},
      {"parameters", optional_argument, nullptr, optParameters},
      {"fitted", optional_argument, nullptr, optFitted},
      {"derivatives", optional_argument, nullptr, optDerivatives},
      {"hmin", required_argument, nullptr, optHmin},
      {"hmax", required_argument, nullptr, optHmax},
      {"exponents", no_argument, nullptr, optExponents},
      {"scale", required_argument, nullptr, optScale},
      {"seed", required_argument, nullptr, optSeed},
      {"tries", required_argument, nullptr, optTries},
      {"maxit", required_argument, nullptr, optMaxit},
      {"tol", required_argument, nullptr, optTol},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0}};
  constexpr int64_t int32max = std::numeric_limits<int32_t>::max();
  constexpr int64_t int32min = std::numeric_limits<int32_t>::min();

  PrepOptions o;
  bool lagsGiven = false, kindGiven = false;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":l:c:h", longOptions, nullptr)) != -1) {
    const bool controlValue = c >= optTitle;
    switch (c) {
      case 'l': o.nlag = static_cast<int32_t>(integerOption("--lags", optarg, 1, 20)); lagsGiven = true; break;
      case 'c': o.column = optarg; break;
      case optHeader: o.header = true; break;
      case optSep: o.sep = separatorOption(optarg); break;
      case optLast: o.keepLast = integerOption("--last", optarg, 1, std::numeric_limits<int64_t>::max()); break;
      case optCommonSample:
        o.commonSample = static_cast<int32_t>(integerOption("--common-sample", optarg, 1, 20));
        break;
      case optLog: o.log = true; break;
      case optSqrt: o.sqrt = true; break;
      case optDiff: o.diff = true; break;
      case optDenoise: o.denoise = true; break;
      case optStandardise: o.standardise = true; break;
      case optSurrogate:
        o.surrogateSeed = integerOption("--surrogate", optarg, minSurrogateSeed, maxSurrogateSeed);
        break;
      case optReverse: o.reverse = true; break;
      case optSurrogateKind:
        if (!surrogateKindOf(optarg, o.surrogateKind)) {
          fail(exitRefused, std::string("--surrogate-kind: \"") + optarg + "\" is not iaaft or gaussian");
        }
        kindGiven = true;
        break;
      case optSurrogateStore: o.surrogateStore = optarg; break;
      case optControl: o.controlPath = optarg; break;
      case optTitle: o.title = optarg; break;
      case optReport: o.report = optarg; break;
      case optParameters: o.parsw = 1; if (optarg) o.parfile = optarg; break;
      case optFitted: o.fitsw = 1; if (optarg) o.fitfile = optarg; break;
      case optDerivatives: o.dersw = 1; if (optarg) o.derfile = optarg; break;
      case optHmin: o.hmin = static_cast<int32_t>(integerOption("--hmin", optarg, 0, int32max)); break;
      case optHmax: o.hmax = static_cast<int32_t>(integerOption("--hmax", optarg, 0, int32max)); break;
      case optExponents: o.lesw = 1; break;
      case optScale: o.iscale = static_cast<int32_t>(integerOption("--scale", optarg, 0, 3)); break;
      case optSeed: o.iseed = static_cast<int32_t>(integerOption("--seed", optarg, int32min, int32max)); break;
      case optTries: o.ntry = static_cast<int32_t>(integerOption("--tries", optarg, 0, int32max)); break;
      case optMaxit: o.maxit = static_cast<int32_t>(integerOption("--maxit", optarg, 1, int32max)); break;
      case optTol: o.tol = toleranceOption(optarg); break;
      case 'h': std::fputs(helpText, stdout); std::exit(0);
      case ':':
        fail(exitRefused, std::string("option ") + argv[optind - 1] + " needs a value (see --help)");
      default:
        fail(exitRefused, std::string("unknown option ") + argv[optind - 1] + " (see --help)");
    }
    if (controlValue) o.controlValueGiven = true;
  }
  if (argc - optind != 2) {
    fail(exitRefused, "expected the series file and the data file name (see --help)");
  }
  o.seriesPath = argv[optind];
  o.dataPath = argv[optind + 1];
  if (!lagsGiven) fail(exitRefused, "the number of lags is missing: give --lags N (1..20)");
  if (o.log && o.sqrt) fail(exitRefused, "--log and --sqrt exclude each other: choose one");
  if (o.commonSample > 0 && o.commonSample < o.nlag) {
    fail(exitRefused, "--common-sample " + std::to_string(o.commonSample) + " is below --lags " +
                          std::to_string(o.nlag) + ": the data file cannot start before its first " +
                          std::to_string(o.nlag) + " lags exist; give the largest --lags of the runs to compare");
  }
  if ((kindGiven || !o.surrogateStore.empty()) && o.surrogateSeed == 0) {
    fail(exitRefused, std::string(kindGiven ? "--surrogate-kind" : "--surrogate-store") +
                          " applies to a surrogate: give --surrogate SEED as well");
  }
  if (o.controlValueGiven && o.controlPath.empty()) {
    fail(exitRefused, "control-file options were given without --control FILE");
  }
  return o;
}

}  // namespace tarno::prep
