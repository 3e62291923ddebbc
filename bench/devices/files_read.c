/* What files_read.zk does, one fgetc at a time: the sum of the bytes in 16 bits. */
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
  FILE* f = fopen(argc > 1 ? argv[1] : "read.dat", "r+b");
  if (!f) return 1;
  uint16_t sum = 0;
  int c;
  while ((c = fgetc(f)) != EOF) sum = (uint16_t)(sum + c);
  fclose(f);
  printf("%d\n", (int16_t)sum);
  return 0;
}
