/*
 * Reports a dropped error by rethrowing the current exception to read its message. Any exception
 * not derived from std::exception, or none at all, keeps the fixed text.
 */
#include "toolkit/UncaughtError.h"

#include <cstdio>
#include <exception>
#include <string>

namespace tsd {

void UncaughtError::report(std::string_view where) noexcept {
    std::string what = "an unknown error";
    try {
        if (auto error = std::current_exception())
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // %.*s prints exactly the view's bytes, since a string_view need not end in a null.
    std::fprintf(stderr, "TessaronSuiteDocs: an error in %.*s was dropped: %s\n",
                 static_cast<int>(where.size()), where.data(), what.c_str());
}

}  // namespace tsd
