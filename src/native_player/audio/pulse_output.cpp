#include "native_player/audio/audio_output.h"

namespace tv::player {

base::Result<std::unique_ptr<AudioOutput>> open_pulse_output() {
  return base::Error("sound server output not available");
}

}  // namespace tv::player
