// Shared by the tests of the file, fact-file and text-entry functions: the layer's functions by
// name, a call of one with built arguments, and a scratch directory for the files a test makes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "tests/engine/core/expression_builder.h"

namespace dorva::io {

extern core::FunctionEntry kIoFunctions[];
extern const int kIoFunctionCount;

// The row of this layer's table registered under `name`.
inline core::FunctionEntry* io_function(std::string_view name) {
  for (int i = 0; i < kIoFunctionCount; ++i) {
    if (name == kIoFunctions[i].name) return &kIoFunctions[i];
  }
  ADD_FAILURE() << "not registered: " << name;
  return nullptr;
}

// Evaluates a call of the function `name` with the given argument nodes. The result's type
// starts out as -1, so that a function that fills in nothing shows.
inline core::Value call_io(::dorva::testing::ExpressionBuilder& build, const char* name,
                           const std::vector<core::ExprNode*>& args) {
  core::ExprNode* call = build.call(io_function(name), {});
  core::ExprNode** link = &call->args;
  for (core::ExprNode* arg : args) {
    *link = arg;
    link = &arg->next_arg;
  }
  core::Value result{};
  result.type = -1;
  core::evaluate_expression(call, &result);
  return result;
}

// A directory of its own under /tmp, removed with everything in it when the test ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/dorva-io-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "no scratch directory";
      return;
    }
    dir_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }
  // Writes `text` to the file `name` in the directory and returns its path.
  std::string write(std::string_view name, std::string_view text) const {
    std::string file = path(name);
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  int entries() const {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_),
                                          std::filesystem::directory_iterator()));
  }

 private:
  std::filesystem::path dir_;
};

// The whole contents of a file ("" when it cannot be read).
inline std::string file_contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace dorva::io
