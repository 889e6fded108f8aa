// The zoom converter gives the magnifications of the lens's table and its digital range, as clients see them.
#include "clZoomPositionConverter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    int position;
    double magnification;  // to seven decimals
    int hundredths;        // what the services report: floor of 100 times the value
};

TEST(ZoomConverter, MagnificationsAtTheEdgesOfEachRange)
{
    const Case cases[] = {
        {0, 1.0, 100},                // wide end
        {165, 1.0000690, 100},        // still row 0's constant
        {166, 1.0236219, 102},        // the first segment
        {16340, 11.8848632, 1188},    // a segment ends on the next row's focal length
        {16383, 12.0007100, 1200},
        {16384, 12.0034043, 1200},    // tele end of the optical range
        {16385, 12.0007325, 1200},    // the digital formula
        {24576, 24.0, 2400},
        {32084, 287.4385965, 28743},  // last position of the formula
        {32085, 288.0, 28800},
        {32128, 288.0, 28800},
        {1000000, 288.0, 28800},
        {-100, 1.0000253, 100},       // below the wide end: only the quadratic term
    };
    clZoomPositionConverter converter;
    for (const auto& c : cases) {
        const double value = converter.calcMagnification(c.position);
        EXPECT_NEAR(value, c.magnification, 5e-8) << "position " << c.position;
        EXPECT_EQ(static_cast<int>(std::floor(value * 100)), c.hundredths) << "position " << c.position;
    }
    EXPECT_EQ(converter.calcMagnification(0), 1.0);
    EXPECT_EQ(converter.calcMagnification(24576), 24.0);
    EXPECT_EQ(converter.calcMagnification(40000), 288.0);
}

TEST(ZoomConverter, GrowsWithThePositionWithinEachRange)
{
    clZoomPositionConverter converter;
    double previous = converter.calcMagnification(166);
    for (int position = 167; position <= 16384; ++position) {
        const double value = converter.calcMagnification(position);
        ASSERT_GT(value, previous) << "position " << position;
        previous = value;
    }
    previous = converter.calcMagnification(16385);
    for (int position = 16386; position <= 32084; ++position) {
        const double value = converter.calcMagnification(position);
        ASSERT_GT(value, previous) << "position " << position;
        previous = value;
    }
}

TEST(ZoomConverter, PositionsFarBelowTheLensStillGiveAValue)
{
    clZoomPositionConverter converter;
    EXPECT_TRUE(std::isfinite(converter.calcMagnification(-50000)));
    EXPECT_GT(converter.calcMagnification(-2147483647 - 1), 1.0);
}

}  // namespace
