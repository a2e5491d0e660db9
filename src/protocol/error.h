// The one error type of the system: a failure carrying a message text (UTF-8).
// Every library raises it; the operation that started the work catches it and
// shows or returns the message.
#pragma once
#include <stdexcept>
#include <string>

namespace lum {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lum
