/*
 * Passes the command line to DriverMain, whose result becomes the exit status.
 */
#include "driver.h"

int main(int argc, char** argv) { return DriverMain(argc, argv); }
