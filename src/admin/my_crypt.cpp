/*
 * Computes the salted DES hash with whole 32- and 64-bit words instead of one byte per bit.
 * ib_crypt runs des_crypt twice; each run first derives m_subkeys through setkey and m_saltMask
 * through setSalt, then sends two halves through 25 times 16 rounds of cipher. The cipher reads
 * both members, so they must be set before it runs, and one instance must not be used by two
 * threads at once. Its S-box and permutation work comes from the table SP, built at compile time.
 */
#include "my_crypt.h"

#include <cstring>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u8 IP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                       14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                       27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of IP: IP moves bit 58 to position 1, and here position 58 takes bit 1. The
// shortened loop in des_crypt depends on this.
constexpr u8 FP[64] = {40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
                       62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
                       51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// No multiple of 8 appears, so the last bit of each key byte has no effect.
constexpr u8 PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                        35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                        46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries are at most 28 and the rest are above it, so subkey groups 0 to 3 come from
// half c and 4 to 7 from half d.
constexpr u8 PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, a full turn of each 28-bit half.
constexpr u8 shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr u8 P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                      2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr u8 S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// S-box k with the permutation P folded in: the 32-bit contribution of group
// k (6 bits, the first position in the highest bit) to the round's output.
struct SpTable
{
    u32 sp[8][64];
};

// P sends each S-box bit to a different place, so the entries of different groups never share a
// set bit and cipher can join them with OR.
constexpr SpTable makeSp()
{
    SpTable t{};
    for (int k = 0; k < 8; ++k) {
        for (int v = 0; v < 64; ++v) {
            // The outer two bits choose the row, the middle four the column. For k = 0 and v = 27
            // (011011) that is row 1, column 13, so s is 5.
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 15;
            const int s = S[k][row * 16 + col];
            // The four S-box bits sit at cipher positions 4k+1..4k+4 before P.
            u32 out = 0;
            for (int i = 0; i < 32; ++i) {
                // Output bit i comes from box from / 4, whose highest bit counts first. For i = 0,
                // P gives 16, so from is 15: the lowest bit of box 3 becomes the highest output
                // bit.
                const int from = P[i] - 1;
                if (from / 4 == k && (s >> (3 - from % 4)) & 1)
                    out |= u32(1) << (31 - i);
            }
            t.sp[k][v] = out;
        }
    }
    return t;
}

constexpr SpTable SP = makeSp();

// Bit i (0 = highest) of a 64-bit word, and the reverse.
u64 pack(const u8 *bits, int count)
{
    u64 w = 0;
    for (int i = 0; i < count; ++i)
        w = (w << 1) | (bits[i] & 1);
    return w;
}

// Table entries count from 1 at the highest of the input's width bits: entry 58 with width 64
// shifts by 6. The result sits in the lowest count bits, so a wrong width reads the wrong bits.
u64 permute64(u64 in, const u8 *table, int count, int width)
{
    u64 out = 0;
    for (int i = 0; i < count; ++i)
        out = (out << 1) | ((in >> (width - table[i])) & 1);
    return out;
}

// The inverse of alphabet below: '.' is 0, '/' to '9' are 1 to 11, 'A' starts at 12 and 'a' at 38.
// A character outside the alphabet counts as 0, like '.'.
int alphabetValue(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 38;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 12;
    if (c >= '/' && c <= '9')
        return c - '/' + 1;
    return 0;
}

constexpr char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

void Tmy_crypt::perm(std::uint8_t *target, const std::uint8_t *source, const std::uint8_t *table, int count)
{
    // The target must not overlap the source, since later entries may still read places already
    // written.
    for (int i = 0; i < count; ++i)
        target[i] = source[table[i] - 1];
}

std::uint32_t Tmy_crypt::cipher(std::uint32_t r, const std::array<std::uint8_t, 8> &k) const
{
    // The expansion's group g takes cipher bits 4g..4g+5, bit 0 being bit 32:
    // a copy of the half rotated right by one, doubled to wrap around.
    const u32 rot = (r >> 1) | (r << 31);
    // Group g starts 4g bits from the top, a shift of 58 - 4g. Group 7 runs past the end of the
    // first copy and finds its last two bits in the second.
    const u64 w = (u64(rot) << 32) | rot;
    u32 g0 = u32(w >> 58) & 63, g1 = u32(w >> 54) & 63;
    u32 g4 = u32(w >> 42) & 63, g5 = u32(w >> 38) & 63;
    const u32 a = (g0 << 6) | g1;
    const u32 b = (g4 << 6) | g5;
    // An exchange without branches: t marks the masked bits in which the two pairs differ, and
    // flipping those in both swaps them.
    const u32 t = (a ^ b) & m_saltMask;
    const u32 a2 = a ^ t, b2 = b ^ t;
    g0 = a2 >> 6;
    g1 = a2 & 63;
    g4 = b2 >> 6;
    g5 = b2 & 63;
    return SP.sp[0][g0 ^ k[0]] | SP.sp[1][g1 ^ k[1]] | SP.sp[2][(u32(w >> 50) & 63) ^ k[2]] |
           SP.sp[3][(u32(w >> 46) & 63) ^ k[3]] | SP.sp[4][g4 ^ k[4]] | SP.sp[5][g5 ^ k[5]] |
           SP.sp[6][(u32(w >> 34) & 63) ^ k[6]] | SP.sp[7][(u32(w >> 30) & 63) ^ k[7]];
}

// The halves are not exchanged here; the caller has to alternate them between rounds.
void Tmy_crypt::crypt_main(std::uint32_t &left, std::uint32_t right, const std::array<std::uint8_t, 8> &subkey) const
{
    left ^= cipher(right, subkey);
}

void Tmy_crypt::setkey(const std::uint8_t *key)
{
    const u64 cd = permute64(pack(key, 64), PC1, 56, 64);
    u32 c = u32(cd >> 28) & 0xFFFFFFF;
    u32 d = u32(cd) & 0xFFFFFFF;
    for (int round = 0; round < 16; ++round) {
        // The rotations add up from round to round, so the subkeys have to be derived in order.
        for (int s = 0; s < shifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
        }
        const u64 k = permute64((u64(c) << 28) | d, PC2, 48, 56);
        for (int g = 0; g < 8; ++g)
            m_subkeys[round][g] = u8((k >> (42 - 6 * g)) & 63);
    }
}

// The salt mask of the last des_crypt still applies here. On an instance that has not hashed
// anything the mask is 0 and this is plain DES.
void Tmy_crypt::encrypt(std::uint8_t *block, int edflag)
{
    const u64 in = permute64(pack(block, 64), IP, 64, 64);
    u32 l = u32(in >> 32), r = u32(in);
    for (int i = 0; i < 16; ++i) {
        // Decryption is the same 16 rounds with the subkeys in reverse order.
        const auto &k = m_subkeys[edflag ? 15 - i : i];
        const u32 t = l ^ cipher(r, k);
        l = r;
        r = t;
    }
    // The right half goes first, which undoes the exchange made by the last round.
    const u64 out = permute64((u64(r) << 32) | l, FP, 64, 64);
    for (int i = 0; i < 64; ++i)
        block[i] = u8((out >> (63 - i)) & 1);
}

// Both characters are read, so salt_chars must hold two. For "Gw", 'G' is 18 (bits 1 and 4) and
// 'w' is 60 (bits 2 to 5), which sets mask bits 10, 7 and 3 to 0, or 0x48F.
void Tmy_crypt::setSalt(const char *salt_chars)
{
    // Salt bit j of character i swaps expansion positions 6i+j and 6i+j+24.
    m_saltMask = 0;
    for (int i = 0; i < 2; ++i) {
        const int v = alphabetValue(salt_chars[i]);
        for (int j = 0; j < 6; ++j)
            if ((v >> j) & 1)
                m_saltMask |= u32(1) << (11 - (6 * i + j));
    }
}

QByteArray Tmy_crypt::des_crypt(const char *password, const char *salt_chars)
{
    u8 key[64] = {};
    // Each character fills the first seven of its eight key places, highest bit first: 'A' (65)
    // gives 1000001 and then a 0 that PC1 skips. Places after the end of a short password stay 0.
    for (int k = 0; k < 8 && password[k]; ++k) {
        const auto c = static_cast<unsigned char>(password[k]);
        for (int b = 0; b < 7; ++b)
            key[8 * k + b] = (c >> (6 - b)) & 1;
    }
    setkey(key);
    setSalt(salt_chars);

    // 25 encryptions of a zero block. Each one's final permutation undoes the
    // next one's initial permutation, so both are applied once around the
    // loop (the initial one to zeros changes nothing).
    u32 l = 0, r = 0;
    for (int n = 0; n < 25; ++n) {
        // Two rounds per pass with the halves trading roles save the exchange after each round.
        for (int i = 0; i < 16; i += 2) {
            l ^= cipher(r, m_subkeys[i]);
            r ^= cipher(l, m_subkeys[i + 1]);
        }
        // Puts the right half first, as encrypt does for its output, so that the next encryption
        // starts from the correct order.
        std::swap(l, r);
    }
    const u64 out = permute64((u64(l) << 32) | r, FP, 64, 64);

    QByteArray result(11, Qt::Uninitialized);
    for (int g = 0; g < 10; ++g)
        result[g] = alphabet[(out >> (58 - 6 * g)) & 63];
    // Ten characters use 60 of the 64 bits. The last four are padded with two zero bits, so this
    // character's value is a multiple of 4.
    result[10] = alphabet[(out << 2) & 63];
    return result;
}

// The second run reads only the first 8 of the 11 characters in h1. A null array's constData still
// points to a terminating zero, so null and empty passwords hash alike.
QByteArray Tmy_crypt::ib_crypt(const QByteArray &password)
{
    const QByteArray h1 = des_crypt(password.constData(), salt);
    return des_crypt(h1.constData(), salt);
}
