// The console dialogue: the banner and the menu of attenuation relationships.
#pragma once

namespace velk {

// Two laid-out records: "VELK PROGRAM" in TEXT(40), the designer in TEXT(46).
void write_banner();

// Seven free-format records: two empty, the title, one empty, the two
// entries and the closing rule.  No prompt follows.
void write_menu();

// The notice for a choice other than 1, before the menu is shown again.
void write_choice_notice(int choice);

}  // namespace velk
