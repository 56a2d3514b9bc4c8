#pragma once

#include <string_view>

namespace tsd {

// Where an event loop calls a handler (a deferred call, a script's reply, a timer tick, a
// destructor), an error the handler lets escape would end the program through
// std::terminate. Those places catch it and report it here instead: one line on stderr
// naming the place and the error. Call it only from inside a catch block.
class UncaughtError {
  public:
    static void report(std::string_view where) noexcept;
};

}  // namespace tsd
