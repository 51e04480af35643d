/*
 * Wraps libedit so that one call yields one edited line, with Tab completion and saved history.
 * The constructor hangs a heap-allocated state on the libedit handle, and the key and prompt
 * callbacks get back to it through that handle. A read stores the prompt and clears the interrupt
 * flag there, runs the editor, then checks the flag that the Ctrl-C callback may have set. Lines
 * enter the history only when the caller passes them to remember.
 */
#include "tools/dorva/line_editor.h"

#include <histedit.h>

#include <cstdio>
#include <cstring>

namespace dorva::tools {

Completion complete_word(const std::string& word, const std::vector<std::string>& names) {
  Completion c;
  for (const std::string& name : names) {
    if (name.compare(0, word.size(), word) == 0) c.candidates.push_back(name);
  }
  if (c.candidates.empty()) return c;
  std::string common = c.candidates.front();
  for (const std::string& name : c.candidates) {
    std::size_t n = 0;
    while (n < common.size() && n < name.size() && common[n] == name[n]) ++n;
    common.resize(n);
  }
  // Each candidate begins with the word, so the common part is never shorter than it. For "de"
  // with "defrule" and "deffacts", common shrinks to "def" and the extension is "f"; for "def" it
  // is empty.
  c.extension = common.substr(word.size());
  // A sole match gets a space even when fully typed, so its extension is never empty and on_tab
  // inserts it instead of listing.
  if (c.candidates.size() == 1) c.extension += ' ';
  return c;
}

struct LineEditor::State {
  EditLine* el = nullptr;
  History* history = nullptr;
  std::string history_file;
  Names names;
  std::string prompt;
  bool interrupted = false;
};

namespace {

LineEditor::State* state_of(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor::State*>(data);
}

char* prompt_of(EditLine* el) { return state_of(el)->prompt.data(); }

bool word_char(char c) {
  return c != ' ' && c != '\t' && c != '(' && c != ')' && c != '"' && c != '\n';
}

unsigned char on_tab(EditLine* el, int) {
  LineEditor::State* s = state_of(el);
  const LineInfo* line = el_line(el);
  // Walks back from the cursor to a delimiter or the line's start; text after the cursor plays no
  // part.
  const char* start = line->cursor;
  while (start > line->buffer && word_char(start[-1])) --start;
  const std::string word(start, line->cursor);
  const Completion c = complete_word(word, s->names());
  if (c.candidates.empty()) return CC_ERROR;
  if (!c.extension.empty()) {
    el_insertstr(el, c.extension.c_str());
    return CC_REFRESH;
  }
  // Several names go on: show them, then the line again.
  std::fputc('\n', stdout);
  for (const std::string& name : c.candidates) std::printf("%s  ", name.c_str());
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return CC_REDISPLAY;
}

unsigned char on_interrupt(EditLine* el, int) {
  LineEditor::State* s = state_of(el);
  const LineInfo* line = el_line(el);
  // el_deletestr removes characters before the cursor, so the cursor goes to the end first;
  // otherwise text to its right would survive.
  el_cursor(el, static_cast<int>(line->lastchar - line->cursor));
  el_deletestr(el, static_cast<int>(line->lastchar - line->buffer));
  s->interrupted = true;
  std::fputs("^C\n", stdout);
  return CC_NEWLINE;
}

}  // namespace

LineEditor::LineEditor(const char* program, std::string history_file, Names names)
    : state_(new State) {
  state_->history_file = std::move(history_file);
  state_->names = std::move(names);
  state_->el = el_init(program, stdin, stdout, stderr);
  EditLine* el = state_->el;
  el_set(el, EL_CLIENTDATA, state_);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, &prompt_of);
  // Ctrl-C is a key while editing (see the header).
  el_set(el, EL_SETTY, "-d", "-isig", nullptr);
  el_set(el, EL_ADDFN, "dorva-complete", "complete a name", &on_tab);
  el_set(el, EL_BIND, "^I", "dorva-complete", nullptr);
  el_set(el, EL_ADDFN, "dorva-interrupt", "drop the line", &on_interrupt);
  el_set(el, EL_BIND, "^C", "dorva-interrupt", nullptr);
  HistEvent event;
  state_->history = history_init();
  history(state_->history, &event, H_SETSIZE, 1000);
  history(state_->history, &event, H_SETUNIQUE, 1);
  if (!state_->history_file.empty()) {
    history(state_->history, &event, H_LOAD, state_->history_file.c_str());
  }
  el_set(el, EL_HIST, history, state_->history);
}

LineEditor::~LineEditor() {
  // The editor goes first because it still refers to the history and the state.
  el_end(state_->el);
  history_end(state_->history);
  delete state_;
}

std::optional<LineEditor::Line> LineEditor::read(const std::string& prompt) {
  state_->prompt = prompt;
  state_->interrupted = false;
  int count = 0;
  const char* text = el_gets(state_->el, &count);
  // Tested before the count, since an interrupted line is emptied and could otherwise pass for end
  // of input.
  if (state_->interrupted) return Line{"", true};
  if (text == nullptr || count <= 0) return std::nullopt;
  std::string line(text, static_cast<std::size_t>(count));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return Line{line, false};
}

void LineEditor::remember(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  HistEvent event;
  history(state_->history, &event, H_ENTER, line.c_str());
  // The file is rewritten after each entry, so the destructor has nothing to save.
  if (!state_->history_file.empty()) {
    history(state_->history, &event, H_SAVE, state_->history_file.c_str());
  }
}

}  // namespace dorva::tools
