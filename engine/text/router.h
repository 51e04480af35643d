// The router system: every character the system prints or reads passes through here.
//
// Code names a logical name ("werror", "stdout", a file id, the tutor's "system" window) and
// never a device. A router recognises some logical names (query) and serves them; routers are
// asked in descending priority, and among equal priorities the one appended last first.
// Standard routers: "fileio" (standard streams, the w* names, files opened by "open") and
// "string" (in-memory texts), both priority 0; the tutor's screen adds "tutor" at 50.
//
// The fact file bypass: while `set_fact_output_file` / `set_fact_input_file` hold a stream,
// every print / every read goes to / comes from that stream whatever the logical name.
//
// `exit_router` is the one orderly way out of the program: it runs every router's exit
// operation and ends the process with the code. Called again while that runs (an error inside
// an exit operation), it only flushes the streams and ends the process at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace dorva::io {

using QueryFn = int (*)(const char* logical_name);
using PrintFn = void (*)(const char* logical_name, const char* text);
using GetcFn = int (*)(const char* logical_name);
using UngetcFn = int (*)(int ch, const char* logical_name);
using ExitFn = void (*)(int code);

// Field order: name, priority, query, print, exit, getc, ungetc, next. Records come from the
// pool; the name is the caller's constant and is not copied.
struct Router {
  const char* name;
  int16_t priority;
  QueryFn query;
  PrintFn print;
  ExitFn exit;
  GetcFn getc;
  UngetcFn ungetc;
  Router* next;
};

int append_router(const char* name, int priority, QueryFn query, PrintFn print, GetcFn getc,
                  UngetcFn ungetc, ExitFn exit);
int delete_router(const char* name);
int query_router(const char* logical_name);
int print_router(const char* logical_name, const char* text);
int print_router(const char* logical_name, std::string_view text);
int getc_router(const char* logical_name);
int ungetc_router(int ch, const char* logical_name);
[[noreturn]] void exit_router(int code);
// exit_router with a last message that must reach the user: written where "werror" goes when
// no screen holds it (the standard output), after the exit operations and hooks have run, so
// after a screen has given the terminal back. Before any router exists it goes to the standard
// error stream. Nothing of it reaches a fact file being written.
[[noreturn]] void exit_router_reporting(int code, const char* message);

// Process-wide hooks run by exit_router after the routers' exit operations and before the
// process ends (the screen registers one so the terminal is always given back).
void add_exit_hook(void (*hook)(int code));
// Run by exit_router first, before the routers' exit operations close the files (the writer of
// atomically replaced files registers one, so that a fatal end keeps the previous contents).
void add_exit_preparation(void (*preparation)(int code));

int open_string_router(const char* name, const char* text, int start);
void close_string_router(const char* name);

void set_fact_output_file(std::FILE* stream);
void set_fact_input_file(std::FILE* stream);

// Appends "fileio" and then "string" (engine start-up). Idempotent.
void init_standard_routers();

// The file id list served by "fileio" (filled by "open").
// Appends an entry (the name is copied; the stream is owned by the list from now on).
void add_file_id(const char* logical_name, std::FILE* stream);
// The stream of the first entry of that name, or null.
std::FILE* find_file_id(const char* logical_name);
// Closes and removes the first entry of that name; false when there is none.
bool close_file_id(const char* logical_name);
// Closes and removes every entry.
void close_all_file_ids();

// Test seam: the streams behind "stdout"/w* names and "stdin" (default stdout, stdin).
void set_standard_streams(std::FILE* out, std::FILE* in);

}  // namespace dorva::io
