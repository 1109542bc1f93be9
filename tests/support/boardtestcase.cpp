#include "boardtestcase.h"

#include <QtTest>

void BoardTestCase::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void BoardTestCase::cleanup()
{
    m_env.reset();
}
