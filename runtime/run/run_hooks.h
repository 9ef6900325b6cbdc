// What the rooms below the run ask of it, installed at start-up before the
// console events are registered (doc/design.md, "Hooks"): the severe end
// (the failure room's), and the stop of a statement that a console event's
// closing overtook (the channels').
#pragma once

namespace velk {

void install_run_hooks();

}  // namespace velk
