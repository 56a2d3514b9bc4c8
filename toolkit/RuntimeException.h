#pragma once

#include <stdexcept>
#include <string>

namespace tsd {

// Errors raised at the boundaries of the system. Each carries an English message and,
// where the failing layer has one, an error number (0 for errors we raise ourselves).
class RuntimeException : public std::runtime_error {
  public:
    explicit RuntimeException(const std::string& message = {}, int errorNumber = 0)
        : std::runtime_error(message), errorNumber_(errorNumber) {}
    int errorNumber() const noexcept { return errorNumber_; }
    std::string message() const { return what(); }

  private:
    int errorNumber_;
};

#define TSD_DECLARE_EXCEPTION(Name)               \
    class Name : public RuntimeException {        \
      public:                                     \
        using RuntimeException::RuntimeException; \
    }

TSD_DECLARE_EXCEPTION(InvalidArgumentException);
TSD_DECLARE_EXCEPTION(KeyNotFoundException);
TSD_DECLARE_EXCEPTION(OutOfBoundsException);
TSD_DECLARE_EXCEPTION(IOException);
TSD_DECLARE_EXCEPTION(DatabaseException);
TSD_DECLARE_EXCEPTION(JSONException);
TSD_DECLARE_EXCEPTION(NetworkException);
TSD_DECLARE_EXCEPTION(XMLException);

#undef TSD_DECLARE_EXCEPTION

}  // namespace tsd
