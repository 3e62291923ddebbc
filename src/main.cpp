/*
 * Messages are set up before DriverMain runs; its result is the exit status.
 */
#include "driver.h"
#include "machine/messages.h"

int main(int argc, char** argv) {
  SetUpMessages();
  return DriverMain(argc, argv);
}
