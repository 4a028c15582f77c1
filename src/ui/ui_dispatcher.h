#pragma once
// UiDispatcher: runs work on the user-interface thread that library threads and worker
// threads hand over (a picture presented, a progress message, a search result).
//
// Work is queued under the dispatcher's own std::mutex and the user-interface thread is
// woken through an eventfd that a QSocketNotifier watches. What crosses threads is ordered
// by that mutex alone, never by Qt's event queue, whose synchronisation happens inside Qt
// where a thread sanitizer cannot follow it.
//
// Each piece of work is posted for a receiver (UiReceiver): it runs only while its receiver
// still exists, so work that arrives after an object is gone is dropped, not run on a dead
// object. Work runs and is destroyed on the user-interface thread.
//
// Threads: Instance() is first called on the user-interface thread (the receivers call it
// when they are made); Post on any thread; everything else on the user-interface thread.
// The dispatcher lives as long as the process.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

class QSocketNotifier;

namespace kw::ui {

class UiDispatcher : public QObject {
  Q_OBJECT
 public:
  static UiDispatcher& Instance();

  int Register();
  void Unregister(int receiver);
  // Any thread: queues work for receiver and wakes the user-interface thread.
  void Post(int receiver, std::function<void()> work);

 private:
  UiDispatcher();
  void Drain();

  int wake_ = -1;  // eventfd
  QSocketNotifier* notifier_ = nullptr;
  std::mutex mu_;
  std::deque<std::pair<int, std::function<void()>>> queue_;
  // The user-interface thread's own.
  std::unordered_set<int> receivers_;
  int nextReceiver_ = 1;
};

// A receiver of posted work, owned by the object the work belongs to (as a member, so it
// goes when the object goes). Made and destroyed on the user-interface thread; Post on any.
class UiReceiver {
 public:
  UiReceiver() : id_(UiDispatcher::Instance().Register()) {}
  ~UiReceiver() { UiDispatcher::Instance().Unregister(id_); }
  UiReceiver(const UiReceiver&) = delete;
  UiReceiver& operator=(const UiReceiver&) = delete;

  void Post(std::function<void()> work) const {
    UiDispatcher::Instance().Post(id_, std::move(work));
  }
  int Id() const { return id_; }

 private:
  const int id_;
};

}  // namespace kw::ui
