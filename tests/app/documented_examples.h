#pragma once

// The shell examples of docs/scripting.md, as the tests run them: so that the
// documentation cannot drift from what the application does.

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace qf::test {

struct DocumentedExample {
    std::string command;  // a ```sh block
    std::string output;   // the ```text block after "prints …"; empty when none follows
};

// The examples of the section "## <title>", in order.
inline std::vector<DocumentedExample> documentedExamples(const std::string& title) {
    const std::string doc = readFile(sourceDir() / "docs" / "scripting.md");
    const auto start = doc.find("\n## " + title + "\n");
    if (start == std::string::npos) throw std::runtime_error("docs/scripting.md has no section " + title);
    const auto end = doc.find("\n## ", start + 1);
    const std::string section = doc.substr(start, end == std::string::npos ? std::string::npos : end - start);

    static const std::regex block("```sh\n([^`]*)```");
    static const std::regex printed("^\n\nprints[^\n]*\n\n```text\n([^`]*)```");
    std::vector<DocumentedExample> examples;
    for (auto it = std::sregex_iterator(section.begin(), section.end(), block); it != std::sregex_iterator();
         ++it) {
        DocumentedExample example{(*it)[1].str(), {}};
        std::smatch output;
        if (std::regex_search((*it)[0].second, section.end(), output, printed))
            example.output = output[1].str();
        examples.push_back(std::move(example));
    }
    return examples;
}

// What a command printed, as the documentation shows it: the application's
// process id in unique IDs as 4242, and its temporary folder's URL (any
// folder's) as "file:///…/".
inline std::string asDocumented(const std::string& output, const std::string& processID) {
    const std::string ids = std::regex_replace(output, std::regex("'SSO-" + processID + "-"), "'SSO-4242-");
    return std::regex_replace(ids, std::regex("'file:///[^']*/"), "'file:///…/");
}

}  // namespace qf::test
