#pragma once

#include "app/command_host.h"

#include <QMainWindow>

#include <memory>

class QMdiArea;

// A plain window that carries command groups and record cards the way the
// main window does, without its start-up, command bar or window memory: a
// test installs the one group it is about and triggers its actions.
// Actions are made on the first setCommand of their name.
class TestHost : public QMainWindow, public CommandHost
{
public:
    TestHost();
    ~TestHost() override;

    // The session as a login would have set it.
    QString user;
    QString password;
    QString level;
    int fenster_nr = 0;

    QWidget *dialogParent() override { return this; }
    QAction *action(const QString &name) const override;
    void setCommand(const QString &actionName, std::function<void()> handler) override;
    Ribbon *ribbon() const override { return nullptr; }
    QString sessionUser() const override { return user; }
    QString sessionPassword() const override { return password; }
    void setSessionPassword(const QString &p) override { password = p; }
    QString sessionLevel() const override { return level; }
    db_pipe *pipe() const override { return m_pipe.get(); }
    QMdiArea *mdiArea() const override { return m_mdi; }
    TSaveDialog &SaveDialog() override { return *m_saveDialog; }
    Tf_child_form *open_karte(int nummer, const QString &caption) override;
    int fenster_nr_plus() override { return fenster_nr++; }
    void fenster_nr_minus() override { --fenster_nr; }
    // Nothing beside the cards shows guests here.
    void karteGespeichert() override {}

private:
    QMdiArea *m_mdi;
    std::unique_ptr<db_pipe> m_pipe;
    std::unique_ptr<TSaveDialog> m_saveDialog;
};
