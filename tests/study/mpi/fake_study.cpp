// morvelle-study with the stand-in runner of the tests, for the MPI runs of ctest.
#include "../fake_runner.h"
#include "study/mpi/distribute.h"

int main(int argc, char** argv) {
    return study::mpi::main(argc, argv, [](const study::definition&) -> study::job_runner {
        return study_test::fake_run;
    });
}
