#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "galera_cluster.h"
#include "test_env.h"

#include <QSet>
#include <QTest>

// Gastwerk on a three-node Galera cluster of the test's own, started once
// for the program: the nodes as a cluster operator finds them (every node
// hands out its own keys with a step of three), and the program's writes
// from several nodes at once.
class TestGalera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nodesStepTheirKeys();

private:
    GaleraCluster m_cluster;
    std::unique_ptr<OnSocket> m_node1;
};

void TestGalera::initTestCase()
{
    const QString error = m_cluster.start(QStringLiteral(GASTWERK_SOURCE_DIR));
    if (m_cluster.skipped())
        QSKIP(qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("cluster up in %lld ms", static_cast<long long>(m_cluster.startMs()));
    m_node1 = std::make_unique<OnSocket>(m_cluster.socket(1));
}

void TestGalera::cleanupTestCase()
{
    m_node1.reset();
    m_cluster.stop();
}

void TestGalera::nodesStepTheirKeys()
{
    QSet<int> offsets;
    for (int n = 1; n <= 3; ++n) {
        OnSocket node(m_cluster.socket(n));
        QCOMPARE(TestServer::adminValue(QStringLiteral("select variable_value from information_schema.global_status where variable_name = 'wsrep_cluster_size'")).toInt(), 3);
        QCOMPARE(TestServer::adminValue(QStringLiteral("select @@wsrep_auto_increment_control")).toInt(), 1);
        QCOMPARE(TestServer::adminValue(QStringLiteral("select @@auto_increment_increment")).toInt(), 3);
        offsets << TestServer::adminValue(QStringLiteral("select @@auto_increment_offset")).toInt();
    }
    QCOMPARE(offsets, (QSet<int>{1, 2, 3}));
}

QTEST_MAIN(TestGalera)
#include "tst_galera.moc"
