// The pattern list is written out in four places besides the catalogue: velloran-cli's --help, its
// bash completion, its manual page and the read-me. Each is held here to the catalogue, in number
// order and complete, so that a pattern added, renamed or moved shows up as a failure instead of a
// document that quietly disagrees with the program.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velloran/cli/cli_options.h"
#include "velloran/fill/fill_pattern.h"

namespace velloran {
namespace {

std::vector<std::string> Lines(const std::string& relativePath) {
    std::ifstream file(std::string(VELLORAN_SOURCE_DIR) + "/" + relativePath);
    EXPECT_TRUE(file) << relativePath;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

std::string NumberAndName(std::int32_t pattern) {
    return std::to_string(pattern) + " " + std::string(PatternCatalogue(pattern).CommandName);
}

TEST(PatternDocuments, HelpListsEveryNumberWithItsName) {
    // The help wraps its lines; joined again, the list reads as one sentence.
    std::string help = cli::Usage();
    const auto start = help.find("--pattern N");
    ASSERT_NE(start, std::string::npos);
    std::string list;
    std::istringstream lines(help.substr(start + 11));
    for (std::string line;
         std::getline(lines, line) && (list.empty() || StartsWith(line, "   "));) {
        list += (list.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    }
    std::string expected;
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        expected += NumberAndName(pattern) + (pattern + 1 < kPatternCount ? ", " : " (default 0)");
    }
    EXPECT_EQ(list, expected);
    for (std::istringstream all(help); std::getline(all, help);) {
        EXPECT_LE(help.size(), 88u) << help;
    }
}

TEST(PatternDocuments, CompletionOffersEveryNumberWithItsName) {
    // The candidates stand one a line between "<<'EOF'" and "EOF".
    std::vector<std::string> offered;
    bool inside = false;
    for (const std::string& line : Lines("completion/velloran-cli")) {
        if (line.find("<<'EOF'") != std::string::npos) {
            inside = true;
        } else if (inside && line == "EOF") {
            break;
        } else if (inside) {
            offered.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        const bool custom = pattern == PatternCustomByte || pattern == PatternCustomText;
        expected.push_back(NumberAndName(pattern) + (custom ? " (--custom)" : ""));
    }
    EXPECT_EQ(offered, expected);
}

TEST(PatternDocuments, ManualPageNamesEveryNumberWithItsName) {
    // Under --pattern, each entry is ".B N" and a line that starts with the name; the list ends at
    // ".RE".
    const std::vector<std::string> lines = Lines("man/velloran-cli.1");
    std::size_t at = 0;
    while (at < lines.size() && !StartsWith(lines[at], ".BI \\-\\-pattern")) {
        ++at;
    }
    std::vector<std::string> entries;
    for (; at + 1 < lines.size() && lines[at] != ".RE"; ++at) {
        if (StartsWith(lines[at], ".B ") && lines[at].size() == 4) {
            std::string name = lines[at + 1];
            for (std::size_t dash; (dash = name.find("\\-")) != std::string::npos;) {
                name.erase(dash, 1);
            }
            entries.push_back(lines[at].substr(3) + " " + name);
        }
    }
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kPatternCount));
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        EXPECT_TRUE(StartsWith(entries[static_cast<std::size_t>(pattern)], NumberAndName(pattern)))
            << entries[static_cast<std::size_t>(pattern)];
    }
}

TEST(PatternDocuments, ReadMeListsEveryLabelOfTheWindowsList) {
    // Under "PATTERNS", each row starts at the line's start with the label the window's list
    // shows; lines that go on a row are indented; a blank line ends the table.
    const std::vector<std::string> lines = Lines("readme.txt");
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "PATTERNS") {
        ++at;
    }
    std::vector<std::string> rows;
    for (++at; at < lines.size() && !lines[at].empty(); ++at) {
        if (lines[at][0] != ' ') {
            rows.push_back(lines[at]);
        }
    }
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPatternCount));
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        const std::string label(PatternCatalogue(pattern).ListLabel);
        EXPECT_TRUE(StartsWith(rows[static_cast<std::size_t>(pattern)], label + "  "))
            << rows[static_cast<std::size_t>(pattern)];
    }
}

}  // namespace
}  // namespace velloran
