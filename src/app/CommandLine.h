#pragma once

namespace busline {
// busline [--headless] [--seconds N] [--data-dir DIR] | busline scenario FILE...
int runCommandLine(int argc, char** argv);
}  // namespace busline
