#include <cstdio>
#include <string>
#include <vector>

namespace busline {
int runScenarioCommand(const std::vector<std::string>& args) {
    (void)args;
    std::puts("0 passed, 0 failed");
    return 0;
}
}  // namespace busline
