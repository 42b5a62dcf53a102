/*
 * Starts grfview by passing the program's name and grfview::run to cli::runMain, whose result
 * becomes the exit code.
 */
#include "grfview_cli.h"

int main(int argc, char** argv)
{
    return cli::runMain(argc, argv, "grfview", grfview::run);
}
