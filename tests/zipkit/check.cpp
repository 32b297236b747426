// SPDX-License-Identifier: MIT
#include "check.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace check {

namespace {

// Collects tests and runs them. TEST_CASE calls registerTest during static initialisation, so the
// list is filled before main walks it; main judges a test by whether fail raised g_failedChecks
// while it ran.
struct Test
{
    const char *name;
    TestFunction function;
};

std::vector<Test> &tests()
{
    // Built on first use, because registrations in other source files may run before this file's
    // own globals are constructed.
    static std::vector<Test> all;
    return all;
}

int g_failedChecks = 0;
std::string g_context;

} // namespace

bool registerTest(const char *name, TestFunction function)
{
    tests().push_back({name, function});
    return true;
}

Context::Context(const std::string &name)
{
    // Replaces the text instead of stacking it, so of two nested contexts the inner one's end
    // clears both.
    g_context = " [" + name + "]";
}

Context::~Context()
{
    g_context.clear();
}

std::string shortened(const std::string &text)
{
    constexpr size_t limit = 400;
    return text.size() <= limit ? text
                                : text.substr(0, limit) + "... (" + std::to_string(text.size()) + " bytes)";
}

void fail(const char *file, int line, const std::string &message)
{
    ++g_failedChecks;
    std::printf("  %s:%d: %s%s\n", file, line, message.c_str(), g_context.c_str());
    // Flushed at once so the message survives if the test then crashes.
    std::fflush(stdout);
}

} // namespace check

// Runs every test, or those whose names contain the first argument.
int main(int argc, char **argv)
{
    int passed = 0;
    int failed = 0;
    for (const check::Test &test : check::tests()) {
        if (argc > 1 && !std::strstr(test.name, argv[1]))
            continue;
        const int before = check::g_failedChecks;
        std::printf("%s\n", test.name);
        std::fflush(stdout);
        test.function();
        if (check::g_failedChecks == before) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAIL %s\n", test.name);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
