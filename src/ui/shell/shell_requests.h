#pragma once
// Requests to the root component from outside its render: set here, taken by
// the root when it looks (it polls them on a short timer).

#include <atomic>

namespace tv {

// "Settings..." was chosen: the root opens the preferences.
inline std::atomic<bool> PREFERENCES_REQUESTED{false};

}  // namespace tv
