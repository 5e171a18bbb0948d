/*
 * Points XDG_CONFIG_HOME at a fresh temporary folder for a suite's length, then restores the
 * earlier value or its absence.
 */
#include "ConfigurationFolderTest.h"

namespace {

const char variable[] = "XDG_CONFIG_HOME";

} // namespace

void ConfigurationFolderTest::SetUpTestSuite()
{
    _folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(_folder->isValid());
    // An unset variable is told apart from an empty one.
    _previous = qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt;
    qputenv(variable, _folder->path().toLocal8Bit());
}

void ConfigurationFolderTest::TearDownTestSuite()
{
    if (_previous)
        qputenv(variable, *_previous);
    else
        qunsetenv(variable);
    _folder.reset();
}
