// The end-of-run closing of every channel.
#pragma once

namespace velk {

// Runs its body only if a channel was opened since it last ran; visits
// channels in ascending number (-5..99 first, then the rest), skips any
// channel whose statement is in progress (the one a console event
// interrupted), closes the others.  A failing close is message 28 without
// the system-text line, and the channels after it stay open; when a
// console event ends the run it is not reported at all.  Allocates nothing,
// so it also serves a report made without memory.
void CLOSE_ALL_CHANNELS();

}  // namespace velk
