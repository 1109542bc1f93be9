#pragma once

#include "app/processexit.h"

#include <QtTest>

// QTEST_MAIN, leaving through ProcessExit once the application object and the
// test object are gone (see there for why).
#define OTVP_TEST_MAIN(TestObject)                                               \
    namespace {                                                                  \
    int runTests(int argc, char *argv[])                                         \
    {                                                                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();       \
        QTEST_MAIN_SETUP()                                                       \
        TestObject tc;                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                               \
        return QTest::qExec(&tc, argc, argv);                                    \
    }                                                                            \
    }                                                                            \
    int main(int argc, char *argv[])                                             \
    {                                                                            \
        ProcessExit::leave(runTests(argc, argv));                                \
    }

// QTEST_GUILESS_MAIN, leaving the same way: a test that opens a sound sink
// must not leave it to the libraries' teardown either.
#define OTVP_TEST_GUILESS_MAIN(TestObject)                                       \
    namespace {                                                                  \
    int runTests(int argc, char *argv[])                                         \
    {                                                                            \
        QCoreApplication app(argc, argv);                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                 \
        TestObject tc;                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                               \
        return QTest::qExec(&tc, argc, argv);                                    \
    }                                                                            \
    }                                                                            \
    int main(int argc, char *argv[])                                             \
    {                                                                            \
        ProcessExit::leave(runTests(argc, argv));                                \
    }
