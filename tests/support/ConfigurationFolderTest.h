#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A fixture whose suite keeps its defaults in a configuration folder of its own, never the user's:
// XDG_CONFIG_HOME names the folder from the suite's start to its end. QSettings reads the variable once
// per process, hence one folder for a whole suite.
class ConfigurationFolderTest : public testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static QString configurationFolder() { return _folder ? _folder->path() : QString(); }

private:
    static inline std::unique_ptr<QTemporaryDir> _folder;
    static inline std::optional<QByteArray> _previous;
};
