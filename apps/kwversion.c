/* Loads libkwsdk.so through its public header and prints the library's version. */
#include <stdio.h>

#include "kwsdk/kwsdk.h"

int main(void) {
  printf("KwSDK %s\n", Kw_GetVersion());
  return 0;
}
