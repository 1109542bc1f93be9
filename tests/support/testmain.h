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
