/*
 * Writes a script into the test home and runs it through the shell with popen, collecting its
 * standard output. A failed exit is reported as a non-fatal test failure.
 */
#include "support/python_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <sys/wait.h>

#include "support/temp_home.h"

namespace qf::test {
namespace {

// Wraps text in single quotes for the shell, turning each quote into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::string hexEncoded(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Each byte gives two digits, high nibble first: byte 0xA7 gives "a7".
        out.push_back(digits[u >> 4]);
        out.push_back(digits[u & 15]);
    }
    return out;
}

std::string runPython(const std::string& script, const std::string& argument) {
    // The counter keeps calls within one process from overwriting each other's script file.
    static int counter = 0;
    const auto file = TempHome::path() / ("oracle-" + std::to_string(++counter) + ".py");
    std::ofstream(file) << script;
    const std::string command = "/usr/bin/python3 " + quoted(file.string()) + " " + quoted(argument);
    FILE* raw = ::popen(command.c_str(), "r");
    if (raw == nullptr) {
        ADD_FAILURE() << "cannot start python3";
        return {};
    }
    std::string output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, raw)) > 0) {
        output.append(buffer, got);
    }
    // pclose returns the wait status, decoded below with the wait macros.
    const int status = ::pclose(raw);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 failed: " << output;
    return output;
}

}  // namespace qf::test
