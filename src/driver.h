#pragma once
// The process entry: options, banner, source name, load, run.
int DriverMain(int argc, char** argv);
