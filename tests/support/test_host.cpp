#include "test_host.h"

#include "app/gastwerk_app.h"
#include "card/karten_befehle.h"
#include "data/db_pipe.h"
#include "output/save_dialog.h"

#include <QAction>
#include <QMdiArea>

TestHost::TestHost()
    : m_mdi(new QMdiArea(this)), m_pipe(std::make_unique<db_pipe>()), m_saveDialog(std::make_unique<TSaveDialog>())
{
    setCentralWidget(m_mdi);
    resize(730, 589);
}

TestHost::~TestHost() = default;

QAction *TestHost::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

void TestHost::setCommand(const QString &actionName, std::function<void()> handler)
{
    QAction *a = action(actionName);
    if (!a) {
        a = new QAction(actionName, this);
        a->setObjectName(actionName);
        addAction(a);
    }
    a->disconnect(this);
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { guarded(handler); });
}

Tf_child_form *TestHost::open_karte(int nummer, const QString &caption)
{
    return karten_befehle::open_karte(*this, nummer, caption);
}
