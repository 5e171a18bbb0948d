#include "foundation/OSKBundle.h"
#include "widgets/OSKImageExtensions.h"
#include "widgets/OSKPathExtensions.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The rectangle filled black on white; corners are read one pixel in from each corner.
QImage fill(const QPainterPath &path, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
    return image;
}

bool filled(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

} // namespace

// The bottom-left bit rounds the corner the eye sees at the bottom left; the other bit the other three.
TEST(OSKPathExtensions, TheCornerMaskChoosesTheRoundedCorners)
{
    struct Case
    {
        unsigned int mask;
        bool bottomLeft, bottomRight, topRight, topLeft; // rounded?
    };
    const Case cases[] = {
        {0, false, false, false, false},      {0x100, true, false, false, false},
        {0x1000, false, true, true, true},    {0x1111, true, true, true, true},
        {0x0011, false, false, false, false},
    };
    const QRectF rect(10, 10, 100, 60);
    for (const Case &c : cases) {
        const QImage image = fill(OSKPathExtensions::roundRectInRect(rect, 12, c.mask), QSize(120, 80));
        const int left = 11, right = 108, top = 11, bottom = 68;
        EXPECT_EQ(!filled(image, left, bottom), c.bottomLeft) << std::hex << c.mask;
        EXPECT_EQ(!filled(image, right, bottom), c.bottomRight) << std::hex << c.mask;
        EXPECT_EQ(!filled(image, right, top), c.topRight) << std::hex << c.mask;
        EXPECT_EQ(!filled(image, left, top), c.topLeft) << std::hex << c.mask;
        // The rectangle's middle and edge middles are always filled, and nothing outside it.
        EXPECT_TRUE(filled(image, 60, 40));
        EXPECT_TRUE(filled(image, 11, 40));
        EXPECT_TRUE(filled(image, 60, 68));
        EXPECT_FALSE(filled(image, 5, 40));
        EXPECT_FALSE(filled(image, 60, 75));
    }
}

TEST(OSKPathExtensions, TheBilinearGradientPeaksAtTheEndColourInTheMiddle)
{
    const QColor start(20, 40, 200), end(240, 180, 10);
    const OSKGradientRecord record = OSKPathExtensions::gradientRecord(start, end);
    float out[4];
    OSKPathExtensions::bilinearEvaluator(record, 0.5f, out);
    EXPECT_FLOAT_EQ(out[0], float(end.redF()));
    EXPECT_FLOAT_EQ(out[1], float(end.greenF()));
    EXPECT_FLOAT_EQ(out[2], float(end.blueF()));
    EXPECT_FLOAT_EQ(out[3], 1.f);
    OSKPathExtensions::bilinearEvaluator(record, 1.f, out);
    EXPECT_FLOAT_EQ(out[0], float(start.redF()));

    // Drawn: the start colour along both edges, the end colour along the middle row.
    QImage image(20, 101, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterPath path;
    path.addRect(0, 0, 20, 101);
    OSKPathExtensions::bilinearGradientFill(painter, path, start, end);
    painter.end();
    auto near = [](QRgb pixel, const QColor &colour, int tolerance) {
        return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
               std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
               std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
    };
    EXPECT_TRUE(near(image.pixel(10, 50), end, 3));
    EXPECT_TRUE(near(image.pixel(10, 0), start, 6));
    EXPECT_TRUE(near(image.pixel(10, 100), start, 6));
}

TEST(OSKPathExtensions, TheLinearGradientRunsFromBottomToTopWithinThePathOnly)
{
    QImage image(40, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPainterPath path = OSKPathExtensions::roundRectInRect(QRectF(0, 0, 40, 100), 10, 0x1111);
    OSKPathExtensions::linearGradientFill(painter, path, Qt::black, Qt::red);
    painter.end();
    EXPECT_LT(qRed(image.pixel(20, 98)), 10);          // bottom: the start colour
    EXPECT_GT(qRed(image.pixel(20, 1)), 245);          // top: the end colour
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)); // a rounded corner stays unpainted
}

TEST(OSKImageExtensions, FindsImagesByNameWithOrWithoutExtension)
{
    const OSKBundle *kit = OSKBundle::bundleWithPath(QStringLiteral(KIT_BUNDLE));
    ASSERT_NE(kit, nullptr);
    EXPECT_FALSE(OSKImageExtensions::imageNamed(QStringLiteral("MixedDot.png"), kit).isNull());
    EXPECT_FALSE(OSKImageExtensions::imageNamed(QStringLiteral("MixedDot"), kit).isNull());
    EXPECT_TRUE(OSKImageExtensions::imageNamed(QStringLiteral("Mixed"), kit).isNull());
    EXPECT_TRUE(OSKImageExtensions::imageNamed(QStringLiteral("NoSuchDot"), kit).isNull());
    // A text resource of the bundle is no image.
    EXPECT_TRUE(OSKImageExtensions::imageNamed(QStringLiteral("Localizable.strings"), kit).isNull());

    // The summary cell's class is defined by the Kit's widget half, inside the Kit's bundle.
    TLConfiguratorCell cell;
    EXPECT_EQ(OSKImageExtensions::bundleOfInstance(&cell), kit);
    EXPECT_FALSE(OSKImageExtensions::imageNamedInBundleOfInstance(QStringLiteral("NoneDot"), &cell).isNull());
}

TEST(OSKViewExtensions, ClearEmptiesOnlyPlainHolders)
{
    QWidget plain;
    QGroupBox box;
    QFrame frame; // a subclass of the plain view
    for (QWidget *holder :
         {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&box), static_cast<QWidget *>(&frame)}) {
        new QLabel(QStringLiteral("one"), holder);
        new QLabel(QStringLiteral("two"), holder);
    }
    QList<QWidget *> released = plain.findChildren<QWidget *>(Qt::FindDirectChildrenOnly) +
                                box.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    OSKViewExtensions::clear(&plain);
    OSKViewExtensions::clear(&box);
    OSKViewExtensions::clear(&frame);
    EXPECT_TRUE(plain.findChildren<QWidget *>().isEmpty());
    EXPECT_TRUE(box.findChildren<QWidget *>().isEmpty());
    EXPECT_EQ(frame.findChildren<QLabel *>().size(), 2);
    // The children go back to their owner, which is the caller here.
    for (QWidget *child : released) {
        EXPECT_EQ(child->parentWidget(), nullptr);
        delete child;
    }
}
