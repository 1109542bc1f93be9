#pragma once

#include "app/processexit.h"

#include <QtTest>

// A test main that leaves through ProcessExit once the application object and
// the test object are gone (see there for why): a test that opens a sound sink
// must not leave it to the libraries' teardown.
#define OTVP_TEST_MAIN_WITH(TestObject, setUp)                                   \
    namespace {                                                                  \
    int runTests(int argc, char *argv[])                                         \
    {                                                                            \
        setUp                                                                    \
        TestObject tc;                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                               \
        return QTest::qExec(&tc, argc, argv);                                    \
    }                                                                            \
    }                                                                            \
    int main(int argc, char *argv[])                                             \
    {                                                                            \
        ProcessExit::leave(runTests(argc, argv));                                \
    }

// QTEST_MAIN, leaving through ProcessExit.
#define OTVP_TEST_MAIN(TestObject)                                               \
    OTVP_TEST_MAIN_WITH(TestObject,                                              \
                        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
                        QTEST_MAIN_SETUP())

// QTEST_GUILESS_MAIN, leaving through ProcessExit.
#define OTVP_TEST_GUILESS_MAIN(TestObject)                                       \
    OTVP_TEST_MAIN_WITH(TestObject, QCoreApplication app(argc, argv);            \
                        app.setAttribute(Qt::AA_Use96Dpi, true);)
