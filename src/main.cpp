// Entry point of tarno: the run sequence does everything.
#include "core/run_stop.h"
#include "run/run_control.h"

int main(int argc, char** argv) {
  tarno::RUNCTL(argc, argv);
  tarno::endRun(tarno::exitOk);
}
