/*
 * Writes integers below named keys and reads them back through separate Registry objects, so the
 * values must come from the store and not from the object. Each test has a TempHome of its own and
 * meets no keys of another.
 */
#include "platform/registry.h"
#include "test_env.h"

#include <QTest>

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void keyLifecycle();
    void missingValueIsAnError();
    void followsTheCurrentConfigFolder();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestRegistry::keyLifecycle()
{
    // Written here with backslashes and a leading one, looked up below with slashes and none: both
    // spellings must reach the same key.
    const QString key = "\\Software\\Quenbrik\\sitzreigen\\gastwerk";
    {
        platform::Registry reg;
        QVERIFY(!reg.keyExists(key));
        reg.createKey(key);
        QVERIFY(reg.keyExists(key));
        reg.writeInteger(key, "width", 730);
        reg.writeInteger(key, "top", -20);
    }
    platform::Registry again; // a new process would see the same
    QVERIFY(again.keyExists("Software/Quenbrik/sitzreigen/gastwerk"));
    QCOMPARE(again.readInteger(key, "width"), 730);
    QCOMPARE(again.readInteger(key, "top"), -20);
    again.deleteKey(key);
    QVERIFY(!again.keyExists(key));
}

void TestRegistry::missingValueIsAnError()
{
    platform::Registry reg;
    const QString key = "Software/Quenbrik/mitglieder";
    reg.createKey(key);
    // The key itself exists, so the exception is about the value alone; no default such as 0 may
    // come back.
    QVERIFY_THROWS_EXCEPTION(platform::RegistryError, reg.readInteger(key, "kindwidth"));
}

void TestRegistry::followsTheCurrentConfigFolder()
{
    const QString key = "Software/Quenbrik/sitzreigen/gastwerk";
    platform::Registry().writeInteger(key, "left", 5);
    {
        // Takes over as config folder until the block ends. Then the home from init() counts
        // again, with its 5 unchanged.
        TempHome other; // another user, as far as the store can tell
        QVERIFY(!platform::Registry().keyExists(key));
    }
    QCOMPARE(platform::Registry().readInteger(key, "left"), 5);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
