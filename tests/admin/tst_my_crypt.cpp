/*
 * Checks Tmy_crypt against two outside references: the DES hash of the system's libcrypt and a
 * published key, plain and cipher example. The data tables feed passwords and salts to both sides,
 * and the results have to agree byte for byte. Where the system offers no DES, the comparing tests
 * skip, while checks of length and alphabet in the ib_crypt test still run first. A last test
 * hashes from two threads to show that separate Tmy_crypt objects do not disturb each other.
 */
#include "admin/my_crypt.h"

#include <QTest>

#include <crypt.h>

#include <thread>

namespace {

// libcrypt's traditional DES result without its two salt characters, or
// empty when the library does not offer DES.
QByteArray systemDes(const QByteArray &password, const QByteArray &salt)
{
    // crypt_r keeps its working state in this struct, which must be zeroed before the first call.
    // A local one keeps calls independent.
    crypt_data data{};
    const char *out = crypt_r(password.constData(), salt.constData(), &data);
    // Failure shows as null or as a text beginning with an asterisk. A traditional result has 13
    // characters, 2 of salt and 11 of hash; another length means another method answered.
    if (!out || out[0] == '*' || std::strlen(out) != 13)
        return {};
    return QByteArray(out + 2);
}

bool inAlphabet(const QByteArray &text)
{
    static const QByteArray alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (char c : text)
        if (!alphabet.contains(c))
            return false;
    return true;
}

} // namespace

class TestMyCrypt : public QObject
{
    Q_OBJECT

private slots:
    void desCryptEqualsSystemCrypt_data();
    void desCryptEqualsSystemCrypt();
    void setkeyAndEncryptRoundTrip();
    void ibCryptIsDoubleHash_data();
    void ibCryptIsDoubleHash();
    void parallelHashesAgreeWithSequential();
};

void TestMyCrypt::desCryptEqualsSystemCrypt_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");

    QTest::newRow("empty") << QByteArray() << QByteArray("ab");
    QTest::newRow("1 char") << QByteArray("a") << QByteArray("..");
    QTest::newRow("4 chars") << QByteArray("test") << QByteArray("zz");
    QTest::newRow("7 chars") << QByteArray("secret1") << QByteArray("Gw");
    QTest::newRow("8 chars") << QByteArray("password") << QByteArray("/9");
    QTest::newRow("longer than 8") << QByteArray("passwordLonger") << QByteArray("Ab");
    QTest::newRow("eighth bit set") << QByteArray("p\xe4ss\xf6rt\xff") << QByteArray("x7");
    QTest::newRow("Umlaut in UTF-8") << QByteArray("M\xc3\xbcller") << QByteArray("mN");
    QTest::newRow("punctuation") << QByteArray("'\";\\ $%") << QByteArray("0Z");
    // Every alphabet character once as either salt character, and in passwords.
    const QByteArray alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < alphabet.size(); ++i) {
        // 7 and 64 share no factor, so i * 7 + 3 modulo 64 reaches each index once: i = 0 gives 3,
        // i = 9 gives 66 - 64 = 2. The second salt character thus also runs through the whole
        // alphabet, in another order than the first.
        const QByteArray salt = QByteArray(1, alphabet[i]) + alphabet[(i * 7 + 3) % 64];
        // From i = 57 on fewer than 8 characters are left, so the last rows also cover lengths 7
        // down to 1.
        const QByteArray password = alphabet.mid(i, 8);
        QTest::addRow("alphabet %d", i) << password << salt;
    }
}

void TestMyCrypt::desCryptEqualsSystemCrypt()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    const QByteArray expected = systemDes(password, salt);
    if (expected.isEmpty())
        QSKIP("The system's crypt(3) offers no traditional DES");
    Tmy_crypt c;
    QCOMPARE(c.des_crypt(password.constData(), salt.constData()), expected);
    QCOMPARE(c.crypt(password.constData(), salt.constData()), expected);
}

void TestMyCrypt::setkeyAndEncryptRoundTrip()
{
    // The classic FIPS example: key 133457799BBCDFF1, plain 0123456789ABCDEF,
    // cipher 85E813540F0AB405. The salt of the last hash must not leak in.
    auto bits = [](quint64 v) {
        // One array element per bit, highest first: a leading byte 0x13 becomes 0,0,0,1,0,0,1,1.
        std::array<std::uint8_t, 64> b{};
        for (int i = 0; i < 64; ++i)
            b[i] = (v >> (63 - i)) & 1;
        return b;
    };
    Tmy_crypt c;
    c.des_crypt("x", "..");
    auto key = bits(0x133457799BBCDFF1ULL);
    auto block = bits(0x0123456789ABCDEFULL);
    c.setkey(key.data());
    // encrypt() works in place under the key set here: flag 0 encrypts, flag 1 turns the same
    // block back.
    c.encrypt(block.data(), 0);
    QCOMPARE(block, bits(0x85E813540F0AB405ULL));
    c.encrypt(block.data(), 1);
    QCOMPARE(block, bits(0x0123456789ABCDEFULL));
}

void TestMyCrypt::ibCryptIsDoubleHash_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("geheim");
    QTest::newRow("long") << QByteArray("einsehrlangespasswort");
    QTest::newRow("eighth bit") << QByteArray("\xe4\xf6\xfc\xdf");
}

void TestMyCrypt::ibCryptIsDoubleHash()
{
    QFETCH(QByteArray, password);
    Tmy_crypt c;
    const QByteArray hash = c.ib_crypt(password);
    QCOMPARE(hash.size(), 11);
    QVERIFY2(inAlphabet(hash), hash.constData());
    const QByteArray salt(Tmy_crypt::salt);
    QCOMPARE(salt.size(), 2);
    QVERIFY(inAlphabet(salt));
    const QByteArray h1 = systemDes(password, salt);
    if (h1.isEmpty())
        QSKIP("The system's crypt(3) offers no traditional DES");
    // The first hash, without its salt, is the password of the second. It has 11 characters, of
    // which DES reads the first 8.
    QCOMPARE(hash, systemDes(h1, salt));
    if (password.size() >= 8)
        QCOMPARE(c.ib_crypt(password + "zusatz"), hash); // only the first 8 characters count
}

void TestMyCrypt::parallelHashesAgreeWithSequential()
{
    QList<QByteArray> passwords;
    // The numbers differ within their first 8 characters, so no two passwords share a hash input:
    // i = 199 gives 1575881pw, cut to 1575881p.
    for (int i = 0; i < 200; ++i)
        passwords << QByteArray::number(i * 7919) + "pw";
    QList<QByteArray> sequential;
    Tmy_crypt one;
    for (const QByteArray &p : passwords)
        sequential << one.ib_crypt(p);

    QList<QByteArray> a(passwords.size()), b(passwords.size());
    auto work = [&](QList<QByteArray> &out) {
        // Each thread has its own hasher and fills its own list, sized beforehand, so the threads
        // share only the passwords, which they read.
        Tmy_crypt c;
        for (int i = 0; i < passwords.size(); ++i)
            out[i] = c.ib_crypt(passwords[i]);
    };
    std::thread t1(work, std::ref(a));
    std::thread t2(work, std::ref(b));
    t1.join();
    t2.join();
    QCOMPARE(a, sequential);
    QCOMPARE(b, sequential);
}

QTEST_GUILESS_MAIN(TestMyCrypt)
#include "tst_my_crypt.moc"
