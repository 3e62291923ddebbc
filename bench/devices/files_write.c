/* The bytes files_write.zk writes, one fputc at a time. */
#include <stdio.h>

int main(int argc, char** argv) {
  FILE* f = fopen(argc > 1 ? argv[1] : "c.dat", "w+b");
  if (!f) return 1;
  for (int outer = 0; outer < 1000; ++outer)
    for (int i = 0; i < 1000; ++i) fputc(i & 0xFF, f);
  return fclose(f) != 0;
}
