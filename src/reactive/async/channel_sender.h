#pragma once
// A worker's base::Sender feeding a channel that a task on the loop
// receives: sends go into the channel, and the channel closes when the last
// copy of the sender is gone, so the receiving task ends once the worker has
// ended and everything it sent is drained.

#include <utility>

#include "base/sender.h"
#include "reactive/async/channel.h"
#include "reactive/async/executor.h"

namespace tv::rx {

template <class T>
base::Sender<T> channel_sender(const Channel<T>& channel) {
  return base::Sender<T>([channel](T value) { return channel.send(std::move(value)); },
                         [channel] { channel.close(); });
}

// The same for a job's sender: until its last copy is gone the job counts as
// work off the loop, so a test's virtual loop settles only once the job has
// ended (the real loop ignores the count).
template <class T>
base::Sender<T> job_sender(const Channel<T>& channel) {
  auto loop = current_loop();
  loop->begin_outside_work();
  return base::Sender<T>([channel](T value) { return channel.send(std::move(value)); },
                         [channel, loop] {
                           channel.close();
                           loop->end_outside_work();
                         });
}

}  // namespace tv::rx
