/*
 * Passes the command line to run_tevano, whose result becomes the exit code.
 */
#include "startup.h"

int main(int argc, char* argv[])
{
    return run_tevano(argc, argv);
}
