#pragma once

#include "fake_messages.h"
#include "test_env.h"

#include <QTemporaryDir>

#include <memory>

// The fixture of a test case that writes files: a home of its own (DB.ini,
// settings), scripted boxes and a folder for the files, new for every case
// and given up in the reverse order.
class DateiFixture
{
protected:
    void anfangen()
    {
        m_home = std::make_unique<TempHome>();
        m_messages = std::make_unique<FakeMessages>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void aufhoeren()
    {
        m_messages.reset();
        m_dir.reset();
        m_home.reset();
    }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
};
