// The raster tests print text, which needs an application with fonts: an offscreen one.
#include "render/offscreen.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const viruraz::OffscreenGui gui;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
