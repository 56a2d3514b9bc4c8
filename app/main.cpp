#include "app/App.h"

// The program reads no command line and no environment: everything it needs is built in.
int main() {
    auto app = tsd::App::create(tsd::AppConfig::builtIn());
    const int status = app->run();
    return status != 0 ? status : app->exitCode();
}
