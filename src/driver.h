#pragma once
// The process entry: options, banner, source name, load, run.
int DriverMain(int argc, char** argv);

// --write-driver: writes the shipped driver file into the current directory; the exit code.
// A file of that name with other contents is kept (exit code 1) unless `force`.
int WriteDriverFile(bool force);
