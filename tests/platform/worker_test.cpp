// Worker: jobs run one at a time in the order they fall due; stopping either drops what
// is pending or, for a worker made to finish, runs it first.
#include "platform/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace kw::test {
namespace {

using namespace std::chrono_literals;

struct Log {
  std::mutex mu;
  std::vector<int> order;
  void Add(int i) {
    std::lock_guard lock(mu);
    order.push_back(i);
  }
};

TEST(Worker, RunsJobsByDueTimeAndStopsAsAsked) {
  struct Case {
    Worker::OnStop onStop;
    std::vector<int> want;
  };
  // Posted: 3 due in 10 s, 2 due in 50 ms, 1 now; stopped after 500 ms.
  for (const Case& c :
       {Case{Worker::OnStop::Cancel, {1, 2}}, Case{Worker::OnStop::Finish, {1, 2, 3}}}) {
    Log log;
    {
      Worker w("test", c.onStop);
      EXPECT_TRUE(w.PostAfter(10s, [&] { log.Add(3); }));
      EXPECT_TRUE(w.PostAfter(50ms, [&] { log.Add(2); }));
      EXPECT_TRUE(w.Post([&] { log.Add(1); }));
      std::this_thread::sleep_for(500ms);
      w.Stop();
      EXPECT_FALSE(w.Post([&] { log.Add(4); }));
    }
    EXPECT_EQ(log.order, c.want);
  }
}

TEST(Worker, AJobThatThrowsDoesNotStopTheNext) {
  Log log;
  {
    Worker w("test", Worker::OnStop::Finish);
    w.Post([] { throw std::runtime_error("job"); });
    w.Post([&] { log.Add(1); });
  }
  EXPECT_EQ(log.order, std::vector<int>{1});
}

}  // namespace
}  // namespace kw::test
