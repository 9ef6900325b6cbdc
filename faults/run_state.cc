#include "faults/run_state.h"

namespace velk {

RunState RUN_STATE;

}  // namespace velk
