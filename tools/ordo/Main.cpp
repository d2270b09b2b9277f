#include "CommandLine.h"

#include <csignal>

int main (int argc, char* argv[])
{
    // A reader that has gone (ordo show | head -1) must come back as a
    // failed write, which ordo reports, not end the process in silence.
    std::signal (SIGPIPE, SIG_IGN);

    return ordo::cli::run (argc, argv);
}
