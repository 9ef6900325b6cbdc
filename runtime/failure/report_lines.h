// The lines of a severe failure's report: the system-text line (or a line
// of the run-time's own text in its place) and the message line.  They are
// composed in static storage, so that a report can be made when no memory
// can be had, before the end of the run is claimed, and go out right after
// the claim.  The program takes them a piece at a time, each with the
// console events held off from the take to the end of its write, so that a
// piece taken is written; a console event that comes before a take writes
// the rest itself.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "runtime/failure/condition_code.h"
#include "runtime/failure/message_line.h"

namespace velk {

// Composes the lines for `code`: the system-text line for `system_error`
// (when it is 0, a line of `own_text` in its place, or none when that is
// empty too), then the message line.  From then on the report is under way.
void compose_report_lines(CONDITION_CODE code, std::initializer_list<MessageValue> values, int system_error,
                          std::string_view own_text);

// True once the lines are composed: a console event that comes later
// writes what is left of them in place of its own line.
bool report_under_way();

// The program's write of the lines: standard error is waited for with the
// console events let in, each piece is taken and written with them held.
void write_report_lines();

// A console event's write: takes what nobody has taken yet and writes it,
// waiting at most `time_limit_ms` for standard error to take it.
void write_rest_of_report_lines(unsigned time_limit_ms);

}  // namespace velk
