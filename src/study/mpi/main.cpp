// morvelle-study: a study through MPI (see distribute.h).
#include "study/mpi/distribute.h"
#include "study/runner.h"

int main(int argc, char** argv) {
    return study::mpi::main(argc, argv,
                            [](const study::definition& d) { return study::estimation_runner(d); });
}
