#pragma once
// Signals and renders belong to the loop thread. A read or write from another
// thread (a pool job that captured a signal) would corrupt subscriptions
// without a trace, so it is caught where it happens: tests and debug builds
// abort with a message naming the access; a release build answers a read with
// the value (subscribing nothing) and refuses a write, logging each kind once.

namespace tv::rx {

enum class OffLoopPolicy { Abort, Refuse };

// Abort in debug builds, Refuse in release builds, unless set.
OffLoopPolicy off_loop_policy();
void set_off_loop_policy(OffLoopPolicy p);

// True when the caller may go on: on the loop thread, or off it under Refuse
// for a read (`write` false). Aborts under Abort.
bool check_loop_read();
bool check_loop_write();

}  // namespace tv::rx
