// The boxes drawn over the tutor's windows: pop-up menus, the text-entry box, message boxes,
// and the colour set-up and environment menus built from them.
//
// Every box is modal: it goes on the view stack, runs on the input loop until it is answered,
// and leaves the stack again, after which everything beneath it is shown again. Menus and
// message boxes are placed again when the terminal changes size under them. When the quit
// key is pressed in a box (or was pressed before it could open) the box gives its cancel
// answer at once and does nothing else: the caller is to look at `quit_requested`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::screen {

// 1 .. items.size() for the chosen item, 0 when cancelled or when the menu does not fit.
int pop_up_menu(int row, int column, int width, std::string_view title,
                const std::vector<std::string>& items, int default_item);
// A menu whose place (and items) depend on the size of the text area: `place` is asked when it
// opens and again after every resize while it is open (the highlight stays on its item number
// where the new items have it). A menu of fixed place is placed again by the same clamps.
struct MenuRequest {
  int row = 0;
  int column = 0;
  int width = 0;
  std::string title;
  std::vector<std::string> items;
  int default_item = 1;
};
using MenuPlacer = std::function<MenuRequest(int text_lines, int text_columns)>;
int pop_up_menu(const MenuPlacer& place);
// The text typed, the default (cut to the field) for an empty entry, or the default at once
// when the box does not fit. With `help_asked`, the help key (F1, ALT-H) closes the box instead
// of being refused: `*help_asked` is set and the result is empty.
std::string text_entry(int row, int column, int max_length, std::string_view default_text,
                       std::string_view prompt, bool* help_asked = nullptr);
// justification 0 left, 1 centred, 2 right. Closed only by Escape or a mouse button.
void message_box(std::string_view text, int justification, bool beep);

// The menus behind ALT-K, ALT-S and ALT-L.
void colour_set_up();
void environment_save();
void environment_load();

}  // namespace dorva::screen
