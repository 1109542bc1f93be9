#pragma once

#include "support/testenvironment.h"

#include <QObject>

#include <memory>

// A test case of boards, pads and decks: every test function starts in a data
// folder of its own, as on a fresh install, and leaves nothing behind. A test
// case that needs more set-up declares its own init() and calls this one first.
class BoardTestCase : public QObject
{
    Q_OBJECT

protected:
    TestEnvironment &environment() const { return *m_env; }

protected slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<TestEnvironment> m_env;
};
