#include "tutor/screen/input_loop.h"

#include "engine/core/utilities.h"
#include "tutor/screen/key_table.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/view_stack.h"

namespace dorva::screen {

namespace {

constexpr long kModalWithoutWindow = 2002;

bool g_quit = false;

// While nothing can be shown, nothing is done unseen: keys and presses get a beep.
bool refused_while_too_small(InputKind kind, int code) {
  if (!env().too_small) return false;
  if (kind == InputKind::kKey && code == kKeyQuit) return false;
  if (kind != InputKind::kKey && kind != InputKind::kMouse) return false;
  beep_terminal();
  return true;
}

}  // namespace

void put_back_keys(const std::vector<KeyPress>& keys) {
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    InputEvent event;
    event.kind = InputKind::kKey;
    event.code = key->raw;
    event.character = key->character;
    event.width = key->width;
    push_back_input(event);
  }
}

bool quit_requested() { return g_quit; }
void clear_quit_request() { g_quit = false; }

Ending run_modal(Modal& modal) {
  for (;;) {
    if (g_quit || !terminal_open()) return Ending::kAbandoned;
    Window* w = modal.input_window();
    // Reading through a window that is not there would return at once, forever.
    if (w == nullptr || !w->valid()) core::fatal_system_error(kModalWithoutWindow);
    const int idle = modal.idle_ms();
    const InputEvent ev = read_input(*w, idle);
    switch (ev.kind) {
      case InputKind::kQuitSignal:
        act_on_quit_signal();
      case InputKind::kHangUp:
        // Nobody is there to answer: the run ends as a quit key ends it, so that what a finished
        // problem left is still saved on the way (see quit_tutor).
        g_quit = true;
        return Ending::kAbandoned;
      case InputKind::kResize:
        resize_views();
        continue;
      case InputKind::kNone:
        if (idle >= 0 && modal.on_idle() == Next::kDone) return Ending::kDone;
        continue;
      case InputKind::kKey: {
        const KeyPress key{ev.code, translate(ev.code), ev.character, ev.width};
        if (refused_while_too_small(ev.kind, key.code)) continue;
        if (key.code == kKeyQuit && !modal.takes_raw(key.raw)) {
          g_quit = true;
          return Ending::kAbandoned;
        }
        if (modal.on_key(key) == Next::kDone) return Ending::kDone;
        continue;
      }
      case InputKind::kMouse:
        if (refused_while_too_small(ev.kind, 0)) continue;
        if (modal.on_press(ev) == Next::kDone) return Ending::kDone;
        continue;
      case InputKind::kMotion:
        if (modal.on_motion(ev) == Next::kDone) return Ending::kDone;
        continue;
    }
  }
}

}  // namespace dorva::screen
