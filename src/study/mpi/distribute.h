// The study on several processes through MPI: rank 0 reads the study, hands jobs out in small
// batches to the other ranks as they finish, and writes their results in job order, so the
// file is the one of a run on one machine for any number of ranks. With one rank, rank 0
// runs the jobs itself.
//
//   morvelle-study FILE --out RESULTS [--resume] [--dry-run] [--threads N] [--quiet]
#pragma once

#include <functional>

#include "study/results.h"
#include "study/study.h"

namespace study::mpi {

// The program: MPI_Init, the run, MPI_Finalize. make_runner gives each rank its runner for
// the study. Returns the exit status (rank 0's; the others return 0).
int main(int argc, char** argv, const std::function<job_runner(const definition&)>& make_runner);

}  // namespace study::mpi
