/* A program that uses an installed KwSDK the way an integrator's does: it logs in to the
 * device at HOST PORT as admin/admin and prints the model and channel count from the
 * device's DevInfo record (180 bytes: the model is text at byte 0, at most 12 bytes; the
 * channel count a little-endian 32-bit number at byte 160). */
#include <kwsdk/kwsdk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
    return 2;
  }
  int handle = 0;
  if (!KwNet_Init(&handle, 11, 0)) {
    fprintf(stderr, "KwNet_Init failed\n");
    return 1;
  }
  if (!KwNet_Connect(handle, "admin", "admin", argv[1], argv[1], atoi(argv[2]), 5000)) {
    fprintf(stderr, "cannot log in to %s:%s\n", argv[1], argv[2]);
    KwNet_Free(handle);
    return 1;
  }
  unsigned char info[180];
  const int ok = KwNet_Get_DevInfo(handle, info);
  KwNet_Free(handle);
  if (!ok) {
    fprintf(stderr, "KwNet_Get_DevInfo failed\n");
    return 1;
  }
  char model[13] = {0};
  memcpy(model, info, 12);
  const unsigned channels =
      info[160] | info[161] << 8 | info[162] << 16 | (unsigned)info[163] << 24;
  printf("KwSDK %s\nmodel: %s\nchannels: %u\n", Kw_GetVersion(), model, channels);
  return 0;
}
