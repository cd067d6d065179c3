#pragma once
// The bounded channel between the decode and present threads (128 frames):
// the decode thread never blocks in it (it retries, so it can notice seeks
// and stop), the present thread waits with a timeout. Either side closing it
// tells the other that it is gone.

#include "base/channel.h"
#include "native_player/present/video_frame.h"

namespace tv::player {

using FrameChannel = base::Channel<VideoFrame>;

}  // namespace tv::player
