// Opening the file a trace (the statement trace, the ops trace) writes to.
#pragma once

#include <cstdio>
#include <string>

// file ("-": standard error) opened for writing; a file that cannot be opened ends the
// process with a usage error that names the trace as `what` ("trace", "ops trace").
std::FILE* OpenTraceFile(const std::string& file, const char* what);
