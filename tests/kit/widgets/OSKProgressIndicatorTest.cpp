/*
 * Paints OSKProgressIndicator at chosen values and reads its pixels to check the countdown disc.
 * The share value/max is white, swept counterclockwise from twelve, the rest is grey, and a dark
 * hand marks the boundary. The last two tests drive the countdown itself: animate() takes one
 * step, and startAnimation() runs until the value is no longer above zero.
 */
#include "widgets/OSKProgressIndicator.h"

#include "EventLoopWait.h"
#include "WidgetPixels.h"

#include <gtest/gtest.h>

namespace {

// The expected disc fills: white for the swept share and grey for the rest, both at alpha 204.
const QColor white(255, 255, 255, 204);
const QColor grey(128, 128, 128, 204);

// A hand pixel must have alpha above 200 and red below 60. Neither fill passes, since their red is
// 255 or 128.
bool isHand(QColor pixel)
{
    return pixel.alpha() > 200 && pixel.red() < 60;
}

// A 101-pixel square has its centre exactly at 50, so (50, 20) lies above the centre and (20, 50)
// to its left.
QImage countdown(float maxValue, float value)
{
    OSKProgressIndicator indicator;
    indicator.resize(101, 101);
    indicator.setMaxValue(maxValue);
    indicator.setFloatValue(value);
    return paintedImage(indicator);
}

} // namespace

TEST(OSKProgressIndicator, DrawsNothingWithoutAPositiveMaximum)
{
    for (const float maxValue : {0.0f, -1.0f}) {
        const QImage image = countdown(maxValue, 0);
        bool empty = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                empty = empty && image.pixelColor(x, y).alpha() == 0;
        EXPECT_TRUE(empty) << maxValue;
    }
}

TEST(OSKProgressIndicator, AtZeroAGreyDiscWithTheHandUp)
{
    const QImage image = countdown(10, 0);
    for (const QPoint point : {QPoint(20, 50), QPoint(80, 50), QPoint(50, 80), QPoint(35, 30)})
        EXPECT_TRUE(near(image.pixelColor(point), grey)) << point.x() << "," << point.y();
    EXPECT_TRUE(isHand(image.pixelColor(50, 20)));
    EXPECT_TRUE(isHand(image.pixelColor(50, 2)));
    EXPECT_FALSE(isHand(image.pixelColor(50, 80)));
    // (2, 2) lies outside the disc inscribed in the square, so it stays transparent.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

TEST(OSKProgressIndicator, AtHalfTheLeftHalfIsWhiteAndTheHandPointsDown)
{
    const QImage image = countdown(10, 5);
    for (const QPoint point : {QPoint(20, 50), QPoint(30, 20), QPoint(30, 80)})
        EXPECT_TRUE(near(image.pixelColor(point), white)) << point.x() << "," << point.y();
    for (const QPoint point : {QPoint(80, 50), QPoint(70, 20), QPoint(70, 80)})
        EXPECT_TRUE(near(image.pixelColor(point), grey)) << point.x() << "," << point.y();
    EXPECT_TRUE(isHand(image.pixelColor(50, 80)));
    EXPECT_FALSE(isHand(image.pixelColor(50, 20)));
}

TEST(OSKProgressIndicator, AQuarterIsWhiteFromTwelveToNine)
{
    // 2 of 8 is a quarter, so white covers only the top-left quadrant and the hand lies at nine,
    // at (20, 50).
    const QImage image = countdown(8, 2);
    EXPECT_TRUE(near(image.pixelColor(30, 30), white));
    EXPECT_TRUE(near(image.pixelColor(30, 70), grey));
    EXPECT_TRUE(near(image.pixelColor(70, 30), grey));
    EXPECT_TRUE(isHand(image.pixelColor(20, 50)));
}

TEST(OSKProgressIndicator, AStepFromOneByOneStopsAtZero)
{
    OSKProgressIndicator indicator;
    indicator.setMaxValue(1);
    indicator.setFloatValue(1.0f);
    indicator.setIntervalValue(1.0f);
    indicator.animate();
    EXPECT_EQ(indicator.floatValue(), 0.0f);
    EXPECT_FALSE(indicator.isAnimating());

    // A step that remains above zero schedules the next one.
    indicator.setFloatValue(2.5f);
    indicator.animate();
    EXPECT_EQ(indicator.floatValue(), 1.5f);
    EXPECT_TRUE(indicator.isAnimating());
}

// With interval 0.75 the value runs 3, 2.25, 1.5, 0.75, 0 and stops at 0. From 0.5 with interval
// 1, the single step lands on -0.5, so the value can end below zero.
TEST(OSKProgressIndicator, TheAnimationCountsDownToTheFirstValueNotAboveZero)
{
    OSKProgressIndicator indicator;
    indicator.setMaxValue(3);
    indicator.setFloatValue(3);
    indicator.setIntervalValue(0.75f);
    indicator.setAnimationDelay(0.01);
    EXPECT_EQ(indicator.intervalValue(), 0.75f);
    indicator.startAnimation();
    EXPECT_TRUE(indicator.isAnimating());
    ASSERT_TRUE(waitUntil([&] { return !indicator.isAnimating(); }, 30000));
    EXPECT_EQ(indicator.floatValue(), 0.0f);

    indicator.setFloatValue(0.5f);
    indicator.setIntervalValue(1.0f);
    indicator.startAnimation();
    ASSERT_TRUE(waitUntil([&] { return !indicator.isAnimating(); }, 30000));
    EXPECT_EQ(indicator.floatValue(), -0.5f);
}
