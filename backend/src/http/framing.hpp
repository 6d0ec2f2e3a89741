#pragma once
// The bytes of a request head checked as they arrive, before any parser reads them: where the
// head ends, and the framing that this service refuses because a proxy in front of it could
// read the same bytes as other requests (folded lines, bare CR or LF, a blank before a
// colon, a NUL).
#include <cstddef>
#include <string_view>

namespace vk::http {

// A field value without the blanks (spaces and tabs) around it.
std::string_view trim_blanks(std::string_view text);

inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

class HeadScanner {
 public:
  enum class State { Partial, Complete, Refused };

  explicit HeadScanner(std::size_t max_head = kMaxHeadBytes) : max_head_(max_head) {}

  // Goes on from where the last call stopped; `bytes` is everything read for this request
  // so far, the bytes of the last call first.
  State scan(std::string_view bytes);

  State state() const { return state_; }
  // Once complete: the empty lines before the request line, and where the head ends (after
  // its closing empty line), both from the start of `bytes`.
  std::size_t skipped() const { return skipped_; }
  std::size_t end() const { return end_; }
  // Once refused: 400 or 431, and why.
  int status() const { return status_; }
  const char* reason() const { return reason_; }

 private:
  State refuse(int status, const char* reason);

  std::size_t max_head_;
  State state_ = State::Partial;
  std::size_t pos_ = 0;         // next byte to look at
  std::size_t line_start_ = 0;  // first byte of the current line
  std::size_t skipped_ = 0;
  std::size_t end_ = 0;
  bool in_head_ = false;    // the request line has begun
  bool name_done_ = false;  // the current header line's colon was seen
  int status_ = 0;
  const char* reason_ = "";
};

}  // namespace vk::http
