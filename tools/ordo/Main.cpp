#include "CommandLine.h"

int main (int argc, char* argv[])
{
    return ordo::cli::run (juce::ArgumentList (argc, argv));
}
