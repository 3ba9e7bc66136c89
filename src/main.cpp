// Entry point of tarno: the run sequence does everything.
#include "run/run_control.h"
#include "core/run_stop.h"

int main(int argc, char** argv) {
  tarno::RUNCTL(argc, argv);
  tarno::endRun(tarno::exitOk);
}
