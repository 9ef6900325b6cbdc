// How the free-format reader ends a read that fails.  In a run the failure
// goes to the reporter at once, naming the statement's channel, and the
// channel stays open so that the end-of-run closing still closes it.
//
// A caller that judges a table rather than runs on it (the table check) sets
// a ReadRedirect for its reads: a failure is then kept there, the read
// returns through each of its frames (every one looks at read_failed() where
// it would go on), its statement ends as the read returns, and the channel
// stays open and positioned after the record the read failed in.
#pragma once

#include <string_view>

#include "runtime/channels/statement_failure.h"
#include "runtime/failure/condition_code.h"

namespace velk {

class ReadRedirect {
 public:
  ReadRedirect() = default;
  ReadRedirect(const ReadRedirect&) = delete;
  ReadRedirect& operator=(const ReadRedirect&) = delete;
  virtual ~ReadRedirect() = default;

  // Each record that the reader takes, as read_record gives it (the one
  // Ctrl-Z byte of an end of input included).
  virtual void record_taken(std::string_view record) = 0;

  bool failed() const { return failed_; }
  Message failure() const { return failure_; }
  // Forgets the failure, before the caller's next read.
  void clear() { failed_ = false; }
  // Keeps the read's first failure; later ones come of the first.
  void keep(Message number) {
    if (!failed_) failure_ = number;
    failed_ = true;
  }

 private:
  bool failed_ = false;
  Message failure_ = Message::end_of_file;
};

// The redirect in force, or nullptr (a run).  Main thread only.
extern ReadRedirect* read_redirect;

// Sets `redirect` for the reads made while it lives.
class RedirectedReads {
 public:
  explicit RedirectedReads(ReadRedirect& redirect) { read_redirect = &redirect; }
  ~RedirectedReads() { read_redirect = nullptr; }
  RedirectedReads(const RedirectedReads&) = delete;
  RedirectedReads& operator=(const RedirectedReads&) = delete;
};

inline bool read_failed() { return read_redirect != nullptr && read_redirect->failed(); }

// Keeps `number` in the redirect in force.  Out of line and cold, so that
// the paths of a read that lead to a failure stay off the way of the read
// that succeeds, as they do for the severe end, which never returns.
[[gnu::cold, gnu::noinline]] void keep_read_failure(Message number);

// Reports the severe condition `number` for the statement's channel (ending
// the statement first), which does not return; under a redirect, keeps it
// there and returns.
[[gnu::always_inline]] inline void fail_read(ChannelStatement& statement, Message number) {
  if (read_redirect != nullptr) {
    keep_read_failure(number);
    return;
  }
  fail_statement(statement, number);
}

}  // namespace velk
