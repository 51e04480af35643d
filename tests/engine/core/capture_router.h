// A test router that records what is printed to some logical names, asked before every other
// router. One at a time; it removes itself when it goes out of scope.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/router.h"

namespace dorva::testing {

class CaptureRouter {
 public:
  explicit CaptureRouter(std::initializer_list<const char*> names = {"werror", "wdialog", "stdout"},
                         int priority = 100)
      : names_(names.begin(), names.end()) {
    active_ = this;
    io::append_router(kName, priority, query, print, nullptr, nullptr, nullptr);
  }
  ~CaptureRouter() {
    io::delete_router(kName);
    active_ = nullptr;
  }
  CaptureRouter(const CaptureRouter&) = delete;
  CaptureRouter& operator=(const CaptureRouter&) = delete;

  // Everything printed to one logical name, joined.
  std::string text(const std::string& logical_name) const {
    std::string all;
    for (const auto& [name, piece] : pieces_) {
      if (name == logical_name) all += piece;
    }
    return all;
  }
  // The separate print calls to one logical name.
  std::vector<std::string> pieces(const std::string& logical_name) const {
    std::vector<std::string> result;
    for (const auto& [name, piece] : pieces_) {
      if (name == logical_name) result.push_back(piece);
    }
    return result;
  }
  void clear() { pieces_.clear(); }

 private:
  static constexpr const char* kName = "test-capture";

  static int query(const char* logical_name) {
    const auto& names = active_->names_;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return n == logical_name; })
               ? 1
               : 0;
  }
  static void print(const char* logical_name, const char* text) {
    active_->pieces_.emplace_back(logical_name, text);
  }

  static inline CaptureRouter* active_ = nullptr;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, std::string>> pieces_;
};

}  // namespace dorva::testing
