/*
 * Passes argc, argv and the tool's name to cli::runMain with img2grf::run.
 */
#include "img2grf_cli.h"

int main(int argc, char** argv)
{
    return cli::runMain(argc, argv, "img2grf", img2grf::run);
}
