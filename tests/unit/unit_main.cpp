// The test binary's entry: the modules installed as every entry installs them.
#include <gtest/gtest.h>

#include "process_reset.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  InstallModules();
  return RUN_ALL_TESTS();
}
