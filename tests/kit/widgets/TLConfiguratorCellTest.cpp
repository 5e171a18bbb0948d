/*
 * Draws the configurator cell into a plain white image and reads the pixels back to check its
 * layout: the flag dot at the lower left, the name and time on the first line, the action centred
 * on the second, and gray text when the cell is disabled. summary builds the map the cell takes
 * through setObjectValue, render paints it with black text, and inkIn measures where non-white
 * pixels fall within a band of rows and columns. Dot colours are compared against the image files
 * in DOT_IMAGES_DIR rather than fixed values.
 */
#include "widgets/TLConfiguratorCell.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The frame render uses unless another width is given.
constexpr int Width = 300;
constexpr int Height = 28;
// The background; inkIn counts any pixel that differs from it as drawn.
const QRgb White = qRgb(255, 255, 255);

// The keys are the cell's own constants; only the flags and the action change between tests.
QVariantMap summary(const QVariant &startup, const QVariant &wakeUp,
                    const QString &action = QStringLiteral("Go"))
{
    return {{TLConfiguratorCell::nameKey, QStringLiteral("Sleep")},
            {TLConfiguratorCell::timeKey, QStringLiteral("23:00")},
            {TLConfiguratorCell::actionKey, action},
            {TLConfiguratorCell::startupKey, startup},
            {TLConfiguratorCell::wakeUpKey, wakeUp}};
}

// Format_RGB32 has no alpha, so the drawing is flattened onto white and pixels compare by colour
// alone. Only the active Text colour is set; other palette roles keep their defaults.
QImage render(TLConfiguratorCell &cell, int width = Width)
{
    QImage image(width, Height, QImage::Format_RGB32);
    image.fill(White);
    QPainter painter(&image);
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    cell.drawInteriorWithFrame(&painter, QRect(0, 0, width, Height), palette);
    return image;
}

// The horizontal extent of the drawn (non-white) pixels within a band of rows and columns.
struct Extent
{
    // Starting values mean nothing found: right stays -1 for a band with no ink, which the tests
    // use as their emptiness check, and darkest starts at white.
    int left = INT_MAX;
    int right = -1;
    int darkest = 255;
};

// Rows run from top up to but not including bottom, columns from fromX up to toX; columns are
// clipped to the image but rows are not, so callers keep rows within 0 to Height.
Extent inkIn(const QImage &image, int top, int bottom, int fromX, int toX)
{
    Extent extent;
    for (int y = top; y < bottom; ++y) {
        for (int x = std::max(fromX, 0); x < std::min(toX, image.width()); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == White)
                continue;
            extent.left = std::min(extent.left, x);
            extent.right = std::max(extent.right, x);
            // qGray weights the channels, so darkest is a lightness from 0 for black to 255 for
            // white, compared against thresholds such as 80.
            extent.darkest = std::min(extent.darkest, qGray(pixel));
        }
    }
    return extent;
}

QImage dotFile(const QString &name)
{
    // A missing file gives a null image, which the test asserts against before reading any pixel.
    return QImage(QStringLiteral(DOT_IMAGES_DIR "/") + name).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The dot's middle shows the image for the flags; only exactly 1 counts as a set flag.
TEST(TLConfiguratorCell, PaintsTheDotOfTheFlagsAtItsPlace)
{
    struct Case
    {
        QVariant startup, wakeUp;
        QString image;
    };
    // The last two cases test the rule: true counts as 1 for both flags and gives the mixed dot,
    // while startup 2 is not a set flag, so only wake-up shows.
    const Case cases[] = {
        {0, 0, QStringLiteral("NoneDot.png")},   {1, 0, QStringLiteral("StartupDot.png")},
        {0, 1, QStringLiteral("WakeUpDot.png")}, {true, true, QStringLiteral("MixedDot.png")},
        {2, 1, QStringLiteral("WakeUpDot.png")},
    };
    for (const Case &c : cases) {
        TLConfiguratorCell cell;
        cell.setObjectValue(summary(c.startup, c.wakeUp));
        const QImage image = render(cell);
        const QImage dot = dotFile(c.image);
        ASSERT_FALSE(dot.isNull()) << c.image.toStdString();
        // Lower-left corner at (3, 22): the dot's middle lies at (3 + w/2, 22 - h/2).
        const QRgb expected = dot.pixel(dot.width() / 2, dot.height() / 2);
        // With a dot h high the top row is 22 - h, so its middle row is 22 - h + h / 2; for a
        // 16-pixel dot that is row 14.
        const QRgb drawn = image.pixel(3 + dot.width() / 2, 22 - dot.height() + dot.height() / 2);
        // Alpha is left out, as the RGB32 render holds none.
        EXPECT_EQ(qRed(drawn), qRed(expected)) << c.image.toStdString();
        EXPECT_EQ(qGreen(drawn), qGreen(expected)) << c.image.toStdString();
        EXPECT_EQ(qBlue(drawn), qBlue(expected)) << c.image.toStdString();
        // Nothing of the dot lies left of x = 3 or below y = 22.
        EXPECT_EQ(inkIn(image, 0, Height, 0, 3).right, -1);
        // Rows 22 to 27 stay white across the dot column, up to x = 24.
        EXPECT_EQ(inkIn(image, 22, Height, 0, 24).right, -1);
    }
}

TEST(TLConfiguratorCell, PlacesNameLeftTimeRightAndActionCentredOnTheSecondLine)
{
    TLConfiguratorCell cell;
    cell.setObjectValue(summary(0, 0, QStringLiteral("Put the computer to sleep")));
    const QImage image = render(cell);
    const QFontMetrics metrics(TLConfiguratorCell::textFont());

    // First line: the name starts right of the dot column, the time ends 5 points from the edge.
    const Extent name = inkIn(image, 0, 14, 24, Width / 2);
    // The name's ink begins within two pixels of x = 25, allowing a little for where a glyph's ink
    // starts.
    EXPECT_GE(name.left, 25);
    EXPECT_LE(name.left, 27);
    // Splitting at Width / 2 measures the name and the time apart; this holds only while the name
    // stays short.
    const Extent time = inkIn(image, 0, 14, Width / 2, Width);
    EXPECT_LE(time.right, Width - 5);
    EXPECT_GE(time.right, Width - 5 - 3);
    // The time's ink spans the font's advance for 23:00 within 3 pixels, so the whole string is
    // drawn.
    EXPECT_NEAR(time.right - time.left, metrics.horizontalAdvance(QStringLiteral("23:00")), 3);

    // Second line: centred on the band from x + 30 to x + w - 5.
    const Extent action = inkIn(image, 14 + metrics.ascent() / 2, Height, 20, Width);
    ASSERT_GE(action.right, 0);
    const double middle = (action.left + action.right) / 2.0;
    // The band from 30 to 300 - 5 = 295 is 265 wide; its middle is 30 + 132.5 = 162.5.
    EXPECT_NEAR(middle, 30 + (Width - 35) / 2.0, 2.5);
    // Black palette text must come out truly dark, under 80.
    EXPECT_LT(name.darkest, 80);
}

TEST(TLConfiguratorCell, ALongActionIsDrawnWholeAndCentred)
{
    TLConfiguratorCell cell;
    // Sixty M's are far wider than the 120-pixel frame; the frame is placed at x 340 of an
    // 800-wide image so overflow on either side stays inside the picture.
    const QString longText(60, QLatin1Char('M'));
    cell.setObjectValue(summary(0, 0, longText));
    const int width = 120;
    // Drawn into a wider image, shifted, to see the whole text around the narrow frame.
    QImage image(800, Height, QImage::Format_RGB32);
    image.fill(White);
    QPainter painter(&image);
    cell.drawInteriorWithFrame(&painter, QRect(340, 0, width, Height), QPalette());
    painter.end();
    // From row 16 down only the second line is measured.
    const Extent action = inkIn(image, 16, Height, 0, image.width());
    const QFontMetrics metrics(TLConfiguratorCell::textFont());
    // The ink spans the text's whole advance, so nothing is cut at the frame's edges, and its
    // middle follows the same band rule as a wide cell: 340 + 30 + 85 / 2 = 412.5.
    EXPECT_NEAR(action.right - action.left, metrics.horizontalAdvance(longText), 4);
    EXPECT_NEAR((action.left + action.right) / 2.0, 340 + 30 + (width - 35) / 2.0, 2.5);
}

TEST(TLConfiguratorCell, ALockedCellDrawsTheSameLayoutInGray)
{
    TLConfiguratorCell enabled;
    enabled.setObjectValue(summary(0, 0));
    TLConfiguratorCell locked;
    locked.setEnabled(false);
    locked.setObjectValue(summary(0, 0));
    const QImage normal = render(enabled);
    const QImage gray = render(locked);
    const Extent normalText = inkIn(normal, 0, Height, 24, Width);
    const Extent grayText = inkIn(gray, 0, Height, 24, Width);
    // The same ink edges: disabling changes the colour only, not the layout.
    EXPECT_EQ(grayText.left, normalText.left);
    EXPECT_EQ(grayText.right, normalText.right);
    EXPECT_LT(normalText.darkest, 80);
    // Gray text on white never gets darker than the gray itself, and stays neutral on the whole (text
    // smoothing may tint single pixels).
    EXPECT_GE(grayText.darkest, qGray(QColor(Qt::gray).rgb()) - 2);
    // Darkness is summed per channel over the text area; a neutral gray darkens red, green and
    // blue alike, so the ratios stay within 5% of 1.
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 24; x < Width; ++x) {
            const QRgb pixel = gray.pixel(x, y);
            red += 255 - qRed(pixel);
            green += 255 - qGreen(pixel);
            blue += 255 - qBlue(pixel);
        }
    }
    // Nonzero green proves something was drawn and keeps the ratios from dividing by zero.
    ASSERT_GT(green, 0);
    EXPECT_NEAR(double(red) / green, 1.0, 0.05);
    EXPECT_NEAR(double(blue) / green, 1.0, 0.05);
}

TEST(TLConfiguratorCell, ANullValueDrawsAnEmptyRowAndOtherValuesKeepTheFields)
{
    TLConfiguratorCell cell;
    cell.setObjectValue(summary(1, 1));
    // A null value draws nothing yet keeps the fields of the last summary, so the name still reads
    // Sleep.
    cell.setObjectValue(QVariant());
    EXPECT_EQ(cell.name(), QStringLiteral("Sleep"));
    const QImage image = render(cell);
    EXPECT_EQ(inkIn(image, 0, Height, 0, Width).right, -1);

    // A value that is not a map is likewise ignored: the flags and time from summary(1, 1) remain.
    cell.setObjectValue(QStringLiteral("not a summary"));
    EXPECT_TRUE(cell.startup());
    EXPECT_TRUE(cell.wakeup());
    EXPECT_EQ(cell.time(), QStringLiteral("23:00"));
}
