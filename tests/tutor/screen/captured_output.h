// What the standard routers print ("werror" included), captured for a test.
#pragma once

#include <cstdio>
#include <string>

#include "engine/text/router.h"

namespace dorva::screen::testing {

// Captures what the standard routers print ("werror" included).
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {
    io::init_standard_routers();
    io::set_standard_streams(file_, stdin);
  }
  ~Captured() {
    io::set_standard_streams(stdout, stdin);
    std::fclose(file_);
  }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string s;
    for (int c; (c = std::fgetc(file_)) != EOF;) s += static_cast<char>(c);
    return s;
  }

 private:
  std::FILE* file_;
};

}  // namespace dorva::screen::testing
