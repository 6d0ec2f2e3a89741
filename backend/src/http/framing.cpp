#include "http/framing.hpp"

namespace vk::http {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

namespace {

// RFC 9110's token characters, the only ones a field name may hold.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

HeadScanner::State HeadScanner::refuse(int status, const char* reason) {
  status_ = status;
  reason_ = reason;
  state_ = State::Refused;
  return state_;
}

HeadScanner::State HeadScanner::scan(std::string_view bytes) {
  while (state_ == State::Partial && pos_ < bytes.size()) {
    if (pos_ >= max_head_) {
      return refuse(431, "the request head is too large");
    }
    const char c = bytes[pos_];
    if (c == '\0') {
      return refuse(400, "the request head holds a NUL byte");
    }
    if (c == '\n') {
      return refuse(400, "a line of the request head ends without CR");
    }
    if (c == '\r') {
      if (pos_ + 1 == bytes.size()) {
        return state_;  // its LF is still to come
      }
      if (bytes[pos_ + 1] != '\n') {
        return refuse(400, "a CR in the request head is not followed by LF");
      }
      const bool empty = pos_ == line_start_;
      pos_ += 2;
      if (empty && !in_head_) {
        skipped_ = pos_;  // empty lines before a request are passed over
      } else if (empty) {
        end_ = pos_;
        state_ = State::Complete;
      } else if (!name_done_) {
        return refuse(400, "a header line has no colon");
      }
      line_start_ = pos_;
      name_done_ = false;
      continue;
    }
    // The request line is left to the parser; header lines are checked up to their colon.
    if (in_head_ && !name_done_) {
      if (c == ':') {
        if (pos_ == line_start_) {
          return refuse(400, "a header line has no name");
        }
        name_done_ = true;
      } else if (pos_ == line_start_ && (c == ' ' || c == '\t')) {
        return refuse(400, "a header line is folded onto the one before");
      } else if (!is_token_char(c)) {
        return refuse(400, "a header name holds a character a name may not hold");
      }
    }
    if (!in_head_ && pos_ == line_start_) {
      in_head_ = true;  // the request line begins; its CRLF ends it below
      name_done_ = true;
    }
    ++pos_;
  }
  if (state_ == State::Partial && pos_ >= max_head_) {
    return refuse(431, "the request head is too large");
  }
  return state_;
}

}  // namespace vk::http
