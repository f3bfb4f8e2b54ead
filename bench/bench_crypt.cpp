// des_crypt against the system's crypt(3) on the same passwords and salts.
// Goal: at most 1.5 times the system's time.

#include "admin/my_crypt.h"

#include <QElapsedTimer>
#include <QList>

#include <crypt.h>

#include <cstdio>

int main()
{
    const QByteArray alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QList<QByteArray> passwords, salts;
    for (int i = 0; i < 2000; ++i) {
        passwords << QByteArray::number(i * 104729) + "x";
        salts << QByteArray(1, alphabet[i % 64]) + alphabet[(i / 64) % 64];
    }
    crypt_data data{};
    if (!crypt_r("a", "ab", &data) || data.output[0] == '*') {
        std::printf("the system's crypt(3) offers no traditional DES\n");
        return 0;
    }
    Tmy_crypt mine;
    volatile char sink = 0;
    double best_mine = 1e18, best_sys = 1e18;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < passwords.size(); ++i)
            sink = sink + crypt_r(passwords[i].constData(), salts[i].constData(), &data)[5];
        best_sys = std::min(best_sys, double(t.nsecsElapsed()));
        t.restart();
        for (int i = 0; i < passwords.size(); ++i)
            sink = sink + mine.des_crypt(passwords[i].constData(), salts[i].constData())[3];
        best_mine = std::min(best_mine, double(t.nsecsElapsed()));
    }
    const double n = passwords.size();
    std::printf("crypt(3):  %.2f us per hash\n", best_sys / n / 1000);
    std::printf("des_crypt: %.2f us per hash\n", best_mine / n / 1000);
    std::printf("ratio %.2f (goal at most 1.50)\n", best_mine / best_sys);
    return 0;
}
