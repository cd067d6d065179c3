// Frames handed to the encoder's pipe by reference must arrive as they were
// when sent, even after the writer has let go of them.
#include "render/frame_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/process.h"
#include "base/unique_fd.h"

namespace tv::render {
namespace {

using base::UniqueFd;

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

TEST(FrameBuffer, PipedFramesSurviveTheirRelease) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  widen_pipe(write_end.get());
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 5;  // larger than the pipe, not page-sized
  std::string got;
  std::thread reader([&] { got = read_all(read_end.get()); });
  for (char fill : {'a', 'b', 'c'}) {
    FrameBuffer frame = FrameBuffer::allocate(kSize);
    ASSERT_EQ(frame.size(), kSize);
    std::fill(frame.data(), frame.data() + kSize, static_cast<std::uint8_t>(fill));
    EXPECT_FALSE(send_frame(write_end.get(), frame).has_value());
    EXPECT_FALSE(send_frame(write_end.get(), frame).has_value());  // a duplicate
    // Released here while its pages may still sit in the pipe; the next
    // allocation must not show through.
  }
  write_end.reset();
  reader.join();
  ASSERT_EQ(got.size(), 6 * kSize);
  // Each frame twice, in order, with nothing of a later one showing through.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(got.find_first_not_of("abc"[i], 2 * i * kSize),
              i == 2 ? std::string::npos : 2 * (i + 1) * kSize)
        << i;
}

TEST(FramePool, ReplacedFramesComeBackOnlyOnceThePipeMustHaveDrainedThem) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  const auto capacity = static_cast<std::uint64_t>(::fcntl(write_end.get(), F_GETPIPE_SZ));
  FramePool pool(4096, write_end.get());
  FrameBuffer first = pool.take();
  ASSERT_EQ(first.size(), 4096u);
  const std::uint8_t* first_pages = first.data();
  pool.retire(std::move(first), 4096);
  // Its pages may still sit in the pipe: a new buffer is handed out instead.
  pool.sent_up_to(4096 + capacity);
  FrameBuffer second = pool.take();
  EXPECT_NE(second.data(), first_pages);
  pool.sent_up_to(4096 + 2 * capacity);
  EXPECT_EQ(pool.take().data(), first_pages);
}

TEST(FrameBuffer, NotAPipeFallsBackToWriting) {
  char path[] = "/tmp/tv-frame-XXXXXX";
  UniqueFd file(::mkstemp(path));
  ASSERT_TRUE(file.valid());
  ::unlink(path);
  FrameBuffer frame = FrameBuffer::allocate(10);
  std::fill(frame.data(), frame.data() + 10, 'x');
  EXPECT_FALSE(send_frame(file.get(), frame).has_value());
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), 10);
}

TEST(FrameBuffer, ClosedReaderIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  UniqueFd write_end(fds[1]);
  base::ignore_broken_pipe();
  FrameBuffer frame = FrameBuffer::allocate(4096);
  EXPECT_EQ(send_frame(write_end.get(), frame), std::optional<int>(EPIPE));
}

}  // namespace
}  // namespace tv::render
