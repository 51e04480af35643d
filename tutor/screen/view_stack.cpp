#include "tutor/screen/view_stack.h"

#include <algorithm>
#include <vector>

#include "tutor/screen/terminal.h"

namespace dorva::screen {

namespace {

// Never destroyed: views held in static objects leave the stack while the process ends.
std::vector<View*>& stack() {
  static auto* views = new std::vector<View*>;
  return *views;
}

}  // namespace

OnScreen::OnScreen(View& view) : view_(view) { stack().push_back(&view_); }

OnScreen::~OnScreen() {
  std::vector<View*>& views = stack();
  // Views leave in the reverse order they came; erase by identity all the same, so that a
  // view is never left behind on the stack after it is gone.
  views.erase(std::remove(views.begin(), views.end(), &view_), views.end());
}

void show_views() {
  for (View* v : stack()) v->show();
  update_screen();
}

void redraw_views() {
  for (View* v : stack()) v->redraw();
  update_screen();
}

void resize_views() {
  for (View* v : stack()) {
    if (!v->resize()) break;
  }
  update_screen();
}

}  // namespace dorva::screen
