// The run sequence: command line, control file, capacity checks, series,
// run header, baseline and scaling, then one pass per hidden-unit count.
#pragma once

namespace tarno {

// Runs the whole program for the process arguments; returns only at a normal end.
void RUNCTL(int argc, char** argv);

}  // namespace tarno
