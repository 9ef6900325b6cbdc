// Input records: a channel's text split at line feeds.
//
// A record is the bytes up to a line feed, without the line feed and without
// one carriage return directly before it; a carriage return anywhere else is
// an ordinary byte.  A last line without a line feed is a record all the
// same.  A record that is exactly one Ctrl-Z byte (after the carriage return
// is dropped) is the end of input, not data.
#pragma once

#include <string_view>

#include "faults/record_words.h"

namespace velk {

class ChannelStatement;

// Takes the next record of the statement's channel into the channel's record
// buffer and returns it, followed by kRecordPadding zero bytes (see
// record_words.h); the view stays valid until the next call for this
// channel.  The descriptor is read in blocks into the channel's input buffer.
//
// Failures, reported for the channel: no further record,
// Message::end_of_file; a failing system read, Message::read_error with the
// system's error saved for its text line; no memory for the input block,
// Message::no_virtual_memory; a record buffer that cannot grow, or would
// grow past its cap (runtime/channels/record_capacity.h),
// Message::record_too_long.  On the console input channel, an end of input
// or a failing read after the terminal has hung up is handed to the
// console-event handler as the closing of the console window instead.
std::string_view read_record(ChannelStatement& statement);

}  // namespace velk
