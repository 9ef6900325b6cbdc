/*
 * Writes the fixed texts VELK shows around reading the choice; it keeps no state, so the menu can
 * be repeated after each notice.
 */
#include "velk/dialogue.h"

#include "report/record_output.h"
#include "runtime/channels/channel_numbers.h"

namespace velk {

void write_banner() {
  LAID_OUT_WRITE(kConsoleOutputChannel, {TEXT(40)}, {"VELK PROGRAM"});
  LAID_OUT_WRITE(kConsoleOutputChannel, {TEXT(46)}, {"DESIGN BY: MORVATENBLIX"});
}

void write_menu() {
  FREE_WRITE(kConsoleOutputChannel);
  FREE_WRITE(kConsoleOutputChannel);
  FREE_WRITE(kConsoleOutputChannel, "   SELECT ONE OF THE BELOW ATTENUATION RELATIONSHIPS:");
  FREE_WRITE(kConsoleOutputChannel);
  FREE_WRITE(kConsoleOutputChannel, "   1 == BOORE");
  FREE_WRITE(kConsoleOutputChannel, "   2 == ZARE(1999)");
  FREE_WRITE(kConsoleOutputChannel, " **********************");
}

// Only 2 has its own text; 0 or 3 gets the other. Don't pass 1, which would be reported as not on
// the menu.
void write_choice_notice(int choice) {
  // No evaluation of the second relationship exists in this program.
  FREE_WRITE(kConsoleOutputChannel,
             choice == 2 ? "   ZARE(1999) IS NOT AVAILABLE: SELECT 1" : "   NOT ON THE MENU: SELECT 1");
}

}  // namespace velk
