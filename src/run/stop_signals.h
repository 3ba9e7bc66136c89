// SIGTERM and SIGINT end a run at a record boundary of a finished step: taken
// at once between steps, put off while a step's records are being written.
#pragma once

namespace tarno {

// Installs the handler of SIGTERM and SIGINT (a signal that was ignored when
// the process started stays ignored), and ignores SIGXFSZ, so that a result
// file over the size limit of the process is a write error instead of a kill,
// and SIGPIPE, so that a console pipe closed by its reader is a console that
// cannot be written, as a full device is: the run goes on to its end.
// The handler, in whatever thread it runs, writes the console record
// " Run stopped by SIGTERM: the files end after the last finished network."
// (SIGINT likewise) straight to descriptor 1 and ends the process by the
// signal's default action, so that its parent sees it killed by the signal.
void catchStopSignals();

// Between holdStopSignals and releaseStopSignals a step writes its records
// and brings every result file to the step's end: a signal arriving in
// between is kept, and releaseStopSignals ends the run with it once the
// files are there. Outside these brackets nothing is written to the files.
void holdStopSignals();
void releaseStopSignals();

}  // namespace tarno
