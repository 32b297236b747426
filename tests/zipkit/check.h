// SPDX-License-Identifier: MIT
// A small test harness that stays quiet under the sanitizers: test functions register
// themselves, failed checks are reported and counted, and the last line reads "N passed, N failed".
#pragma once

#include <sstream>
#include <string>

namespace check {

using TestFunction = void (*)();

bool registerTest(const char *name, TestFunction function);

// Names the case of a table that the checks in its scope are about.
class Context
{
public:
    explicit Context(const std::string &name);
    ~Context();
};

void fail(const char *file, int line, const std::string &message);
std::string shortened(const std::string &text);

template<typename A, typename B>
bool equal(const A &actual, const B &expected, const char *expression, const char *file, int line)
{
    if (actual == expected)
        return true;
    std::ostringstream got;
    std::ostringstream wanted;
    got << actual;
    wanted << expected;
    fail(file, line, std::string(expression) + ": got \"" + shortened(got.str()) + "\", expected \""
                         + shortened(wanted.str()) + "\"");
    return false;
}

} // namespace check

#define TEST_CASE(name)                                                                  \
    static void name();                                                                  \
    static const bool name##_registered = check::registerTest(#name, name);             \
    static void name()

#define CHECK(condition)                                                                 \
    ((condition) ? true : (check::fail(__FILE__, __LINE__, "CHECK(" #condition ")"), false))

#define CHECK_EQ(actual, expected)                                                       \
    check::equal((actual), (expected), #actual, __FILE__, __LINE__)
