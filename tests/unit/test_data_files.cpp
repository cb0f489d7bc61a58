// Checks the committed passage data files against the rules the reader relies on
// and against the catalogue: which file holds which entries, and the references that the
// menu pages show.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"

namespace {

// Reads each passage file as raw bytes and holds it against the catalogue. The fixture's SetUp
// splits the bytes into lines and the lines into numbered blocks, which the parameterised tests
// then inspect: first the bytes, then the blocks, then the lines inside them, and last the verses
// under each header. For that last step the catalogue's reference strings are split into single
// references and expanded to verse numbers, so that both sides can be compared as plain lists.
constexpr std::size_t kMaxColumns = 75;  // from column 4, a line ends by column 78
constexpr auto& kGospels = app::gospel_names;

struct Reference {
    std::string gospel;
    std::string verses;  // "ch:verses" as the menu cell shows it, e.g. "4:21,22"
    bool operator==(const Reference&) const = default;
};

// GoogleTest finds this operator through the argument's type, so a failed comparison of reference
// lists prints them as "Mark 4:21,22" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Reference& r) {
    return os << r.gospel << ' ' << r.verses;
}

// Each entry's references in the catalogue, Matthew first, then Mark, then Luke, and
// within a gospel in their order (entry 1 has two passages of Luke).
std::map<int, std::vector<Reference>> menu_references() {
    std::map<int, std::vector<Reference>> out;
    for (const app::CatalogueEntry& e : app::catalogue()) {
        for (size_t g = 0; g < e.references.size(); ++g) {
            std::string_view refs = e.references[g];
            // "8:16,17; 11:33-36" yields two references. The last one has no separator after it,
            // so substr takes all that is left and refs becomes empty, which ends the loop. An
            // empty cell adds nothing.
            while (!refs.empty()) {
                const size_t end = refs.find("; ");
                out[e.number].push_back({std::string(kGospels[g]), std::string(refs.substr(0, end))});
                refs = end == std::string_view::npos ? std::string_view{} : refs.substr(end + 2);
            }
        }
    }
    return out;
}

// "13:3-23" -> 3..23, "4:21,22" -> 21, 22.
std::vector<int> verse_numbers(const std::string& reference) {
    std::vector<int> out;
    // If there is no colon, npos + 1 wraps to 0 and the whole text is read as the list. An empty
    // reference gives an empty list.
    std::stringstream list(reference.substr(reference.find(':') + 1));
    for (std::string part; std::getline(list, part, ',');) {
        const auto dash = part.find('-');
        const int lo = std::stoi(part.substr(0, dash));
        const int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
        for (int v = lo; v <= hi; ++v) out.push_back(v);
    }
    return out;
}

bool starts_with_gospel(std::string_view line) {
    for (auto g : kGospels)
        if (line.starts_with(g)) return true;
    return false;
}

// One entry of a data file: the number from its key line and the lines up to END, without their
// CR. closed stays false when the file stops before an END line.
struct Block {
    int entry = 0;
    std::vector<std::string> passage;
    bool closed = false;
};

struct DataFile {
    const char* name;
};

// GoogleTest calls this to print the parameter of a failing test.
void PrintTo(const DataFile& f, std::ostream* os) { *os << f.name; }

class DataFileTest : public ::testing::TestWithParam<DataFile> {
protected:
    void SetUp() override {
        const std::string path = std::string(TOLVANES_SOURCE_DIR "/data/") + GetParam().name;
        std::ifstream in(path, std::ios::binary);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // judge a file that could not be read.
        ASSERT_TRUE(in) << "cannot open " << path;
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes_.empty()) << path;

        std::size_t pos = 0;
        // A final LF ends the last line and does not start an empty one: "END\r\n" gives the
        // single line "END\r", after which pos equals the size.
        while (pos < bytes_.size()) {
            const auto nl = bytes_.find('\n', pos);
            const auto end = nl == std::string::npos ? bytes_.size() : nl;
            lines_.push_back(bytes_.substr(pos, end - pos));
            pos = end + 1;
        }
        // Parsed blocks: a key line opens one, "END" closes it.
        static const std::regex kKey("Q([1-9][0-9]*):");
        // Points into blocks_, which may move its elements when it grows. That is harmless because
        // a block is added only while open is null.
        Block* open = nullptr;
        for (std::string line : lines_) {
            if (line.ends_with('\r')) line.pop_back();
            std::smatch m;
            if (open == nullptr) {
                if (std::regex_match(line, m, kKey)) {
                    blocks_.push_back({std::stoi(m[1]), {}, false});
                    open = &blocks_.back();
                } else {
                    strays_.push_back(line);
                }
            } else if (line == "END") {
                open->closed = true;
                open = nullptr;
            } else {
                // A key line met before END lands here as passage text. The check for lines that
                // look like keys then reports it.
                open->passage.push_back(line);
            }
        }
    }

    std::string bytes_;
    std::vector<std::string> lines_;  // split at LF, CR still attached
    std::vector<Block> blocks_;
    std::vector<std::string> strays_;  // lines outside any block
};

TEST_P(DataFileTest, LinesEndInCrLfAndHoldNoControlBytes) {
    EXPECT_TRUE(bytes_.ends_with("\r\n")) << "last line has no CR LF";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        // A last line without LF has already failed the check above, so it is not reported a
        // second time as ending in a bare LF.
        const bool last_unterminated = i + 1 == lines_.size() && !bytes_.ends_with('\n');
        EXPECT_TRUE(last_unterminated || line.ends_with('\r')) << "line " << i + 1 << " ends in a bare LF";
        const std::string_view text(line.data(), line.ends_with('\r') ? line.size() - 1 : line.size());
        // The bytes are read as unsigned so that values from 128 up pass; as a signed char they
        // would be negative and fail the comparison with 32.
        for (unsigned char c : text)
            EXPECT_TRUE(c >= 32 && c != 127) << "line " << i + 1 << " holds byte " << int(c);
    }
}

TEST_P(DataFileTest, HoldsItsEntriesInOrderEachClosedByEnd) {
    std::vector<int> expected, found;
    for (const app::CatalogueEntry& e : app::catalogue())
        if (e.data_file == GetParam().name) expected.push_back(e.number);
    // Without this, a file name the catalogue doesn't use would leave nothing to compare the
    // blocks with.
    ASSERT_FALSE(expected.empty()) << "the catalogue names no entry in " << GetParam().name;
    for (const Block& b : blocks_) {
        found.push_back(b.entry);
        EXPECT_TRUE(b.closed) << "Q" << b.entry << ": has no END line";
        EXPECT_FALSE(b.passage.empty()) << "Q" << b.entry << ": is empty";
    }
    EXPECT_EQ(found, expected);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(strays_.empty()) << "first line outside a block: " << strays_.front();
}

TEST_P(DataFileTest, PassageLinesCannotBeTakenForKeysEndOrStrayHeaders) {
    // Wider than the pattern in SetUp: it also catches numbers with leading zeros and keys
    // followed by more text.
    static const std::regex kKeyStart("Q[0-9]+:.*");
    for (const Block& b : blocks_) {
        bool after_blank = true;  // a passage opens with a header
        for (const std::string& line : b.passage) {
            EXPECT_LE(line.size(), kMaxColumns) << "Q" << b.entry << ": " << line;
            EXPECT_FALSE(std::regex_match(line, kKeyStart)) << "Q" << b.entry << ": " << line;
            // Only a section's first line may start with a gospel name: the reader
            // switches colour on those bytes.
            EXPECT_EQ(starts_with_gospel(line), after_blank) << "Q" << b.entry << ": " << line;
            // Two empty lines in a row fail as well: after the first, the next line must start
            // with a gospel name, and an empty one does not.
            after_blank = line.empty();
        }
        EXPECT_FALSE(after_blank) << "Q" << b.entry << ": passage ends with an empty line";
    }
}

TEST_P(DataFileTest, SectionsFollowTheMenuReferencesVerseByVerse) {
    const auto menu = menu_references();
    for (const Block& b : blocks_) {
        std::vector<Reference> headers;
        std::vector<int> verses;
        bool in_verse = false;
        // Compares the verses gathered since the latest header with those its reference promises:
        // after "Mark 4:21,22" they must be 21 and 22. It has to run before the next header is
        // added, and once more after the loop for the last section. At the first header there is
        // nothing to compare yet.
        auto close_section = [&] {
            if (!headers.empty()) {
                EXPECT_EQ(verses, verse_numbers(headers.back().verses)) << "Q" << b.entry << ": " << headers.back();
            }
            verses.clear();
        };
        for (const std::string& line : b.passage) {
            if (line.empty()) continue;  // blank lines are checked as separators above
            if (starts_with_gospel(line)) {
                close_section();
                const auto blank = line.find(' ');
                headers.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
                in_verse = false;
            } else if (std::isdigit(static_cast<unsigned char>(line[0]))) {
                std::size_t digits = 0;
                while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
                EXPECT_TRUE(digits < line.size() && line[digits] == ' ') << "Q" << b.entry << ": " << line;
                verses.push_back(std::stoi(line.substr(0, digits)));
                in_verse = true;
            } else {
                // A line that starts with neither a gospel name nor a digit continues a verse, so
                // it must be indented and come after a numbered line of the same section.
                EXPECT_TRUE(in_verse && line[0] == ' ') << "Q" << b.entry << ": stray line " << line;
            }
        }
        close_section();
        const auto it = menu.find(b.entry);
        // Has to be fatal, because the next line reads through the iterator.
        ASSERT_NE(it, menu.end()) << "Q" << b.entry << ": not on any menu page";
        EXPECT_EQ(headers, it->second) << "Q" << b.entry << ":";
    }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, DataFileTest,
                         ::testing::Values(DataFile{"ZU1.DAT"}, DataFile{"ZU11.DAT"}, DataFile{"ZU20.DAT"},
                                           DataFile{"ZU31.DAT"}),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "ZU11.DAT" becomes "ZU11".
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Guards the cross-check above: references split wrongly would fail it for the wrong reason.
TEST(MenuReferences, EveryEntryHasItsMenuReferences) {
    const auto menu = menu_references();
    // An entry without references never gets a key in the map. 39 different keys with 1 as the
    // lowest and 39 as the highest leave no number out.
    ASSERT_EQ(menu.size(), 39u);
    EXPECT_EQ(menu.begin()->first, 1);
    EXPECT_EQ(menu.rbegin()->first, 39);
    for (const auto& [n, refs] : menu) EXPECT_FALSE(refs.empty()) << n;
    const std::vector<Reference> entry1 = {
        {"Matthew", "5:14-16"}, {"Mark", "4:21,22"}, {"Luke", "8:16,17"}, {"Luke", "11:33-36"}};
    EXPECT_EQ(menu.at(1), entry1);
    EXPECT_EQ(menu.at(2), (std::vector<Reference>{{"Matthew", "7:24-27"}, {"Luke", "6:47-49"}}));
}

}  // namespace
