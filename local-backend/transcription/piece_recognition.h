#pragma once
// A recording recognised piece by piece on several threads at once: it is
// read and cut (audio_pieces.h) on the caller's thread, and each piece is
// decoded by the first worker free, each worker with a recogniser of its
// own. The words come back in the recording's order and time, the same
// whatever the number of workers.
//
// A failed piece stops the others and fails the whole with its reason; a
// raised cancel flag stops every piece within two seconds of sound each.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "transcription/audio_pieces.h"
#include "transcription/speech_recognizer.h"

namespace localbackend {

// True once the pieces should stop (cancelled, or another piece failed).
using StopCheck = std::function<bool()>;

// One worker's recogniser.
class PieceDecoder {
 public:
  virtual ~PieceDecoder() = default;
  // The words of one piece, timed from the piece's first sample; an error
  // (the piece's reason) when it cannot be decoded. Returns early, with
  // anything, once `stopped` says so.
  virtual base::Result<std::vector<RecognisedWord>> decode(const AudioPiece& piece,
                                                           const StopCheck& stopped) = 0;
};

// Makes a worker's decoder when it takes its first piece, so that a short
// recording loads no more recognisers than it has pieces.
using DecoderFactory = std::function<base::Result<std::unique_ptr<PieceDecoder>>()>;

// The recording's next bytes of 16 kHz 16-bit mono samples; empty at its end.
using PcmSource = std::function<base::Result<std::string>()>;

struct PieceRun {
  int workers = 1;
  PieceLengths lengths;
};

struct PieceRunReport {
  std::size_t pieces = 0;
  int decoders = 0;  // made, at most the workers
};

// The words of the whole recording. Errors: the source's, the first failed
// piece's (or its decoder's), or "transcription cancelled".
base::Result<std::vector<RecognisedWord>> recognise_in_pieces(const PcmSource& source, const PieceRun& run,
                                                              const DecoderFactory& make_decoder,
                                                              const std::atomic<bool>& cancel,
                                                              PieceRunReport* report = nullptr);

// A decoder on the built-in recogniser. `give_back` receives the recogniser
// when the decoder is done with it (to keep one loaded between jobs); it may
// be empty.
std::unique_ptr<PieceDecoder> recogniser_decoder(
    std::unique_ptr<SpeechRecognizer> recognizer,
    std::function<void(std::unique_ptr<SpeechRecognizer>)> give_back = {});

}  // namespace localbackend
