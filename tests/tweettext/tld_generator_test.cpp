// tools/generate-tlds reads the ICANN section of a public-suffix list. A list
// with every form of rule shows which top-level domains it keeps.
#include <string>

#include <gtest/gtest.h>

#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

// Loads the generator (a script without the .py suffix) as a module, runs it
// over the list below and prints the two tables, one name a line.
constexpr const char* kScript = R"PY(
import importlib.machinery, importlib.util, os, sys

LIST = """\
// Comment lines and blank lines carry no names.

// ===BEGIN ICANN DOMAINS===
// ac: a plain name and a name below it
ac
com.ac
// bd: a wildcard only
*.bd
// ck: a wildcard and an exception to it
*.ck
!www.ck
// za: second-level names only
co.za
org.za
COM
// Israel in its own script, below which a second-level name
\u05d9\u05e9\u05e8\u05d0\u05dc
\u05d0\u05e7\u05d3\u05de\u05d9\u05d4.\u05d9\u05e9\u05e8\u05d0\u05dc
// newGTLDs
zone
*.onion
// ===END ICANN DOMAINS===
// ===BEGIN PRIVATE DOMAINS===
example.pv
*.example.qq
// ===END PRIVATE DOMAINS===
"""

path = os.path.join(os.environ["TMPDIR"], "suffixes.dat")
with open(path, "w", encoding="utf-8") as f:
    f.write(LIST)
loader = importlib.machinery.SourceFileLoader("generate_tlds", sys.argv[1])
spec = importlib.util.spec_from_loader("generate_tlds", loader)
generator = importlib.util.module_from_spec(spec)
loader.exec_module(generator)
generic, country = generator.classify(generator.read_top_level_entries(path))
out = "generic " + " ".join(generic) + "\ncountry " + " ".join(country) + "\n"
sys.stdout.buffer.write(out.encode("utf-8"))
)PY";

TEST(TopLevelDomainGenerator, TakesTheTopLabelOfEveryIcannRule) {
    const std::string output =
        test::runPython(kScript, (test::sourceDir() / "tools" / "generate-tlds").string());
    EXPECT_EQ(output,
              "generic com zone onion\n"
              "country ac bd ck za \xD7\x99\xD7\xA9\xD7\xA8\xD7\x90\xD7\x9C\n");
}

}  // namespace
}  // namespace qf
