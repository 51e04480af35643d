// What is on the screen, as one stack of views, bottom first: the tutor's screen (the frame
// and the two text windows) and then every box opened over it, the newest on top.
//
// Whatever repaints the whole screen walks this stack from the bottom up, so an open box is
// always shown again over what lies beneath it: a full redraw (new colours), a terminal
// resize, and the return from a program run with the screen suspended.
//
// A view is on the stack while it is on the screen: `OnScreen` pushes it and takes it off
// again, so views leave in the reverse order they came. The stack does not own its views.
#pragma once

namespace dorva::screen {

class View {
 public:
  virtual ~View() = default;
  // Puts the view's windows back on the screen as they are (touch and stage, no update).
  virtual void show() = 0;
  // Draws the view anew after the colours changed. Boxes keep what they show.
  virtual void redraw() { show(); }
  // The terminal changed size. False while nothing can be shown (the terminal is too small);
  // the views above are then not shown either. Boxes are placed again as they would open on
  // the new size (a text-entry box keeps its place).
  virtual bool resize() {
    show();
    return true;
  }
};

// Pushes `view` for the lifetime of this object.
class OnScreen {
 public:
  explicit OnScreen(View& view);
  ~OnScreen();
  OnScreen(const OnScreen&) = delete;
  OnScreen& operator=(const OnScreen&) = delete;

 private:
  View& view_;
};

// The walks, each ending with one update of the terminal.
void show_views();
void redraw_views();
void resize_views();

}  // namespace dorva::screen
