#include "foundation/OSKBundle.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The user's guide as the build leaves it in the staged application, found the way the agent's menu
// looks for it: by name among the application bundle's resources.
TEST(UserGuideTest, BothLanguagesAreRenderedIntoTheApplicationsResources)
{
    OSKBundle *application = OSKBundle::bundleWithPath(QStringLiteral(TARNOLY_APP_DIR));
    ASSERT_TRUE(application);
    for (const QString &name : {u"User's guide"_s, u"Guide de l'utilisateur"_s}) {
        SCOPED_TRACE(qPrintable(name));
        const QString path = application->pathForResource(name, u"pdf"_s);
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        // The whole guide, not a title page: every section takes room.
        EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 3);
    }
}
