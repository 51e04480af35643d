// The router list, the "fileio" and "string" routers, the fact file bypass and exit_router.
#include "engine/text/router.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/memory_pool.h"
#include "engine/core/text_output.h"
#include "engine/core/utilities.h"

namespace dorva::io {

namespace {

Router* router_list = nullptr;

std::FILE* fact_output = nullptr;
std::FILE* fact_input = nullptr;

std::FILE* standard_out = nullptr;  // null: the process's stdout
std::FILE* standard_in = nullptr;   // null: the process's stdin

// Printed by exit_router once the terminal is the user's again (exit_router_reporting).
const char* last_words = nullptr;

std::FILE* standard_output() { return standard_out != nullptr ? standard_out : stdout; }

std::vector<void (*)(int)>& exit_preparations() {
  static std::vector<void (*)(int)> preparations;
  return preparations;
}

std::vector<void (*)(int)>& exit_hooks() {
  static std::vector<void (*)(int)> hooks;
  return hooks;
}

char* copy_text(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(core::get_mem(size));
  std::memcpy(copy, text, size);
  return copy;
}

void free_text(char* text) { core::return_mem(text, std::strlen(text) + 1); }

// The first record of a singly linked list whose name field equals `name` byte for byte.
template <typename Record>
Record* find_named(Record* head, char* Record::*name_field, const char* name) {
  for (Record* record = head; record != nullptr; record = record->next) {
    if (std::strcmp(record->*name_field, name) == 0) return record;
  }
  return nullptr;
}

void not_recognized(const char* logical_name) {
  print_router("werror", "ERROR: Logical name ");
  print_router("werror", logical_name);
  print_router("werror", " was not recognized by any routers\n");
}

// ---------------------------------------------------------------------------------------------
// The file id list

struct FileId {
  char* logical_name;  // own copy
  std::FILE* stream;
  FileId* next;
};

FileId* file_ids = nullptr;

FileId* find_entry(const char* logical_name) {
  return find_named(file_ids, &FileId::logical_name, logical_name);
}

// ---------------------------------------------------------------------------------------------
// The "fileio" router

constexpr std::string_view kOutputNames[] = {"stdout", "wdorva",   "wtrace", "wagenda",
                                             "werror", "wdisplay", "wdialog"};

bool is_output_name(std::string_view name) {
  for (std::string_view n : kOutputNames) {
    if (n == name) return true;
  }
  return false;
}

std::FILE* stream_for(const char* logical_name) {
  if (is_output_name(logical_name)) return standard_output();
  if (std::strcmp(logical_name, "stdin") == 0) return standard_in != nullptr ? standard_in : stdin;
  FileId* entry = find_entry(logical_name);
  return entry != nullptr ? entry->stream : nullptr;
}

int fileio_query(const char* logical_name) {
  if (is_output_name(logical_name) || std::strcmp(logical_name, "stdin") == 0) return 1;
  return find_entry(logical_name) != nullptr ? 1 : 0;
}

void fileio_print(const char* logical_name, const char* text) {
  if (std::FILE* stream = stream_for(logical_name)) std::fputs(text, stream);
}

int fileio_getc(const char* logical_name) {
  std::FILE* stream = stream_for(logical_name);
  return stream != nullptr ? std::getc(stream) : -1;
}

int fileio_ungetc(int ch, const char* logical_name) {
  std::FILE* stream = stream_for(logical_name);
  return stream != nullptr ? std::ungetc(ch, stream) : -1;
}

void fileio_exit(int /*code*/) { close_all_file_ids(); }

// ---------------------------------------------------------------------------------------------
// The "string" router

// Position and length are kept wider than the 16 bits they have always had, so that a text
// longer than 32767 characters reads to its end instead of wrapping; shorter texts behave alike.
struct StringSource {
  char* name;        // own copy
  const char* text;  // the caller's; alive until the source is closed
  int32_t position;
  int32_t length;
  StringSource* next;
};

StringSource* string_sources = nullptr;

StringSource* find_source(const char* name) {
  return find_named(string_sources, &StringSource::name, name);
}

int string_query(const char* logical_name) { return find_source(logical_name) != nullptr ? 1 : 0; }

int string_getc(const char* logical_name) {
  StringSource* source = find_source(logical_name);
  if (source == nullptr) core::fatal_system_error(1401);
  // Reads past the end still advance, so that one push-back per read steps back correctly.
  if (source->position >= source->length) {
    ++source->position;
    return -1;
  }
  return static_cast<unsigned char>(source->text[source->position++]);
}

int string_ungetc(int /*ch*/, const char* logical_name) {
  StringSource* source = find_source(logical_name);
  if (source == nullptr) core::fatal_system_error(1402);
  if (source->position > 0) --source->position;
  return 1;
}

// The core lies below the routers and prints and ends the program through this seam; it is
// connected before main runs, so that no message of the core takes another road.
[[maybe_unused]] const bool core_connected = [] {
  core::set_text_output(static_cast<int (*)(const char*, const char*)>(&print_router),
                        &exit_router);
  core::set_reporting_exit(&exit_router_reporting);
  return true;
}();

bool has_router(const char* name) {
  for (const Router* r = router_list; r != nullptr; r = r->next) {
    if (std::strcmp(r->name, name) == 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The router list

int append_router(const char* name, int priority, QueryFn query, PrintFn print, GetcFn getc,
                  UngetcFn ungetc, ExitFn exit) {
  auto* router = core::get_struct<Router>();
  router->name = name;
  router->priority = static_cast<int16_t>(priority);
  router->query = query;
  router->print = print;
  router->exit = exit;
  router->getc = getc;
  router->ungetc = ungetc;

  // In front of the first router of lower or equal priority: the newest of a priority first.
  Router** link = &router_list;
  while (*link != nullptr && (*link)->priority > router->priority) link = &(*link)->next;
  router->next = *link;
  *link = router;
  return 1;
}

int delete_router(const char* name) {
  for (Router** link = &router_list; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      Router* found = *link;
      *link = found->next;
      core::return_struct(found);
      return 1;
    }
  }
  return 0;
}

int query_router(const char* logical_name) {
  for (const Router* r = router_list; r != nullptr; r = r->next) {
    if (r->query != nullptr && r->query(logical_name) == 1) return 1;
  }
  return 0;
}

int print_router(const char* logical_name, const char* text) {
  if (fact_output != nullptr) {
    std::fputs(text, fact_output);
    return 0;
  }
  for (const Router* r = router_list; r != nullptr; r = r->next) {
    if (r->print != nullptr && r->query != nullptr && r->query(logical_name) == 1) {
      r->print(logical_name, text);
      return 1;
    }
  }
  // An unserved error channel must not report itself.
  if (std::strcmp(logical_name, "werror") != 0) not_recognized(logical_name);
  return 0;
}

int print_router(const char* logical_name, std::string_view text) {
  return print_router(logical_name, std::string(text).c_str());
}

int getc_router(const char* logical_name) {
  if (fact_input != nullptr) {
    int c = std::getc(fact_input);
    if (c == 13) c = 10;
    if (c == 8 && std::strcmp(logical_name, "stdin") == 0) print_router("stdout", " \b");
    return c;
  }
  for (const Router* r = router_list; r != nullptr; r = r->next) {
    if (r->getc != nullptr && r->query != nullptr && r->query(logical_name) == 1) {
      const int c = r->getc(logical_name);
      return c == 13 ? 10 : c;
    }
  }
  not_recognized(logical_name);
  return -1;
}

int ungetc_router(int ch, const char* logical_name) {
  if (fact_input != nullptr) return std::ungetc(ch, fact_input);
  for (const Router* r = router_list; r != nullptr; r = r->next) {
    if (r->ungetc != nullptr && r->query != nullptr && r->query(logical_name) == 1) {
      r->ungetc(ch, logical_name);
      return 1;
    }
  }
  not_recognized(logical_name);
  return 0;
}

void exit_router(int code) {
  // An exit operation or hook that itself ends the program (an error while closing, say) must
  // not start the sequence again.
  static bool exiting = false;
  if (!exiting) {
    exiting = true;
    for (void (*preparation)(int) : exit_preparations()) preparation(code);
    for (const Router* r = router_list; r != nullptr; r = r->next) {
      if (r->exit != nullptr) r->exit(code);
    }
    for (void (*hook)(int) : exit_hooks()) hook(code);
    if (last_words != nullptr) std::fputs(last_words, standard_output());
    std::fflush(nullptr);
    std::exit(code);
  }
  if (last_words != nullptr) std::fputs(last_words, standard_output());
  std::fflush(nullptr);
  std::_Exit(code);
}

void exit_router_reporting(int code, const char* message) {
  fact_output = nullptr;
  fact_input = nullptr;
  if (router_list == nullptr) {
    std::fputs(message, stderr);  // before the routers exist
  } else {
    // Where "werror" goes when no screen holds it; printed last, since a screen may be up (or
    // half set up) now, and only the exit hooks give the terminal back.
    last_words = message;
  }
  exit_router(code);
}

void add_exit_hook(void (*hook)(int code)) { exit_hooks().push_back(hook); }

void add_exit_preparation(void (*preparation)(int code)) {
  exit_preparations().push_back(preparation);
}

// ---------------------------------------------------------------------------------------------
// String routers

int open_string_router(const char* name, const char* text, int start) {
  if (find_source(name) != nullptr) {
    print_router("werror", "string router already opened\n");
    return 0;
  }
  auto* source = core::get_struct<StringSource>();
  source->name = copy_text(name);
  source->text = text;
  source->position = start;
  source->length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  source->next = string_sources;
  string_sources = source;
  return 1;
}

void close_string_router(const char* name) {
  for (StringSource** link = &string_sources; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      StringSource* found = *link;
      *link = found->next;
      free_text(found->name);
      core::return_struct(found);
      return;
    }
  }
  print_router("werror", "Unable to close string router\n");
}

// ---------------------------------------------------------------------------------------------
// The fact file bypass, start-up and the file id list

void set_fact_output_file(std::FILE* stream) { fact_output = stream; }
void set_fact_input_file(std::FILE* stream) { fact_input = stream; }

void init_standard_routers() {
  if (!has_router("fileio")) {
    append_router("fileio", 0, fileio_query, fileio_print, fileio_getc, fileio_ungetc, fileio_exit);
  }
  if (!has_router("string")) {
    append_router("string", 0, string_query, nullptr, string_getc, string_ungetc, nullptr);
  }
}

void add_file_id(const char* logical_name, std::FILE* stream) {
  auto* entry = core::get_struct<FileId>();
  entry->logical_name = copy_text(logical_name);
  entry->stream = stream;
  entry->next = nullptr;
  FileId** link = &file_ids;
  while (*link != nullptr) link = &(*link)->next;
  *link = entry;
}

std::FILE* find_file_id(const char* logical_name) {
  FileId* entry = find_entry(logical_name);
  return entry != nullptr ? entry->stream : nullptr;
}

bool close_file_id(const char* logical_name) {
  for (FileId** link = &file_ids; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->logical_name, logical_name) == 0) {
      FileId* found = *link;
      *link = found->next;
      std::fclose(found->stream);
      free_text(found->logical_name);
      core::return_struct(found);
      return true;
    }
  }
  return false;
}

void close_all_file_ids() {
  while (file_ids != nullptr) {
    FileId* entry = file_ids;
    file_ids = entry->next;
    std::fclose(entry->stream);
    free_text(entry->logical_name);
    core::return_struct(entry);
  }
}

void set_standard_streams(std::FILE* out, std::FILE* in) {
  standard_out = out;
  standard_in = in;
}

}  // namespace dorva::io
