#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The password hash that InterBase keeps in its security database: the
// traditional DES-based crypt(3), applied twice with a fixed salt.
//
// Every instance keeps its own key schedule and salt, and the tables it reads
// are compile-time constants: two instances may hash at the same time, and a
// result stays valid as long as the caller keeps it.
class Tmy_crypt
{
public:
    // Two characters of the crypt alphabet, the same for every hash.
    static constexpr char salt[3] = "Gw";

    // target[i] = source[table[i] - 1] for i below count (tables count from 1,
    // as the cipher's definition writes them).
    static void perm(std::uint8_t *target, const std::uint8_t *source, const std::uint8_t *table, int count);

    // One step of the cipher: left ^= P(S(E'(right) ^ subkey)), E' being the
    // expansion as the current salt modifies it. Halves are 32-bit words, bit
    // 1 of the cipher in the highest bit; the subkey is eight 6-bit groups.
    void crypt_main(std::uint32_t &left, std::uint32_t right, const std::array<std::uint8_t, 8> &subkey) const;

    // One DES encryption (edflag 0) or decryption of a 64-bit block held one
    // bit per byte, in place, with the subkeys of the last setkey.
    void encrypt(std::uint8_t *block, int edflag);

    // Derives the 16 subkeys from a 64-bit key held one bit per byte.
    void setkey(const std::uint8_t *key);

    // The crypt(3) hash of password (up to its first zero, at most 8
    // characters counting, 7 bits each) with the two salt characters, without
    // the salt in front: 11 characters of the crypt alphabet.
    QByteArray des_crypt(const char *password, const char *salt_chars);
    QByteArray crypt(const char *password, const char *salt_chars) { return des_crypt(password, salt_chars); }

    // des_crypt of des_crypt of the password, both with the fixed salt.
    QByteArray ib_crypt(const QByteArray &password);

private:
    void setSalt(const char *salt_chars);
    std::uint32_t cipher(std::uint32_t right, const std::array<std::uint8_t, 8> &subkey) const;

    std::array<std::array<std::uint8_t, 8>, 16> m_subkeys{};
    // Bits of the first two expansion groups (6 bits each, the first position
    // in the highest bit) that change place with the same bit 24 positions on.
    std::uint32_t m_saltMask = 0;
};
