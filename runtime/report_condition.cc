#include "runtime/report_condition.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/bounded_text.h"
#include "runtime/message_catalogue.h"
#include "runtime/system_text.h"
#include "runtime/traceback.h"

namespace velk {
namespace {

FailureObserver failure_observer = nullptr;

// Who ends the process.  A lock-free atomic, since the console-event handler
// reads and claims it in the middle of whatever it interrupted.
enum class ProcessEnder { nobody, program, console_event };
std::atomic<ProcessEnder> process_ender{ProcessEnder::nobody};
static_assert(std::atomic<ProcessEnder>::is_always_lock_free);

// The report is composed in static storage, so that a report can be made
// when no memory can be had.  A message line is at most the tag, the
// severity, the number and a 392-character template filled with a channel
// number and a path of at most 256 characters; the traceback is 21 rows.
constexpr std::size_t kLineCapacity = 2048;
constexpr std::size_t kReportCapacity = 8192;
char report_buffer[kReportCapacity];

// Room for a channel's name while its failure is reported: copied out under
// the channel's lock, because the channel may be closed once the lock is
// let go.  Static, like the report, so that it needs no memory.
char failing_channel_name[4096];

// Fills the template's %d and %s placeholders from the values in order.
void fill_template(BoundedText& out, std::string_view text,
                   std::initializer_list<MessageValue> values) {
  const MessageValue* value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's')) {
      if (value != values.end()) {
        if (value->is_text) {
          out.put(value->text != nullptr ? value->text : "");
        } else {
          out.put_int(value->integer);
        }
        ++value;
      }
      ++i;
      continue;
    }
    out.put(text.substr(i, 1));
  }
}

std::size_t compose_line(CONDITION_CODE code, std::initializer_list<MessageValue> values, char* out,
                         std::size_t capacity) {
  BoundedText line(out, capacity);
  line.put(kRunTimeTag);
  line.put(": ");
  line.put(severity_word(severity_of(code)));
  line.put(" (");
  line.put_int(static_cast<long>(message_number_of(code)));
  line.put("): ");
  const std::string_view text = find_template(code);
  if (text.empty()) {
    line.put("Message not found\n");
  } else {
    fill_template(line, text, values);
  }
  return line.size();
}

void write_to_stderr(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // standard error itself is gone: nowhere left to tell
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

ObservedFailure observed(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  ObservedFailure failure;
  failure.code = code;
  if (values.size() == 2 && !values.begin()[0].is_text && values.begin()[1].is_text) {
    failure.names_channel = true;
    failure.channel = values.begin()[0].integer;
    failure.channel_name = values.begin()[1].text;
  }
  return failure;
}

// The end of the run for a severe condition; the caller has claimed it.
[[noreturn]] void severe_end(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  std::size_t n = compose_line(code, values, report_buffer, kLineCapacity);
  n += write_traceback(report_buffer + n, kReportCapacity - n);
  write_to_stderr(report_buffer, n);
  CLOSE_ALL_CHANNELS();
  ::_exit(static_cast<int>(code & 0xFFu));
}

}  // namespace

std::string compose_message_line(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  char line[kLineCapacity];
  return std::string(line, compose_line(code, values, line, sizeof line));
}

void REPORT_CONDITION(CONDITION_CODE code, std::initializer_list<MessageValue> values) {
  if (severity_of(code) == Severity::severe) {
    if (failure_observer != nullptr) failure_observer(observed(code, values));
    claim_process_end();
    severe_end(code, values);
  }
  char line[kLineCapacity];
  write_to_stderr(line, compose_line(code, values, line, sizeof line));
}

void report_severe(Message number, std::initializer_list<MessageValue> values) {
  REPORT_CONDITION(severe(number), values);
  std::abort();  // a severe condition never returns
}

void REPORT_CHANNEL_FAILURE(CONDITION_CODE code, ChannelStatement& statement, Disposal disposal) {
  // Everything taken from the channel is taken while the statement still
  // holds it: once it lets go, a console event may close it.
  Channel& channel = statement.channel();
  const int saved_error = channel.saved_error;
  channel.saved_error = 0;
  if (disposal == Disposal::discard) forget_channel(channel);
  const int number = channel.number;
  const std::size_t name_length = std::min(channel.name.size(), sizeof failing_channel_name - 1);
  channel.name.copy(failing_channel_name, name_length);
  failing_channel_name[name_length] = '\0';
  statement.end();
  report_with_system_text(code, saved_error, {number, failing_channel_name});
}

void report_with_system_text(CONDITION_CODE code, int system_error,
                             std::initializer_list<MessageValue> values) {
  if (failure_observer != nullptr) {
    ObservedFailure failure = observed(code, values);
    failure.saved_error = system_error;
    failure_observer(failure);
  }
  claim_process_end();
  if (system_error != 0) {
    char line[1100];
    write_to_stderr(line, format_system_text_line(system_error, line, sizeof line));
  }
  severe_end(code, values);
}

void set_failure_observer(FailureObserver observer) { failure_observer = observer; }

void claim_process_end() {
  ProcessEnder nobody = ProcessEnder::nobody;
  process_ender.compare_exchange_strong(nobody, ProcessEnder::program);
}

bool claim_process_end_for_console_event() {
  ProcessEnder nobody = ProcessEnder::nobody;
  return process_ender.compare_exchange_strong(nobody, ProcessEnder::console_event);
}

}  // namespace velk
