#pragma once

#include "PictureBytes.h"
#include "Process.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

/// Runs voxarel-render with args, and -y: these tests replace their own files on purpose.
inline ProcessResult render(std::vector<std::string> args, const ProcessOptions& o = {}) {
    args.insert(args.begin(), "-y");
    return runProcess(VOXAREL_RENDER_PATH, args, o);
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// A grey level for every pixel of the test masks.
inline int level(int x, int y) {
    return (x * 7 + y * 3) % 256;
}

/// A folder with a tile (60 x 17), a narrow tile (29 x 5), a mask (300 x 200) and a file
/// that is no picture: the inputs most of the renderer's tests start from.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        tile = writeFile(dir / "tile.bmp", bmp24(namedTile(60, 17).view()));
        narrow = writeFile(dir / "narrow.bmp", bmp24(namedTile(29, 5).view()));
        mask = writeFile(dir / "mask.bmp", bmp24(maskPicture().view()));
        writeFile(dir / "broken.bmp", std::string("not a bitmap"));
    }
    static voxarel::Surface maskPicture() {
        return greyPicture(300, 200, [](int x, int y) { return (x ^ y) & 0xFF; });
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
    std::filesystem::path tile, narrow, mask;
    static constexpr std::size_t InputFiles = 4;
};

} // namespace testing_support
