#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native_player/present/paint_queue.h"

namespace tv::player {
namespace {

using Order = PaintQueue::Order;

// A picture whose one byte names it.
FrameBytes picture(std::uint8_t name) { return FrameBytes(std::vector<std::uint8_t>(4, name)); }

// Runs `script`: a digit hands that picture over following the one before,
// "r" + digit hands it over replacing what waits, "p" is a paint. Returns
// what the paints showed ("-": nothing), the final waiting flag and how many
// pictures the hand-overs said they let go unpainted.
std::string run(const std::string& script, bool* waiting_after = nullptr, std::size_t* let_go = nullptr) {
  PaintQueue q;
  std::string shown;
  std::size_t lost = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == 'p') {
      const QueuedPicture* p = q.next_to_paint();
      shown += p ? char('0' + p->bgra[0]) : '-';
    } else if (c == 'r') {
      lost += q.hand_over(picture(static_cast<std::uint8_t>(script[++i] - '0')), 1, 1, Order::replaces);
    } else {
      lost += q.hand_over(picture(static_cast<std::uint8_t>(c - '0')), 1, 1, Order::follows);
    }
  }
  if (waiting_after) *waiting_after = q.waiting();
  if (let_go) *let_go = lost;
  return shown;
}

TEST(PaintQueue, APictureInPlayWaitsForItsOwnPaintBehindTheOneBefore) {
  struct Case {
    const char* script;
    const char* shown;
    bool waiting;
    std::size_t let_go;
  };
  for (const Case& k : {
           Case{"p", "-", false, 0},           // nothing handed over yet
           Case{"1p2p", "12", false, 0},       // each painted before the next: as it comes
           Case{"12p", "1", true, 0},          // a late paint: the older first, the newer still waits
           Case{"12pp", "12", false, 0},       // ... and gets the next paint
           Case{"123ppp", "123", false, 0},    // three before a paint all wait: a main thread held
                                               // up two periods and a bit loses no picture
           Case{"1234ppp", "234", false, 1},   // four before a paint: the oldest goes unpainted
           Case{"123456pppp", "4566", false, 3},  // every picture past three waiting lets one go
           Case{"123r5pp", "55", false, 3},    // a seek's picture replaces all that waits
           Case{"123p4p", "12", true, 0},      // a paint makes room: the next picture waits too
           Case{"1pppp", "1111", false, 0},    // paints with nothing new show the picture again
           Case{"1p2r3p4p", "134", false, 1},  // play goes on after a replacing picture
           Case{"1pr2p", "12", false, 0},      // replacing a painted picture loses nothing
       }) {
    bool waiting = false;
    std::size_t let_go = 0;
    EXPECT_EQ(run(k.script, &waiting, &let_go), k.shown) << k.script;
    EXPECT_EQ(waiting, k.waiting) << k.script;
    EXPECT_EQ(let_go, k.let_go) << k.script;
  }
}

TEST(PaintQueue, PicturesLetGoGiveTheirBuffersBackAndAreNumberedAsHandedOver) {
  auto pool = std::make_shared<FrameBufferPool>();
  PaintQueue q;
  // Each hand-over past three waiting lets the oldest go, and the next
  // picture takes its buffer: four buffers for six pictures.
  for (int i = 0; i < 6; ++i) q.hand_over(FrameBytes(pool->take(64), pool), 4, 4, Order::follows);
  EXPECT_EQ(pool->made(), 4u);
  EXPECT_EQ(q.next_to_paint()->seq, 4u);
  EXPECT_EQ(q.next_to_paint()->seq, 5u);
  EXPECT_EQ(q.next_to_paint()->seq, 6u);
  EXPECT_EQ(q.handed(), 6u);
  // Painting the newest let the ones shown before go back: three free now.
  {
    FrameBytes a(pool->take(64), pool), b(pool->take(64), pool), c(pool->take(64), pool);
  }
  EXPECT_EQ(pool->made(), 4u);
}

}  // namespace
}  // namespace tv::player
