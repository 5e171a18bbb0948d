#include "system/OSKArrayExtensions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList letters(const char *text)
{
    QStringList list;
    for (const char *c = text; *c; ++c)
        list.append(QString(QLatin1Char(*c)));
    return list;
}

} // namespace

// Each move puts the object in front of the element that stood at the target before the move.
TEST(OSKArrayExtensions, MovesInFrontOfTheElementAtTheTarget)
{
    struct Case
    {
        const char *before;
        char object;
        quint32 index;
        const char *after;
    };
    const Case cases[] = {
        {"abcde", 'b', 3, "acbde"}, // down: lands at 2
        {"abcde", 'd', 1, "adbce"}, // up
        {"abcde", 'a', 5, "bcdea"}, // to the end
        {"abcde", 'e', 0, "eabcd"},
        {"abcde", 'c', 2, "abcde"},  // already there
        {"abcde", 'c', 3, "abcde"},  // in front of d, where it stands
        {"abcde", 'x', 2, "abxcde"}, // absent: inserted
        {"", 'x', 0, "x"},
        {"axayz", 'a', 4, "xyaz"}, // every copy goes, the target still being z
        {"xayaz", 'a', 0, "axyz"},
        {"abcde", 'b', 99, "acdeb"}, // past the end: appended
        {"abcde", 'x', 0xFFFFFFFF, "abcdex"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.object << " -> " << c.index);
        QStringList list = letters(c.before);
        OSKArrayExtensions::moveObject(list, QString(QLatin1Char(c.object)), c.index);
        EXPECT_EQ(list, letters(c.after));
    }
}

// Schedule entries are dictionaries compared by value; the object may be an element of the list itself.
TEST(OSKArrayExtensions, MovesVariantsGivenByReferenceIntoTheList)
{
    QVariantList list;
    for (int i = 0; i < 5; ++i)
        list.append(QVariantMap{{u"Hour"_s, i}, {u"Action Type"_s, u"com.tarnoly.plugin.Sleep"_s}});
    const QVariantList original = list;

    OSKArrayExtensions::moveObject(list, list[1], 3);
    EXPECT_EQ(list, (QVariantList{original[0], original[2], original[1], original[3], original[4]}));
}
