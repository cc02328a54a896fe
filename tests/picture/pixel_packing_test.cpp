#include "PixelPacking.h"

#include <gtest/gtest.h>

#include <vector>

using namespace voxarel;

// Every count from none to past two blocks of eight, so that both the blocks and the pixels
// after them are checked, with pixels whose bytes all differ and whose top byte is set.
TEST(PixelPacking, PacksEveryPixelInFileOrderWhateverTheCount) {
    std::vector<Pixel> pixels(19);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | std::uint32_t(i * 0x0A0B0Cu + 0x102030u);
    for (int count = 0; count <= int(pixels.size()); ++count) {
        std::vector<std::uint8_t> bgr(std::size_t(count) * 3 + 1, 0xEE), rgb = bgr;
        packBgr(pixels.data(), count, bgr.data());
        packRgb(pixels.data(), count, rgb.data());
        for (int i = 0; i < count; ++i) {
            const Pixel p = pixels[std::size_t(i)];
            const std::uint8_t r = std::uint8_t(p >> 16), g = std::uint8_t(p >> 8),
                               b = std::uint8_t(p);
            const std::size_t at = std::size_t(i) * 3;
            EXPECT_EQ(std::vector<int>({bgr[at], bgr[at + 1], bgr[at + 2]}),
                      std::vector<int>({b, g, r}))
                << "pixel " << i << " of " << count;
            EXPECT_EQ(std::vector<int>({rgb[at], rgb[at + 1], rgb[at + 2]}),
                      std::vector<int>({r, g, b}))
                << "pixel " << i << " of " << count;
        }
        EXPECT_EQ(bgr.back(), 0xEE) << "written past " << count << " pixels";
        EXPECT_EQ(rgb.back(), 0xEE) << "written past " << count << " pixels";
    }
}

// Counts around the blocks of sixteen, from a row whose bytes all differ.
TEST(PixelPacking, PicksEveryThirdByteWhateverTheCount) {
    std::vector<std::uint8_t> row(3 * 50);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = std::uint8_t(i * 7 + 1);
    for (int count = 0; count <= 50; ++count) {
        std::vector<std::uint8_t> picked(std::size_t(count) + 1, 0xEE);
        everyThirdByte(row.data(), count, picked.data());
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(picked[std::size_t(i)], row[3 * std::size_t(i)])
                << "byte " << i << " of " << count;
        EXPECT_EQ(picked.back(), 0xEE) << "written past " << count << " bytes";
    }
}
