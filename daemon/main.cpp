/*
 * Hands the arguments to TLDaemonLauncher and returns its exit status.
 */
#include "TLDaemonLauncher.h"

int main(int argc, char **argv)
{
    return TLDaemonLauncher::run(argc, argv);
}
