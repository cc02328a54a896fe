// Text from files made safe to print: what printable() keeps and what it escapes.

#include "Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace voxarel;

namespace {

struct Printed {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const Printed& c, std::ostream* os) {
    *os << c.name;
}

class Printable : public ::testing::TestWithParam<Printed> {};

} // namespace

TEST_P(Printable, EscapesWhatATerminalWouldObey) {
    EXPECT_EQ(printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Printable,
    ::testing::Values(Printed{"Ascii", "mask 2.png", "mask 2.png"},
                      Printed{"Russian", "\xD0\xBC\xD0\xB0\xD1\x81\xD0\xBA\xD0\xB0",
                              "\xD0\xBC\xD0\xB0\xD1\x81\xD0\xBA\xD0\xB0"},
                      Printed{"Escape", "a\x1B[2Jb", "a\\x1B[2Jb"},
                      Printed{"Delete", "a\x7F", "a\\x7F"},
                      Printed{"C1Csi",
                              "a\xC2\x9B"
                              "2J",
                              "a\\xC2\\x9B2J"},
                      Printed{"NotUtf8", "a\xFF\xC3", "a\\xFF\\xC3"},
                      // The bidirectional controls, each a byte at a time, as the C1 controls are.
                      Printed{"RightToLeftOverride", "gpj.\xE2\x80\xAEpng",
                              "gpj.\\xE2\\x80\\xAEpng"},
                      Printed{"Embeddings", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
                              "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"},
                      Printed{"Isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
                              "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
                      Printed{"Marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
                              "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xD8\\x9C"},
                      // Their neighbours are ordinary characters: a narrow no-break space, a
                      // superscript zero, the joiner of emoji sequences, the Arabic semicolon.
                      Printed{"Neighbours", "\xE2\x80\xAF\xE2\x81\xB0\xE2\x80\x8D\xD8\x9B",
                              "\xE2\x80\xAF\xE2\x81\xB0\xE2\x80\x8D\xD8\x9B"}),
    [](const auto& param) { return std::string(param.param.name); });
