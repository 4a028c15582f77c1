#pragma once
// The guard of the multicast tests: they run only inside a private network namespace
// whose one interface is lo (tests/remote/search_namespace.sh makes it), so that no
// search datagram leaves through a real interface. Outside it they are skipped; with
// KW_LAN_NAMESPACE set (the namespace run) a missing namespace is a failure instead.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdlib>
#include <string>

namespace kw::test {

// True when lo is the only network interface.
inline bool OnlyLoopback() {
  struct if_nameindex* list = ::if_nameindex();
  if (!list) return false;
  int count = 0;
  bool lo = false;
  for (struct if_nameindex* i = list; i->if_index != 0; ++i) {
    ++count;
    lo = lo || std::string(i->if_name) == "lo";
  }
  ::if_freenameindex(list);
  return count == 1 && lo;
}

}  // namespace kw::test

// At the start of every multicast test.
#define KW_REQUIRE_PRIVATE_NETWORK()                                                    \
  do {                                                                                  \
    if (!kw::test::OnlyLoopback()) {                                                    \
      if (std::getenv("KW_LAN_NAMESPACE"))                                              \
        FAIL() << "expected a private network namespace with lo as its only interface"; \
      GTEST_SKIP() << "multicast runs only in a private network namespace (lo alone); " \
                      "ctest runs these tests through search_namespace.sh";             \
    }                                                                                   \
  } while (0)
